#pragma once

#include "platform/Clock.h"
#include "platform/Sleeper.h"

#include <QMutex>
#include <QVector>

#include <atomic>
#include <cstdint>

namespace testsupport {

// A clock that moves only when told to (or when the fake sleeper sleeps).
class FakeClock : public platform::Clock
{
public:
    FakeClock();
    ~FakeClock() override;
    int64_t nowMs() const override { return m_nNowMs.load(); }
    void advance(int64_t ms) { m_nNowMs += ms; }

private:
    std::atomic<int64_t> m_nNowMs{1000000};
    platform::ServiceInstall<platform::Clock> m_sInstall;
};

// A sleeper that returns at once, records each pause with the thread-independent order in
// which it came, and moves the fake clock (when one is given) by the pause.
class FakeSleeper : public platform::Sleeper
{
public:
    explicit FakeSleeper(FakeClock *clock = nullptr);
    ~FakeSleeper() override;
    void sleepMs(int ms) override;

    QVector<int> pauses() const;
    int64_t totalMs() const;
    void clear();

private:
    FakeClock *m_pClock;
    mutable QMutex m_mutex;
    QVector<int> m_pauses;
    platform::ServiceInstall<platform::Sleeper> m_sInstall;
};

} // namespace testsupport
