/*
 * Provides the default sleeper, which blocks the calling thread; a zero or negative pause returns
 * at once without sleeping.
 */
#include "platform/Sleeper.h"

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

} // namespace

Service<Sleeper> sleeper{[]() -> Sleeper * { return &g_threadSleeper; }};

} // namespace platform
