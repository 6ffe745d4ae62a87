// The found and tweaked pattern centres of a set of synthetic frames, held bit for bit: a faster
// search must find exactly what the engine found when these values were recorded, in the
// sequential order and in parallel on one thread and on several.
#include "FakeTime.h"
#include "SyntheticCamera.h"
#include "calibration/CalibEngineState.h"
#include "calibration/PatternCenters.h"
#include "calibration/PatternImage.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdio>
#include <cstring>
#include <string>

using namespace calib;

namespace {

struct Frame
{
    const char *name;
    int lens;
    int acParameter;
    bool ceiling;
    bool rear;
    double noiseSigma;
    int supersample;
    uint64_t seed;
};

// The end-to-end cases' frames and the benchmark's two frames.
const Frame kFrames[] = {
    {"lens2_plain_sigma2", 2, 10, false, false, 2.0, 3, 1},
    {"lens2_plain_sigma4", 2, 10, false, false, 4.0, 3, 1},
    {"lens1_ceiling_rear", 1, 10, true, true, 2.0, 2, 8},
    {"lens3_fw9_ceiling", 3, 9, true, false, 2.0, 2, 10},
    {"lens0_rear", 0, 10, false, true, 2.0, 2, 7},
};

struct Centres
{
    float org[20][2];
    float twk[20][2];
};

#include "RecordedCentres.inc"

Centres search(const Frame &f)
{
    synthcam::Settings s;
    s.ceiling = f.ceiling;
    s.rear = f.rear;
    s.model = synthcam::makeModel(f.lens, f.acParameter, s.windowWidth, s.windowHeight, f.ceiling, f.rear);
    s.noiseSigma = f.noiseSigma;
    s.supersample = f.supersample;
    s.seed = f.seed;
    const synthcam::SyntheticCamera camera(s);
    const synthcam::Frames frames = camera.capture();
    cv::Mat work;
    EXPECT_TRUE(AC_MakePatternImage(frames.black, frames.white, frames.pattern, work));

    setCalibPointCountForLens(f.lens == 0 ? 1 : f.lens);
    clearCalibPointsAll();
    const std::array<float, 50> points = camera.windowPoints();
    EXPECT_TRUE(setCalibInformation(points.data(), 20, f.ceiling, f.rear, s.windowWidth, s.windowHeight,
                                    f.lens, f.acParameter, 0));
    AC_FindPatternCenter(work);
    Centres c;
    for (int k = 0; k < 20; ++k) {
        c.org[k][0] = ac_pattern_center_org[k].x;
        c.org[k][1] = ac_pattern_center_org[k].y;
        c.twk[k][0] = ac_pattern_center_twk[k].x;
        c.twk[k][1] = ac_pattern_center_twk[k].y;
    }
    return c;
}

std::string describe(const Centres &c)
{
    std::string out;
    char line[160];
    for (int k = 0; k < 20; ++k) {
        std::snprintf(line, sizeof(line), "    {%a, %a}, // org %2d\n", double(c.org[k][0]),
                      double(c.org[k][1]), k);
        out += line;
    }
    for (int k = 0; k < 20; ++k) {
        std::snprintf(line, sizeof(line), "    {%a, %a}, // twk %2d\n", double(c.twk[k][0]),
                      double(c.twk[k][1]), k);
        out += line;
    }
    return out;
}

struct Mode
{
    const char *name;
    bool parallel;
    int threads;
};

// threads -1: as many as OpenCV's default for the machine.
const Mode kModes[] = {{"sequential", false, 1},
                       {"parallelOneThread", true, 1},
                       {"parallelFourThreads", true, 4},
                       {"parallelEveryThread", true, -1}};

class RecordedCentres : public ::testing::TestWithParam<int>
{
};

TEST_P(RecordedCentres, SearchFindsTheRecordedCentresInEveryMode)
{
    const Frame &f = kFrames[GetParam()];
    const Centres &recorded = kRecorded[GetParam()];
    // A clock that stands still: no time limit cuts a pass, on any machine and in any build.
    testsupport::FakeClock clock;
    for (const Mode &mode : kModes) {
        setParallelPasses(mode.parallel);
        cv::setNumThreads(mode.threads);
        const Centres found = search(f);
        cv::setNumThreads(-1);
        setParallelPasses(true);
        EXPECT_EQ(std::memcmp(&found, &recorded, sizeof(Centres)), 0)
            << f.name << ", " << mode.name << ": found\n"
            << describe(found);
    }
}

INSTANTIATE_TEST_SUITE_P(SyntheticFrames, RecordedCentres,
                         ::testing::Range(0, int(sizeof(kFrames) / sizeof(kFrames[0]))),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(kFrames[info.param].name);
                         });

} // namespace
