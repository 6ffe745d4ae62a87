#include "platform/Clock.h"

#include <atomic>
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
std::atomic<Clock *> g_clock{nullptr};

} // namespace

Clock &clock()
{
    Clock *c = g_clock.load(std::memory_order_acquire);
    return c ? *c : g_steadyClock;
}

void setClock(Clock *c)
{
    g_clock.store(c, std::memory_order_release);
}

} // namespace platform
