#include "FakeTime.h"
#include "ModelError.h"
#include "SyntheticCamera.h"
#include "calibration/CalibEngineState.h"
#include "calibration/CalibFit.h"
#include "calibration/PatternCenters.h"
#include "calibration/PatternImage.h"
#include "calibration/WideCalibration.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <QtGlobal>

#include <cmath>
#include <cstring>
#include <vector>

using namespace calib;

namespace {

struct Case
{
    int lens;
    int acParameter;
    bool ceiling;
    bool rear;
};

std::string caseName(const Case &c)
{
    return "lens" + std::to_string(c.lens) + "_fw" + std::to_string(c.acParameter) +
           (c.ceiling ? "_ceiling" : "") + (c.rear ? "_rear" : "");
}

synthcam::Settings settingsFor(const Case &c, int width = 1920, int height = 1080)
{
    synthcam::Settings s;
    s.windowWidth = width;
    s.windowHeight = height;
    s.ceiling = c.ceiling;
    s.rear = c.rear;
    s.model = synthcam::makeModel(c.lens, c.acParameter, width, height, c.ceiling, c.rear);
    s.supersample = 2;
    s.noiseSigma = 2.0;
    s.seed = 7 + c.lens;
    return s;
}

// Points the engine at the camera's window and finds the centres in a pattern image.
void findCentres(const synthcam::SyntheticCamera &camera, const Case &c, const cv::Mat &work, int penType = 2)
{
    setCalibPointCountForLens(c.lens == 0 ? 1 : c.lens);
    clearCalibPointsAll();
    const std::array<float, 50> points = camera.windowPoints();
    ASSERT_TRUE(setCalibInformation(points.data(), 20, c.ceiling, c.rear, camera.settings().windowWidth,
                                    camera.settings().windowHeight, c.lens, c.acParameter, penType));
    AC_FindPatternCenter(work);
}

cv::Mat patternImage(const synthcam::Frames &frames)
{
    cv::Mat work;
    EXPECT_TRUE(AC_MakePatternImage(frames.black, frames.white, frames.pattern, work));
    return work;
}

// Runs the automatic calibration the way the controller sequences it.
void runAutomatic(const synthcam::SyntheticCamera &camera, const Case &c, double *tp)
{
    const cv::Mat work = patternImage(camera.capture());
    findCentres(camera, c, work);
    for (int i = 0; i < 13; ++i)
        tp[i] = 0;
    AC_CallCalcCalibParameter(work, tp);
}

double maxModelError(const synthcam::SyntheticCamera &camera, const double *tp, bool inner)
{
    return synthcam::maxModelError(camera, tp, inner, 6);
}

// Fits the true camera centres of the 20 marks to the given screen targets (by pattern id), the
// way the automatic fit does, without any image in between.
void fitTrueCentres(const synthcam::SyntheticCamera &camera, const Case &c,
                    const std::array<cv::Point2d, 20> &targets, double *tp)
{
    setCalibPointCountForLens(c.lens == 0 ? 1 : c.lens);
    const std::array<float, 50> points = camera.windowPoints();
    ASSERT_TRUE(setCalibInformation(points.data(), 20, c.ceiling, c.rear, camera.settings().windowWidth,
                                    camera.settings().windowHeight, c.lens, c.acParameter, 2));
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(ac_marker_homography, identity, sizeof(identity));
    const std::array<cv::Point2d, 20> truth = camera.truthCentres();
    DoublePair cam[20], target[20];
    for (int k = 0; k < 20; ++k) {
        cam[k] = {truth[k].x, truth[k].y};
        target[k] = {targets[k].x, targets[k].y};
    }
    int loop = 0;
    double sse = 0;
    ASSERT_TRUE(calcCalibParameter(true, 20, cam, target, tp, loop, sse));
}

std::array<cv::Point2d, 20> windowTargets(const synthcam::SyntheticCamera &camera)
{
    const std::array<float, 50> points = camera.windowPoints();
    std::array<cv::Point2d, 20> targets;
    for (int k = 0; k < 20; ++k)
        targets[k] = cv::Point2d(points[2 * k], points[2 * k + 1]);
    return targets;
}

// The truth the accuracy is measured against is where the screen really shows each mark: the
// middle of its black extent, seen the way the camera sees the mounting.
TEST(SyntheticScreen, MarksLieWhereTheTruthPutsThem)
{
    for (int mounting = 0; mounting < 4; ++mounting) {
        const Case c = {2, 10, (mounting & 2) != 0, (mounting & 1) != 0};
        const synthcam::SyntheticCamera camera(settingsFor(c));
        const cv::Mat screen = camera.renderScreen();
        const std::array<float, 50> points = camera.windowPoints();
        const std::array<cv::Point2d, 20> truth = camera.truthScreenCentres();
        for (int k = 0; k < 20; ++k) {
            const cv::Rect around(qRound(points[2 * k]) - 100, qRound(points[2 * k + 1]) - 100, 201, 201);
            std::vector<cv::Point> black;
            cv::findNonZero(screen(around) == 0, black);
            const cv::Rect box = cv::boundingRect(black) + around.tl();
            cv::Point2d centre((box.x + box.br().x - 1) / 2.0, (box.y + box.br().y - 1) / 2.0);
            if (c.rear != c.ceiling)
                centre.x = (screen.cols - 1) - centre.x;
            if (c.ceiling)
                centre.y = (screen.rows - 1) - centre.y;
            EXPECT_EQ(centre, truth[camera.patternId(k)]) << caseName(c) << " mark " << k;
        }
    }
}

// Far from the pattern the fit extrapolates, and there the layout's own offsets cost more than a
// screen pixel: marker cells cover x - 3s .. x + 3s - 1, so a marker's centre lies half a pixel
// off its target while a circle's does not, and in a left-right mirrored view the centre column
// (drawn at width / 2) shows a pixel off its target, at width - 1 - width / 2. Fitted to where the
// marks are drawn, the model is exact; fitted to the window's targets it is as good as the
// layout allows.
class LayoutCost : public ::testing::TestWithParam<Case>
{
};

TEST_P(LayoutCost, TrueCentresFitTheModel)
{
    const Case c = GetParam();
    const synthcam::SyntheticCamera camera(settingsFor(c));
    double tp[13];
    fitTrueCentres(camera, c, camera.truthScreenCentres(), tp);
    EXPECT_LT(maxModelError(camera, tp, false), 0.01);

    fitTrueCentres(camera, c, windowTargets(camera), tp);
    EXPECT_LT(maxModelError(camera, tp, true), 1.0);
    EXPECT_LT(maxModelError(camera, tp, false), c.rear != c.ceiling ? 3.2 : 1.1);
}

std::vector<Case> everyLensAndMounting()
{
    std::vector<Case> cases;
    for (const auto &lens : {std::pair<int, int>{0, 10}, {1, 10}, {2, 10}, {3, 10}, {3, 9}}) {
        for (int mounting = 0; mounting < 4; ++mounting)
            cases.push_back({lens.first, lens.second, (mounting & 2) != 0, (mounting & 1) != 0});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(LensAndMounting, LayoutCost, ::testing::ValuesIn(everyLensAndMounting()),
                         [](const ::testing::TestParamInfo<Case> &info) { return caseName(info.param); });

class EndToEnd : public ::testing::TestWithParam<Case>
{
};

TEST_P(EndToEnd, FindsEveryCentreAndFitsTheModel)
{
    const Case c = GetParam();
    const synthcam::SyntheticCamera camera(settingsFor(c));
    double tp[13];
    runAutomatic(camera, c, tp);
    const std::array<cv::Point2d, 20> truth = camera.truthCentres();
    for (int k = 0; k < 20; ++k) {
        const double err =
            std::hypot(ac_pattern_center_org[k].x - truth[k].x, ac_pattern_center_org[k].y - truth[k].y);
        EXPECT_LT(err, 0.5) << "centre " << k << " at " << ac_pattern_center_org[k].x << ", "
                            << ac_pattern_center_org[k].y << " truth " << truth[k].x << ", " << truth[k].y;
    }
    EXPECT_EQ(calib_success, 1);
    EXPECT_LT(maxModelError(camera, tp, true), 1.0);
    // Over the whole screen: what the layout costs (see LayoutCost) plus what the centres'
    // detection adds when the fit extrapolates it to the corners.
    double layout[13];
    fitTrueCentres(camera, c, windowTargets(camera), layout);
    EXPECT_LT(maxModelError(camera, tp, false), maxModelError(camera, layout, false) + 0.6);
}

const Case kCases[] = {
    {1, 10, false, false}, {1, 10, true, true}, {2, 10, true, false}, {2, 10, false, true},
    {3, 10, false, false}, {3, 10, true, true}, {3, 9, true, false},  {0, 10, false, true},
};

INSTANTIATE_TEST_SUITE_P(LensAndMounting, EndToEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return caseName(info.param); });

const Case kPlain = {2, 10, false, false};

// The pattern image of kPlain, rendered once for the tests below.
const cv::Mat &plainImage()
{
    static const cv::Mat image = patternImage(synthcam::SyntheticCamera(settingsFor(kPlain)).capture());
    return image;
}

struct Centres
{
    FloatPair org[25], twk[25];
};

Centres searchPlain(bool parallel)
{
    setParallelPasses(parallel);
    findCentres(synthcam::SyntheticCamera(settingsFor(kPlain)), kPlain, plainImage(), 0);
    setParallelPasses(true);
    Centres r;
    std::memcpy(r.org, ac_pattern_center_org, sizeof(r.org));
    std::memcpy(r.twk, ac_pattern_center_twk, sizeof(r.twk));
    return r;
}

// A clock that jumps past the pass time limit at every reading.
class JumpingClock : public platform::Clock
{
public:
    JumpingClock() : m_sInstall(platform::clock.install(this)) {}
    int64_t nowMs() const override { return m_nNow += 6000; }

private:
    mutable std::atomic<int64_t> m_nNow{0};
    platform::ServiceInstall<platform::Clock> m_sInstall;
};

TEST(PatternSearch, ParallelPassesGiveTheSequentialResult)
{
    // A clock that stands still: no pass time limit may cut either search, whatever the
    // machine's load (the limits have tests of their own).
    const testsupport::FakeClock clock;
    const Centres sequential = searchPlain(false);
    const Centres parallel = searchPlain(true);
    EXPECT_EQ(std::memcmp(&sequential, &parallel, sizeof(Centres)), 0);
    // The fit's centres are the found ones plus the normal pen's offsets (the sums are rounded
    // once, from the unrounded centres).
    for (int k = 0; k < 20; ++k) {
        ASSERT_GT(sequential.org[k].x, 3.0f) << k;
        EXPECT_NEAR(sequential.twk[k].x, sequential.org[k].x + CalibInformation.ac_tweak[k].x, 1e-3) << k;
        EXPECT_NEAR(sequential.twk[k].y, sequential.org[k].y + CalibInformation.ac_tweak[k].y, 1e-3) << k;
    }
    EXPECT_NE(CalibInformation.ac_tweak[0].x, 0.0f);
}

TEST(PatternSearch, TimeLimitEndsThePassesAfterTheFirst)
{
    const Centres full = searchPlain(true);
    Centres cut[2];
    {
        JumpingClock clock;
        cut[0] = searchPlain(false);
        cut[1] = searchPlain(true);
    }
    EXPECT_EQ(std::memcmp(&cut[0], &cut[1], sizeof(Centres)), 0);
    EXPECT_NE(std::memcmp(&cut[0], &full, sizeof(Centres)), 0);
    // The unbinarised marker pass and the first threshold pass still find the markers.
    for (int k : {6, 7, 8, 11, 12, 13, 16, 17, 18})
        EXPECT_GT(cut[0].org[k].x, 3.0f) << k;
}

TEST(PatternSearch, FewerThanFourMarkersFailCleanly)
{
    const synthcam::SyntheticCamera camera(settingsFor(kPlain));
    synthcam::Frames frames = camera.capture();
    // Cover all markers but 6, 7 and 8 with white.
    const std::array<cv::Point2d, 20> truth = camera.truthCentres();
    for (int k : {11, 12, 13, 16, 17, 18}) {
        const cv::Rect box(int(truth[k].x) - 40, int(truth[k].y) - 40, 80, 80);
        frames.white(box).copyTo(frames.pattern(box));
    }
    double before[9];
    std::memcpy(before, ac_marker_homography, sizeof(before));
    findCentres(camera, kPlain, patternImage(frames));
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(ac_pattern_center_org[k].x, 0.0f);
        EXPECT_EQ(ac_pattern_center_twk[k].y, 0.0f);
    }
    EXPECT_EQ(std::memcmp(before, ac_marker_homography, sizeof(before)), 0);
    double tp[13] = {};
    AC_CallCalcCalibParameter(cv::Mat(), tp);
    EXPECT_EQ(calib_success, 0);
}

// The circle size limits follow each run's window: a smaller display after a larger one.
TEST(PatternSearch, SecondWindowSizeStillFindsItsCircles)
{
    searchPlain(true);
    const synthcam::SyntheticCamera small(settingsFor(kPlain, 1280, 800));
    findCentres(small, kPlain, patternImage(small.capture()));
    const std::array<cv::Point2d, 20> truth = small.truthCentres();
    for (int k = 0; k < 20; ++k)
        EXPECT_LT(
            std::hypot(ac_pattern_center_org[k].x - truth[k].x, ac_pattern_center_org[k].y - truth[k].y), 0.5)
            << k;
}

TEST(PatternSearch, SmallImageIsRefused)
{
    findCentres(synthcam::SyntheticCamera(settingsFor(kPlain)), kPlain,
                cv::Mat(480, 640, CV_8UC1, cv::Scalar(128)));
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(ac_pattern_center_org[k].x, 0.0f);
}

} // namespace
