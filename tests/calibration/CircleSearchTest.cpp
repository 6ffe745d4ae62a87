#include "calibration/CircleSearch.h"
#include "calibration/CalibEngineState.h"
#include "calibration/MarkerHomography.h"
#include "calibration/PatternImage.h"
#include "calibration/WideCalibration.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

using namespace calib;

namespace {

TEST(CircleLimits, FollowTheWindowsMarkerSize)
{
    struct Row
    {
        int width, height;
        double minSide, maxSide, minArea, maxArea;
    };
    const Row rows[] = {{1920, 1080, 143.45, 173.65, 16117.08, 19698.65},
                        {1280, 800, 95.95, 116.15, 7210.66, 8813.03}};
    for (const Row &r : rows) {
        const CircleLimits l = circleLimitsForWindow(r.width, r.height);
        EXPECT_NEAR(l.minSide, r.minSide, 0.005) << r.width;
        EXPECT_NEAR(l.maxSide, r.maxSide, 0.005) << r.width;
        EXPECT_NEAR(l.minArea, r.minArea, 0.005) << r.width;
        EXPECT_NEAR(l.maxArea, r.maxArea, 0.005) << r.width;
    }
}

// A dark block on white: its outline runs on the white pixels around it, one pixel out.
TEST(CameraContours, SizeLimitsAreInclusive)
{
    struct Row
    {
        int outlineWidth, outlineHeight;
        bool kept;
    };
    const Row rows[] = {
        {24, 160, true}, {23, 160, false}, {24, 161, false}, {160, 24, true}, {160, 23, false}};
    for (const Row &r : rows) {
        cv::Mat image(kImageHeight, kImageWidth, CV_8UC1, cv::Scalar(255));
        cv::rectangle(image, cv::Rect(400, 300, r.outlineWidth - 2, r.outlineHeight - 2), cv::Scalar(0),
                      cv::FILLED);
        const std::vector<CameraContour> found = findCameraContours(image, 128);
        ASSERT_LE(found.size(), 1u);
        EXPECT_EQ(found.size() == 1, r.kept) << r.outlineWidth << " x " << r.outlineHeight;
        if (!found.empty()) {
            const cv::Rect box = cv::boundingRect(found[0].points);
            EXPECT_EQ(box.width, r.outlineWidth);
            EXPECT_EQ(box.height, r.outlineHeight);
        }
    }
}

} // namespace

namespace {

// The contours of circle size, in the order a two-level hierarchy lists them: the order in which
// the circle search used to meet them.
std::vector<std::vector<cv::Point>> twoLevelOrder(const cv::Mat &image, int threshold)
{
    cv::Mat binary;
    cv::threshold(image, binary, threshold, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours, kept;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(binary, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    for (auto &c : contours) {
        const cv::Rect box = cv::boundingRect(c);
        const double area = cv::contourArea(c);
        if (box.width >= 24 && box.width <= 160 && box.height >= 24 && box.height <= 160 && area >= 200 &&
            area <= 20000)
            kept.push_back(c);
    }
    return kept;
}

// Rings, discs and frames of every grey level, nested and overlapping, with and without noise:
// outer borders and holes of many components at once.
TEST(CameraContours, FlatListSortsIntoTheTwoLevelOrder)
{
    cv::RNG rng(5);
    int several = 0;
    for (int n = 0; n < 12; ++n) {
        cv::Mat image(kImageHeight, kImageWidth, CV_8UC1, cv::Scalar(200));
        for (int i = 0; i < 60; ++i) {
            const cv::Point centre(rng.uniform(0, kImageWidth), rng.uniform(0, kImageHeight));
            cv::circle(image, centre, rng.uniform(10, 80), cv::Scalar(rng.uniform(0, 256)),
                       rng.uniform(0, 2) ? cv::FILLED : rng.uniform(1, 12));
            const cv::Rect box(rng.uniform(0, kImageWidth), rng.uniform(0, kImageHeight),
                               rng.uniform(20, 170), rng.uniform(20, 170));
            cv::rectangle(image, box, cv::Scalar(rng.uniform(0, 256)),
                          rng.uniform(0, 2) ? cv::FILLED : rng.uniform(1, 12));
        }
        cv::Mat noise(kImageHeight, kImageWidth, CV_8UC1);
        rng.fill(noise, cv::RNG::NORMAL, 0, n % 3 == 0 ? 0 : 12);
        image += noise;
        for (int threshold = 5; threshold < 255; threshold += 50) {
            const std::vector<std::vector<cv::Point>> expected = twoLevelOrder(image, threshold);
            const std::vector<CameraContour> found = findCameraContours(image, threshold);
            std::vector<const CameraContour *> sorted;
            for (const CameraContour &c : found)
                sorted.push_back(&c);
            sortLikeTwoLevelHierarchy(image, threshold, sorted);
            ASSERT_EQ(sorted.size(), expected.size()) << n << " at " << threshold;
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(sorted[i]->points, expected[i]) << n << " at " << threshold << ", contour " << i;
            several += expected.size() > 1;
        }
    }
    EXPECT_GT(several, 50);
}

} // namespace

namespace {

// A light ring on dark: its outer border and its hole both have the size of a circle on the
// screen and match the same target. Their candidates are averaged in the two-level order (outer
// border first), not in the flat list's (hole first).
TEST(CirclePass, SharedTargetTakesItsCandidatesInTheTwoLevelOrder)
{
    const int threshold = 128;
    cv::Mat image(kImageHeight, kImageWidth, CV_8UC1, cv::Scalar(0));
    cv::circle(image, cv::Point(640, 360), 52, cv::Scalar(255), cv::FILLED);
    cv::circle(image, cv::Point(642, 361), 48, cv::Scalar(0), cv::FILLED); // off centre: two centres

    ASSERT_TRUE(setCalibPointCount(20, 16));
    for (DoublePair &p : CalibInformation.ac_window_points)
        p = {-1000, -1000};
    CalibInformation.ac_window_points[0] = {640, 360};
    CalibInformation.ac_window_width = 1280;
    CalibInformation.ac_window_height = 800;
    Calibration cal;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(identity, identity + 9, cal.h);
    WideCalibration model; // no radial correction
    CurrentCalibration currentCal(&cal);
    CurrentWideCalibration currentModel(&model);

    QList<QPointF> expected;
    for (const std::vector<cv::Point> &contour : twoLevelOrder(image, threshold)) {
        double cx, cy, scx, scy, tu, tv, d;
        ASSERT_TRUE(getContourCenter(contour, cx, cy));
        ASSERT_TRUE(getContourCenter(outlineOnScreen(contour), scx, scy));
        searchNearestCameraPoint(scx, scy, cx, cy, tu, tv, d);
        expected.append(QPointF(tu, tv));
    }
    ASSERT_EQ(expected.size(), 2);
    ASSERT_GT(std::abs(expected[0].x() - expected[1].x()), 1.0);

    PointLists candidates, shifts;
    recogCircularPattern(image, threshold, candidates, shifts);
    EXPECT_EQ(candidates[0], expected);
    EXPECT_EQ(shifts[0].size(), 2);
}

} // namespace
