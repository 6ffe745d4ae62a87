#pragma once

#include "platform/Service.h"

#include <cstdint>

// A monotonic millisecond clock for time-outs and elapsed times. Tests install a fake clock
// (usually advanced by their fake sleeper) so time-outs are checked without real waiting.
namespace platform {

class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary fixed point; never goes backwards.
    virtual int64_t nowMs() const = 0;
};

// The clock in force; the steady clock unless a test installed another. Safe from any thread.
extern Service<Clock> clock;

// Measures elapsed time on the clock in force, like QElapsedTimer.
class ElapsedTimer
{
public:
    void start() { m_nStartMs = clock().nowMs(); }
    int64_t elapsedMs() const { return clock().nowMs() - m_nStartMs; }
    bool hasExpired(int64_t timeoutMs) const { return elapsedMs() >= timeoutMs; }

private:
    int64_t m_nStartMs = 0;
};

} // namespace platform
