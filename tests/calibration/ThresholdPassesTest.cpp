#include "calibration/ThresholdPasses.h"
#include "calibration/CalibEngineState.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <vector>

using namespace calib;

namespace {

// A clock per thread: work advances only the clock of the thread that does it, the way each
// job's own time passes while other threads work alongside.
class ThreadTimeClock : public platform::Clock
{
public:
    int64_t nowMs() const override { return s_nNow; }
    static void spend(int64_t ms) { s_nNow += ms; }

private:
    platform::ServiceInstall<platform::Clock> m_sInstall = platform::clock.install(this);
    static thread_local int64_t s_nNow;
};
thread_local int64_t ThreadTimeClock::s_nNow = 1000000;

struct Mode
{
    const char *name;
    bool parallel;
    int threads;
};
const Mode kModes[] = {{"sequential", false, 1}, {"oneThread", true, 1}, {"fourThreads", true, 4}};

struct CutCase
{
    const char *name;
    std::vector<int64_t> passMs;     // what each of the 8 passes takes
    std::vector<int64_t> spentAhead; // what was spent ahead on each pass's behalf
    int64_t outsideMs;               // what each of the 3 jobs outside the limit takes
    int64_t aheadMs;                 // what each of the 8 jobs done ahead takes
    int expectCounted;
};

class PassTimeLimit : public ::testing::TestWithParam<CutCase>
{
};

// The passes end after the first one by which their own work has cost more than 5000 ms; that
// pass still counts. Work alongside them does not count, on any number of threads.
TEST_P(PassTimeLimit, CountsOnlyThePassesOwnWork)
{
    const CutCase c = GetParam();
    ThreadTimeClock clock;
    for (const Mode &mode : kModes) {
        setParallelPasses(mode.parallel);
        cv::setNumThreads(mode.threads);
        std::vector<std::atomic<bool>> ran(8);
        std::atomic<int> outsideRan{0};
        PassJobs jobs;
        jobs.count = 8;
        jobs.pass = [&](int i) {
            ThreadTimeClock::spend(c.passMs[size_t(i)]);
            ran[size_t(i)] = true;
        };
        jobs.spentAhead = c.spentAhead;
        jobs.outside = {3, [&](int) {
                            ThreadTimeClock::spend(c.outsideMs);
                            ++outsideRan;
                        }};
        jobs.ahead = {8, [&](int) { ThreadTimeClock::spend(c.aheadMs); }};
        const int counted = runThresholdPasses(jobs);
        cv::setNumThreads(-1);
        setParallelPasses(true);
        EXPECT_EQ(counted, c.expectCounted) << mode.name;
        for (int i = 0; i < counted; ++i)
            EXPECT_TRUE(ran[size_t(i)]) << mode.name << " pass " << i;
        EXPECT_EQ(outsideRan, 3) << mode.name;
    }
}

const std::vector<int64_t> kEven(8, 100);

const CutCase kCuts[] = {
    {"noCut", kEven, {}, 0, 0, 8},
    {"exactlyTheLimitGoesOn", {100, 100, 100, 4700, 0, 0, 0, 0}, {}, 0, 0, 8},
    {"lateAfterPassThree", {100, 100, 100, 4701, 0, 0, 0, 0}, {}, 0, 0, 4},
    {"lateAfterTheFirst", {6000, 1, 1, 1, 1, 1, 1, 1}, {}, 0, 0, 1},
    {"lateAfterTheLast", {1, 1, 1, 1, 1, 1, 1, 6000}, {}, 0, 0, 8},
    {"manyPassesAddUp", {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, {}, 0, 0, 6},
    {"workOutsideTheLimitDoesNotCount", kEven, {}, 6000, 0, 8},
    {"workAheadDoesNotCount", kEven, {}, 0, 6000, 8},
    {"workAheadForAPassCounts", kEven, {0, 0, 4801}, 0, 0, 3},
    {"aShortListOfWorkAhead", kEven, {4000}, 0, 0, 8},
};

INSTANTIATE_TEST_SUITE_P(Table, PassTimeLimit, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<CutCase> &info) { return info.param.name; });

// Work done ahead is for threads that would otherwise wait: on one thread it is left to the
// search that needs it, and once the limit has ended the passes it is dropped.
TEST(PassWorkAhead, RunsOnlyWithThreadsToSpare)
{
    ThreadTimeClock clock;
    for (const Mode &mode : kModes) {
        setParallelPasses(mode.parallel);
        cv::setNumThreads(mode.threads);
        std::atomic<int> aheadRan{0};
        PassJobs jobs;
        jobs.count = 4;
        jobs.pass = [](int) {};
        jobs.ahead = {4, [&](int) { ++aheadRan; }};
        EXPECT_EQ(runThresholdPasses(jobs), 4) << mode.name;
        cv::setNumThreads(-1);
        setParallelPasses(true);
        EXPECT_EQ(aheadRan, mode.threads > 1 ? 4 : 0) << mode.name;
    }
}

TEST(PassWorkAhead, IsDroppedOnceTheLimitEndsThePasses)
{
    ThreadTimeClock clock;
    setParallelPasses(true);
    cv::setNumThreads(2);
    std::atomic<bool> late{false};
    std::atomic<int> aheadRan{0};
    PassJobs jobs;
    jobs.count = 1;
    jobs.pass = [&](int) {
        ThreadTimeClock::spend(6000);
        late = true;
    };
    // The passes are handed out first. The first job done ahead waits for the cut, so every
    // later one comes after it.
    jobs.ahead = {50, [&](int i) {
                      if (i == 0) {
                          while (!late) {
                          }
                      }
                      ++aheadRan;
                  }};
    EXPECT_EQ(runThresholdPasses(jobs), 1);
    cv::setNumThreads(-1);
    EXPECT_LE(aheadRan, 1);
}

} // namespace
