/*
 * Replaces real pauses with recorded ones: a sleep is noted under the mutex, moves the fake clock
 * if there is one, and returns without waiting.
 */
#include "FakeTime.h"

#include <thread>

namespace testsupport {

FakeClock::FakeClock() : m_sInstall(platform::clock.install(this))
{
}

FakeClock::~FakeClock() = default;

FakeSleeper::FakeSleeper(FakeClock *clock) : m_pClock(clock), m_sInstall(platform::sleeper.install(this))
{
}

FakeSleeper::~FakeSleeper() = default;

void FakeSleeper::sleepMs(int ms)
{
    {
        // The inner scope frees the mutex before the clock moves and the thread yields.
        QMutexLocker lock(&m_mutex);
        m_pauses.append(ms);
    }
    // Zero and negative pauses are recorded but leave the clock alone.
    if (m_pClock && ms > 0)
        m_pClock->advance(ms);
    // Let other threads run, as a real pause would.
    std::this_thread::yield();
}

QVector<int> FakeSleeper::pauses() const
{
    QMutexLocker lock(&m_mutex);
    return m_pauses;
}

int64_t FakeSleeper::totalMs() const
{
    QMutexLocker lock(&m_mutex);
    int64_t total = 0;
    for (int p : m_pauses)
        total += p;
    return total;
}

void FakeSleeper::clear()
{
    QMutexLocker lock(&m_mutex);
    m_pauses.clear();
}

} // namespace testsupport
