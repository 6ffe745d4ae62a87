/*
 * Supplies the default clock, based on steady_clock so that a change of the system time does not
 * disturb time-outs.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {
namespace {

class SteadyClock : public Clock
{
public:
    int64_t nowMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

SteadyClock g_steadyClock;

} // namespace

Service<Clock> clock{[]() -> Clock * { return &g_steadyClock; }};

} // namespace platform
