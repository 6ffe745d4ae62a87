#include "calibration/ThresholdPasses.h"
#include "FakeTime.h"
#include "calibration/CalibEngineState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace calib;

namespace {

struct CutCase
{
    const char *name;
    bool parallel;
    int slowPass;    // the pass that takes the time
    int64_t takesMs; // how long it takes
    int expectCounted;
};

class PassTimeLimit : public ::testing::TestWithParam<CutCase>
{
};

// The passes end after the first one that finishes past 5000 ms; that pass still counts.
TEST_P(PassTimeLimit, CountsThePassesUpToTheLateOne)
{
    const CutCase c = GetParam();
    testsupport::FakeClock clock;
    setParallelPasses(c.parallel);
    std::vector<std::atomic<bool>> ran(8);
    const int counted = runThresholdPasses(8, [&](int i) {
        if (i == c.slowPass)
            clock.advance(c.takesMs);
        ran[size_t(i)] = true;
    });
    setParallelPasses(true);
    EXPECT_EQ(counted, c.expectCounted);
    for (int i = 0; i < counted; ++i)
        EXPECT_TRUE(ran[size_t(i)]) << i;
}

const CutCase kCuts[] = {
    {"noCut", false, 3, 1000, 8},
    {"exactlyTheLimitGoesOn", false, 3, 5000, 8},
    {"lateAfterPassThree", false, 3, 5001, 4},
    {"lateAfterTheFirst", false, 0, 6000, 1},
    {"lateAfterTheLast", false, 7, 6000, 8},
    {"parallelNoCut", true, 3, 1000, 8},
    {"parallelLateAfterTheFirst", true, 0, 6000, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, PassTimeLimit, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<CutCase> &info) { return info.param.name; });

} // namespace
