#include "calibration/CircleSearch.h"
#include "calibration/PatternImage.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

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
