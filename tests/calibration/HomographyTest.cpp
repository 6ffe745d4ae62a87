/*
 * Checks the homography that maps camera points to screen points: fitting it from marker pairs,
 * refusing too few or degenerate markers, and searching it backwards for the camera point that
 * lands on a given screen point. Tests of the projection first fill the global CalibInformation
 * through setTargets, then hold a Scope while the engine function runs. The engine reaches its
 * working objects through current-object pointers, so a Scope has to be alive during those calls.
 * Expected values come from a known matrix or a plain scaling.
 */
#include "calibration/CalibEngineState.h"
#include "calibration/MarkerHomography.h"
#include "calibration/PatternCenters.h"
#include "calibration/WideCalibration.h"

#include <gtest/gtest.h>

using namespace calib;

namespace {

const double kH[9] = {1.6, 0.08, -120.0, -0.05, 1.5, -60.0, 1e-4, 5e-5, 1.0};

// Divides by w, the perspective term. This is an independent reference for CalcNewPoint, so it
// should not call the engine.
void applyH(const double *h, double u, double v, double &x, double &y)
{
    const double w = h[6] * u + h[7] * v + h[8];
    x = (h[0] * u + h[1] * v + h[2]) / w;
    y = (h[3] * u + h[4] * v + h[5]) / w;
}

// The marker homography runs with a current model and Calibration, as inside a pattern search.
struct Scope
{
    WideCalibration model;
    Calibration cal;
    // Declared after the objects they point to, so they are destroyed first and the current
    // pointers never outlive model and cal.
    CurrentWideCalibration currentModel{&model};
    CurrentCalibration currentCal{&cal};
    Scope()
    {
        // Identity mapping with centre (640, 360) and zero distortion terms, so the wide model
        // leaves points unchanged.
        const double p[13] = {1, 0, 0, 0, 1, 0, 0, 0, 640, 360, 0, 0, 0};
        model.setParameters(p);
    }
};

// Fitted on 4 or 9 marker positions, the homography maps points between and beyond them too.
TEST(MarkerHomography, DltRecoversTheHomographyFromFourAndNinePairs)
{
    const cv::Point2d four[] = {{300, 150}, {860, 170}, {880, 560}, {280, 540}};
    const cv::Point2d nine[] = {{300, 150}, {580, 160}, {860, 170}, {290, 345}, {590, 350},
                                {870, 365}, {280, 540}, {575, 550}, {880, 560}};
    // The last two points lie outside the marker area and test extrapolation.
    const cv::Point2d elsewhere[] = {{450, 260}, {700, 480}, {1100, 650}, {120, 60}};
    const std::pair<const cv::Point2d *, int> sets[] = {{four, 4}, {nine, 9}};
    for (const auto &set : sets) {
        Calibration cal;
        cal.n = set.second;
        for (int i = 0; i < set.second; ++i) {
            double x, y;
            applyH(kH, set.first[i].x, set.first[i].y, x, y);
            // The pairs are stored in single precision, so the fit is not exact; the 0.05
            // tolerance below leaves room for that.
            cal.camera[i][0] = float(set.first[i].x);
            cal.camera[i][1] = float(set.first[i].y);
            cal.screen[i][0] = float(x);
            cal.screen[i][1] = float(y);
        }
        cal.CalibrationMain();
        for (const cv::Point2d &p : elsewhere) {
            double x, y, tx, ty;
            cal.CalcNewPoint(p.x, p.y, x, y);
            applyH(kH, p.x, p.y, tx, ty);
            EXPECT_NEAR(x, tx, 0.05) << set.second << " pairs at " << p.x << ", " << p.y;
            EXPECT_NEAR(y, ty, 0.05) << set.second << " pairs at " << p.x << ", " << p.y;
        }
    }
}

// Lays the targets on a 5 x 4 grid, row by row: index 6 is column 1, row 1, at (500, 400). The
// fatal assertion leaves only this helper, not the calling test.
void setTargets()
{
    setCalibPointCountForLens(1);
    float points[40];
    for (int k = 0; k < 20; ++k) {
        points[2 * k] = 100.0f + (k % 5) * 400.0f;
        points[2 * k + 1] = 100.0f + (k / 5) * 300.0f;
    }
    ASSERT_TRUE(setCalibInformation(points, 20, 0, 0, 1920, 1080, 0, 10, 2));
}

struct ProjectionCase
{
    const char *name;
    std::vector<int> found; // marker indices with a centre
    QPointF firstCentre;    // centre given to the first of them
    // Expected return value, and also whether the output matrix gets written.
    bool expected;
};

class Projection : public ::testing::TestWithParam<ProjectionCase>
{
};

TEST_P(Projection, NeedsFourMarkers)
{
    const ProjectionCase c = GetParam();
    setTargets();
    Scope scope;
    std::array<QPointF, 25> centres{};
    for (size_t i = 0; i < c.found.size(); ++i) {
        const int k = c.found[i];
        // Half the target position, so index 6 is seen at (250, 200), until the first centre is
        // replaced below.
        centres[k] =
            QPointF(CalibInformation.ac_window_points[k].x / 2, CalibInformation.ac_window_points[k].y / 2);
    }
    if (!c.found.empty())
        centres[c.found[0]] = c.firstCentre;
    // The fives are a sentinel: success must leave a normalised matrix with last element 1,
    // failure must leave them untouched.
    double out[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(calcProjection(cv::Mat(), centres, out), c.expected);
    EXPECT_EQ(out[8] == 1.0, c.expected);
    if (!c.expected) {
        EXPECT_EQ(out[0], 5.0);
    }
}

const ProjectionCase kProjections[] = {
    {"four", {6, 8, 16, 18}, QPointF(50, 100), true},
    {"three", {6, 8, 16}, QPointF(50, 100), false},
    {"zeroCentreIsMissing", {6, 8, 16, 18}, QPointF(0, 0), false},
    {"halfPixelCountsAsFound", {6, 8, 16, 18}, QPointF(0, 0.5), true},
    {"circleIndicesDoNotCount", {0, 1, 2, 6}, QPointF(50, 100), false},
};

INSTANTIATE_TEST_SUITE_P(Table, Projection, ::testing::ValuesIn(kProjections),
                         [](const ::testing::TestParamInfo<ProjectionCase> &info) {
                             return info.param.name;
                         });

// Four markers seen at one camera point and aimed at the screen origin leave the last row free;
// the solution taken (checked below) has a zero last element, which cannot be normalised.
TEST(MarkerHomography, DegenerateHomographyKeepsThePreviousOne)
{
    setTargets();
    Scope scope;
    std::array<QPointF, 25> centres{};
    for (int k : {6, 8, 16, 18}) {
        // Overwrites the shared targets after setTargets, which the next user must call again to
        // restore the grid.
        CalibInformation.ac_window_points[k] = {0.0, 0.0};
        centres[k] = QPointF(5, 5);
    }
    double out[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_FALSE(calcProjection(cv::Mat(), centres, out));
    EXPECT_EQ(scope.cal.h[8], 0.0);
    EXPECT_EQ(out[0], 5.0);
    EXPECT_EQ(out[8], 5.0);
}

TEST(MarkerHomography, NearestCameraPointOnTheFineGrid)
{
    Scope scope;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Sets the matrix directly, without a fit, so the camera point sought equals the screen
    // target.
    std::copy(identity, identity + 9, scope.cal.h);
    const QPointF targets[] = {QPointF(100.37, 200.91), QPointF(640.0, 360.0), QPointF(13.05, 700.5)};
    for (const QPointF &t : targets) {
        double u, v, d;
        searchNearestCameraPoint(t.x(), t.y(), t.x(), t.y(), u, v, d);
        EXPECT_NEAR(u, t.x(), 0.1);
        EXPECT_NEAR(v, t.y(), 0.1);
        EXPECT_LT(d, 0.02);
    }
    // A mapping that never gives a finite distance finds nothing.
    std::fill(scope.cal.h, scope.cal.h + 9, 0.0);
    double u, v, d;
    searchNearestCameraPoint(10, 10, 10, 10, u, v, d);
    // A result of -1 in both coordinates means that no point was found.
    EXPECT_EQ(u, -1.0);
    EXPECT_EQ(v, -1.0);
}

TEST(MarkerHomography, NoCurrentObjectsOutsideASearch)
{
    {
        // The inner block ends the Scope, after which both current pointers must be null again.
        Scope scope;
        EXPECT_EQ(currentCalibration(), &scope.cal);
    }
    EXPECT_EQ(currentCalibration(), nullptr);
    EXPECT_EQ(currentWideCalibration(), nullptr);
}

} // namespace
