#include "platform/Sleeper.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

class ThreadSleeper : public Sleeper
{
public:
    void sleepMs(int ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

ThreadSleeper g_threadSleeper;
std::atomic<Sleeper *> g_sleeper{nullptr};

} // namespace

Sleeper &sleeper()
{
    Sleeper *s = g_sleeper.load(std::memory_order_acquire);
    return s ? *s : g_threadSleeper;
}

void setSleeper(Sleeper *s)
{
    g_sleeper.store(s, std::memory_order_release);
}

} // namespace platform
