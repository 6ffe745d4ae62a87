#include "calibration/CalibEngineState.h"
#include "calibration/CalibFit.h"
#include "calibration/PatternCenters.h"
#include "calibration/WideCalibration.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <vector>

#include <cmath>
#include <limits>

using namespace calib;

namespace {

const double kModel[13] = {1.2,   0.05,  -30.0, -0.02, 1.1,   12.0,  1e-4,
                           -2e-4, 650.0, 350.0, 1e-7,  2e-13, -1e-19};

// Camera points of a 5 x 4 grid and their exact screen images under kModel.
void exactPairs(DoublePair *cam, DoublePair *target, int n = 20)
{
    WideCalibration model;
    model.setParameters(kModel);
    for (int k = 0; k < n; ++k) {
        cam[k] = {150.0 + (k % 5) * 240.0 + (k / 5) * 7.0, 90.0 + (k / 5) * 170.0 - (k % 5) * 5.0};
        model.cameraToScreen(cam[k].x, cam[k].y, target[k].x, target[k].y);
    }
}

TEST(CameraModel, MapsToGoldenValues)
{
    struct Row
    {
        double u, v, x, y;
    };
    const Row rows[] = {{0, 0, -107.87671013966111, -24.338883519862417},
                        {640, 360, 762.09658835896448, 398.38734677660506},
                        {1279, 719, 1641.7779537187325, 828.59855266503382},
                        {100.5, 600.25, 93.865810367041973, 777.16060694495638}};
    WideCalibration model;
    model.setParameters(kModel);
    for (const Row &r : rows) {
        double x, y;
        model.cameraToScreen(r.u, r.v, x, y);
        EXPECT_NEAR(x, r.x, 1e-9) << r.u << ", " << r.v;
        EXPECT_NEAR(y, r.y, 1e-9) << r.u << ", " << r.v;
    }
    const double identity[13] = {1, 0, 0, 0, 1, 0, 0, 0, 640, 360, 0, 0, 0};
    model.setParameters(identity);
    double x, y;
    model.cameraToScreen(123.25, 456.5, x, y);
    EXPECT_EQ(x, 123.25);
    EXPECT_EQ(y, 456.5);
}

// Where the targets equal the predictions, the even-mode rows are the model's true derivatives;
// the odd modes differ only in the first two entries of the X row, which take the target.
TEST(CameraModel, JacobianMatchesCentralDifferences)
{
    for (int mode = 0; mode < 6; ++mode) {
        WideCalibration model;
        model.setParameters(kModel);
        model.n = 1;
        model.cam[0][0] = 1010.0;
        model.cam[0][1] = 130.0;
        model.mapAllPoints();
        model.target[0][0] = model.pred[0][0];
        model.target[0][1] = model.pred[0][1];
        model.buildNormalEquations(mode);
        const double w = kModel[6] * model.undist[0][0] + kModel[7] * model.undist[0][1] + 1.0;
        for (int i = 0; i < 13; ++i) {
            const double h = kModel[i] != 0.0 ? std::fabs(kModel[i]) * 1e-5 : 1e-6;
            double p[13];
            std::copy(kModel, kModel + 13, p);
            double xp, yp, xm, ym;
            p[i] = kModel[i] + h;
            model.setParameters(p);
            model.cameraToScreen(1010.0, 130.0, xp, yp);
            p[i] = kModel[i] - h;
            model.setParameters(p);
            model.cameraToScreen(1010.0, 130.0, xm, ym);
            double dx = (xp - xm) / (2 * h);
            const double dy = (yp - ym) / (2 * h);
            if (mode % 2 == 1 && i < 2)
                dx = model.target[0][i] / w;
            // The model runs on single-precision corrected points: compare relative to scale.
            EXPECT_NEAR(model.jacX[i], dx, 1e-4 * std::max(1.0, std::fabs(dx)))
                << "mode " << mode << " p" << i;
            EXPECT_NEAR(model.jacY[i], dy, 1e-4 * std::max(1.0, std::fabs(dy)))
                << "mode " << mode << " p" << i;
        }
    }
}

TEST(CameraModelFit, RecoversTheModelFromExactPairs)
{
    setCalibPointCountForLens(2);
    DoublePair cam[20], target[20];
    exactPairs(cam, target);
    double tp[13] = {};
    int loop = 0;
    double sse = -1;
    ASSERT_TRUE(calcCalibParameter(true, 20, cam, target, tp, loop, sse));
    EXPECT_LT(sse, 1e-4);
    WideCalibration fitted;
    fitted.setParameters(tp);
    for (int k = 0; k < 20; ++k) {
        double x, y;
        fitted.cameraToScreen(cam[k].x, cam[k].y, x, y);
        EXPECT_NEAR(x, target[k].x, 0.01);
        EXPECT_NEAR(y, target[k].y, 0.01);
    }
}

// From a perfect start every step is rejected: the damping climbs 0.01, 0.1, ... 1e7 (which
// does not end the iteration) and 1e8 (which does), and the start is what is returned.
TEST(CameraModelFit, RaisesTheDampingTenfoldUntilItGivesUp)
{
    DoublePair cam[20], target[20];
    exactPairs(cam, target);
    WideCalibration model;
    for (int k = 0; k < 20; ++k) {
        model.cam[k][0] = cam[k].x;
        model.cam[k][1] = cam[k].y;
    }
    model.n = 20;
    model.setParameters(kModel);
    model.mapAllPoints();
    for (int k = 0; k < 20; ++k) {
        model.target[k][0] = model.pred[k][0];
        model.target[k][1] = model.pred[k][1];
    }
    model.CalibrationWide(0, kModel);
    EXPECT_EQ(model.lambda, 1e8);
    EXPECT_EQ(model.loop, 0);
    EXPECT_EQ(model.sse, 0.0);
    double p[13];
    model.getParameters(p);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(p[i], kModel[i]);
}

// Every error the iteration logs ("sse = %lf"), in order.
std::vector<double> s_trialErrors;
void collectTrialError(QtMsgType, const QMessageLogContext &, const QString &message)
{
    const int at = message.lastIndexOf(QLatin1String("sse = "));
    if (at >= 0)
        s_trialErrors.push_back(message.mid(at + 6).section(QLatin1Char(' '), 0, 0).toDouble());
}

// With noisy targets the iteration ends on rejected trials; what it hands back is the best
// point it reached, with that point's error.
TEST(CameraModelFit, ReturnsTheBestParametersNotTheLastTrial)
{
    DoublePair cam[20], target[20];
    exactPairs(cam, target);
    WideCalibration model;
    model.n = 20;
    for (int k = 0; k < 20; ++k) {
        model.cam[k][0] = cam[k].x;
        model.cam[k][1] = cam[k].y;
        model.target[k][0] = target[k].x + ((k * 7) % 5 - 2) * 0.8;
        model.target[k][1] = target[k].y + ((k * 3) % 5 - 2) * 0.8;
    }
    const double start[13] = {1, 0, 0, 0, 1, 0, 0, 0, 640, 480, 0, 0, 0};
    s_trialErrors.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectTrialError);
    model.CalibrationWide(0, start);
    qInstallMessageHandler(previous);
    ASSERT_GT(s_trialErrors.size(), 2u);
    const double lowest = *std::min_element(s_trialErrors.begin(), s_trialErrors.end());
    // The errors are logged to six decimals; the last trial here is worse than the best.
    EXPECT_NEAR(model.sse, lowest, 5e-7);
    EXPECT_GT(s_trialErrors.back(), lowest + 1e-5);
    model.mapAllPoints();
    EXPECT_EQ(model.calcSse(), model.sse);
    EXPECT_GT(model.sse, 0.0);
}

struct VerdictCase
{
    const char *name;
    int valid;       // points 0 .. valid-1 get a centre, the rest stay (0, 0)
    float missingX;  // the x given to the missing points
    bool nanTargets; // targets that no model can reach
    int expectSuccess;
    bool expectFit; // whether ac_loop / tp were touched
};

class FitVerdict : public ::testing::TestWithParam<VerdictCase>
{
};

TEST_P(FitVerdict, FollowsThePointCountsAndTheError)
{
    const VerdictCase c = GetParam();
    setCalibPointCountForLens(2);
    DoublePair cam[20], target[20];
    exactPairs(cam, target);
    float screen[40];
    for (int k = 0; k < 20; ++k) {
        screen[2 * k] = c.nanTargets ? std::numeric_limits<float>::quiet_NaN() : float(target[k].x);
        screen[2 * k + 1] = float(target[k].y);
    }
    ASSERT_TRUE(setCalibInformation(screen, 20, 0, 0, 1920, 1080, 2, 10, 2));
    clearCalibPointsAll();
    // Fill the grid row by row so that 12 points hold only the side points 0, 4, 5, 9 and 10.
    for (int k = 0; k < 20; ++k) {
        ac_pattern_center_twk[k] =
            k < c.valid ? FloatPair{float(cam[k].x), float(cam[k].y)} : FloatPair{c.missingX, 500.0f};
    }
    ac_loop = -7;
    double tp[13];
    std::fill(tp, tp + 13, 42.0);
    AC_CallCalcCalibParameter(cv::Mat(), tp);
    EXPECT_EQ(calib_success, c.expectSuccess);
    EXPECT_EQ(ac_loop != -7, c.expectFit);
    EXPECT_EQ(tp[0] != 42.0, c.expectFit && !c.nanTargets);
}

const VerdictCase kVerdicts[] = {
    {"all20", 20, 0.0f, false, 1, true},
    {"twelveWithSides", 12, 0.0f, false, 1, true},
    {"elevenTooFew", 11, 0.0f, false, 0, false},
    {"xOfThreeIsMissing", 11, 3.0f, false, 0, false},
    {"xJustAboveThreeCounts", 11, 3.01f, false, 0, true}, // counts, but (3.01, 500) spoils the fit
    {"unreachableTargets", 20, 0.0f, true, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Table, FitVerdict, ::testing::ValuesIn(kVerdicts),
                         [](const ::testing::TestParamInfo<VerdictCase> &info) { return info.param.name; });

TEST(CameraModelFit, NeedsTwoSidePoints)
{
    setCalibPointCountForLens(2);
    DoublePair cam[20], target[20];
    exactPairs(cam, target);
    float screen[40];
    for (int k = 0; k < 20; ++k) {
        screen[2 * k] = float(target[k].x);
        screen[2 * k + 1] = float(target[k].y);
    }
    ASSERT_TRUE(setCalibInformation(screen, 20, 0, 0, 1920, 1080, 2, 10, 2));
    clearCalibPointsAll();
    // 12 inner points and one side point.
    const int used[] = {1, 2, 3, 6, 7, 8, 11, 12, 13, 16, 17, 0};
    for (int k : used)
        ac_pattern_center_twk[k] = {float(cam[k].x), float(cam[k].y)};
    double tp[13] = {};
    AC_CallCalcCalibParameter(cv::Mat(), tp);
    EXPECT_EQ(calib_success, 0);
    EXPECT_EQ(ac_loop, 0);
}

TEST(CameraModelFit, ManualFitWithoutPointsFails)
{
    setCalibPointCount(0, 0);
    clearCalibPointsAll();
    // The fit runs on no points and ends with error 0, which is not below 0.
    ac_sse = 5.0;
    ac_loop = -7;
    double tp[13] = {};
    MC_CallCalcCalibParameter(tp);
    EXPECT_EQ(calib_success, 0);
    EXPECT_EQ(ac_sse, 0.0);
    EXPECT_EQ(ac_loop, 0);
}

TEST(CameraModelFit, RefusesPointCountsAboveTheTables)
{
    setCalibPointCountForLens(1);
    EXPECT_FALSE(setCalibPointCount(26, 16));
    EXPECT_FALSE(setCalibPointCount(20, -1));
    EXPECT_EQ(CalibPointCount[0], 20);
    float points[2 * 26] = {};
    EXPECT_FALSE(setCalibInformation(points, 26, 0, 0, 1920, 1080, 1, 10, 0));
}

TEST(LensStart, ValuesByLensCodeAndFirmware)
{
    struct Row
    {
        int lens, acParameter;
        double cx, cy, k1;
    };
    const Row rows[] = {{1, 10, 682.6771, 325.4162, 2.945825e-07},
                        {2, 10, 619.8648, 330.0687, 1.12361e-08},
                        {4, 10, 619.8648, 330.0687, 1.12361e-08},
                        {3, 10, 617.2931, 351.1378, 1.330351e-06},
                        {3, 9, 612.0396, 325.86, 1.357969e-06},
                        {0, 10, 640.0, 360.0, 0.0},
                        {5, 10, 640.0, 360.0, 0.0}};
    float points[2] = {};
    for (const Row &r : rows) {
        setCalibInformation(points, 0, 0, 0, 1920, 1080, r.lens, r.acParameter, 0);
        double p[13];
        std::fill(p, p + 13, 7.0);
        setLensStartParameters(uint8_t(r.lens), p);
        EXPECT_EQ(p[0], 7.0);
        EXPECT_EQ(p[7], 7.0);
        EXPECT_EQ(p[8], r.cx) << r.lens;
        EXPECT_EQ(p[9], r.cy) << r.lens;
        EXPECT_EQ(p[10], r.k1) << r.lens;
    }
}

TEST(YThreshold, LowestRowSeeingTheTopBand)
{
    const double identity[13] = {1, 0, 0, 0, 1, 0, 0, 0, 640, 360, 0, 0, 0};
    EXPECT_EQ(calcYThreshold(identity, 1280, 720), 215);
    // Every camera pixel maps 400 rows down: nothing reaches the band above 324 of a 1080 window.
    const double shifted[13] = {1, 0, 0, 0, 1, 400, 0, 0, 640, 360, 0, 0, 0};
    EXPECT_EQ(calcYThreshold(shifted, 1920, 1080), -1);
}

} // namespace
