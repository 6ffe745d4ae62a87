/*
 * Runs the steps that turn camera frames into marker positions on inputs whose right answer can be
 * worked out by hand. Uniform frames test the per-pixel rule, images with a chosen histogram test
 * the threshold list, and bitmaps painted at known places must be decoded to the same ids and
 * centres. Averaging points and finding a contour's centre are tested directly on short point
 * lists. The tests share only the helpers that build full-size images, so they can run in any
 * order.
 */
#include "calibration/PatternImage.h"
#include "calibration/MarkerDetection.h"
#include "calibration/PatternGrid.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

using namespace calib;

namespace {

cv::Mat frame(int value)
{
    return cv::Mat(kImageHeight, kImageWidth, CV_8UC1, cv::Scalar(value));
}

TEST(PatternImage, PixelRule)
{
    struct Row
    {
        int white, black, pattern, out;
    };
    const Row rows[] = {
        {200, 40, 40, 1},    // fully dark mark: 160 * 256 / 161 = 254, inverted 1
        {200, 40, 200, 255}, // white screen
        {200, 40, 120, 128}, // half dark: 80 * 256 / 161 = 127
        {40, 200, 0, 255},   // the projector adds no light here
        {40, 40, 0, 255},
    };
    for (const Row &r : rows) {
        cv::Mat out;
        // The call takes black before white, while a row lists white first. The first three rows
        // follow 255 - (white - pattern) * 256 / (white - black + 1) in whole numbers. In the last
        // two rows white is not brighter than black, and the result must be 255 although the
        // pattern is 0. The frames are uniform, so one pixel stands for the whole image.
        ASSERT_TRUE(AC_MakePatternImage(frame(r.black), frame(r.white), frame(r.pattern), out));
        EXPECT_EQ(out.at<uchar>(360, 640), r.out) << r.white << " " << r.black << " " << r.pattern;
    }
}

TEST(PatternImage, RefusesFramesSmallerThanTheCamera)
{
    const cv::Mat small(480, 640, CV_8UC1, cv::Scalar(100));
    cv::Mat out;
    EXPECT_FALSE(AC_MakePatternImage(small, frame(200), frame(40), out));
    EXPECT_TRUE(out.empty());
    // Each per-pixel step refuses a small input on either side instead of reading past it.
    const cv::Mat full = frame(200);
    const std::pair<const cv::Mat *, const cv::Mat *> inputs[] = {{&small, &full}, {&full, &small}};
    for (const auto &in : inputs) {
        cv::Mat diff, ratio;
        subtractImage(*in.first, *in.second, diff);
        normalizeImage(*in.first, *in.second, ratio);
        EXPECT_TRUE(diff.empty());
        EXPECT_TRUE(ratio.empty());
    }
    // The list and the markers below start with one element, so finding them empty proves that a
    // refused image also clears old results.
    std::vector<int> list{1};
    makeThresholdList(small, list);
    EXPECT_TRUE(list.empty());
    std::vector<Marker> markers{Marker()};
    detectMarkers(small, -1, markers);
    EXPECT_TRUE(markers.empty());
}

// An image whose histogram has the given count at each intensity (the rest at 255).
cv::Mat histogramImage(const std::vector<std::pair<int, int>> &counts)
{
    // Pixels are overwritten row by row from the top left, so the counts must add up to no more
    // than the pixels of one frame; nothing here checks that.
    cv::Mat img = frame(255);
    int pos = 0;
    for (const auto &c : counts) {
        for (int i = 0; i < c.second; ++i, ++pos)
            img.at<uchar>(pos / kImageWidth, pos % kImageWidth) = uchar(c.first);
    }
    return img;
}

TEST(ThresholdList, FewIntensitiesStayInAscendingOrder)
{
    std::vector<int> list;
    makeThresholdList(histogramImage({{200, 500}, {10, 129}, {50, 128}, {0, 5000}, {90, 1000}}), list);
    // The count has to exceed 128: intensity 10 with 129 pixels stays and 50 with 128 goes. Both 0
    // and 255 are left out although they have the most pixels.
    EXPECT_EQ(list, (std::vector<int>{10, 90, 200}));
}

TEST(ThresholdList, ManyIntensitiesKeepTheStrongestFiveApart)
{
    // 30 intensities 2, 9, 16, ... with falling counts, plus a pair 100 / 104 and 150 / 155.
    std::vector<std::pair<int, int>> counts;
    for (int i = 0; i < 30; ++i) {
        const int v = 2 + 7 * i;
        // 100 gets its own count below; a second entry would add 2300 to its 2995 and push 2 off
        // the front of the list. 149 and 156 would lie only 1 away from 150 and 155.
        if (v != 100 && v != 149 && v != 156)
            counts.emplace_back(v, 3000 - 50 * i);
    }
    counts.emplace_back(104, 2990);
    counts.emplace_back(100, 2995);
    counts.emplace_back(150, 2980);
    counts.emplace_back(155, 2970);
    std::vector<int> list;
    makeThresholdList(histogramImage(counts), list);
    // 100 and 104 are 4 apart, so only the one with more pixels stays. 150 and 155 are exactly 5
    // apart, which is enough to keep both.
    auto has = [&](int v) { return std::find(list.begin(), list.end(), v) != list.end(); };
    EXPECT_TRUE(has(100));
    EXPECT_FALSE(has(104));
    EXPECT_TRUE(has(150));
    EXPECT_TRUE(has(155));
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), 2); // highest count first
    for (size_t i = 0; i < list.size(); ++i) {
        for (size_t j = i + 1; j < list.size(); ++j)
            EXPECT_GE(std::abs(list[i] - list[j]), 5);
    }
}

TEST(MarkerBitmaps, OnlyTheInnerPointsCarryMarkers)
{
    for (int k = 0; k < 25; ++k)
        EXPECT_EQ(getMarkerBitmap(k) != nullptr, isMarkerIndex(k)) << k;
    // A bitmap is 6 by 6 cells stored row by row, so offset 6 is the start of its second row.
    const uint8_t row1[6] = {1, 0, 1, 0, 0, 1};
    EXPECT_TRUE(std::equal(row1, row1 + 6, getMarkerBitmap(6) + 6));
}

// Every bitmap, painted the way the calibration window paints it, decodes to its own index.
TEST(MarkerBitmaps, DecodeToTheirIndex)
{
    cv::Mat img = frame(255);
    const int cell = 12;
    std::vector<int> indices;
    for (int k = 0; k < 20; ++k) {
        const uint8_t *bitmap = getMarkerBitmap(k);
        if (!bitmap)
            continue;
        indices.push_back(k);
        // The markers fill rows of five, 240 pixels apart across and 300 down. The seventh one has
        // n = 6 and starts at 60 + 240 = 300, 60 + 300 = 360.
        const int x0 = 60 + int(indices.size() - 1) % 5 * 240, y0 = 60 + int(indices.size() - 1) / 5 * 300;
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 6; ++j) {
                if (bitmap[i * 6 + j])
                    cv::rectangle(img, cv::Rect(x0 + j * cell, y0 + i * cell, cell, cell), cv::Scalar(0),
                                  cv::FILLED);
            }
        }
    }
    std::vector<Marker> markers;
    detectMarkers(img, -1, markers);
    std::vector<int> ids;
    for (const Marker &m : markers) {
        ids.push_back(m.id);
        double x, y;
        ASSERT_TRUE(getContourCenter(m.contourPoints, x, y));
        // The place is looked up from the decoded id, so a marker read as another one fails on its
        // position too. Six cells of 12 pixels cover x0 to x0 + 71, whose middle is x0 + 35.5,
        // hence the half pixel taken off.
        const int n = int(std::find(indices.begin(), indices.end(), m.id) - indices.begin());
        EXPECT_NEAR(x, 60 + n % 5 * 240 + 3 * cell - 0.5, 0.6);
        EXPECT_NEAR(y, 60 + n / 5 * 300 + 3 * cell - 0.5, 0.6);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, indices);
    // The vector still holds the markers of the first call, so an equal size also shows that a
    // call replaces its contents and does not append.
    detectMarkers(img, 128, markers);
    EXPECT_EQ(markers.size(), indices.size());
    detectMarkers(img, 255, markers); // nothing left white
    EXPECT_TRUE(markers.empty());
}

TEST(RobustMean, DropsOutliers)
{
    struct Row
    {
        QList<QPointF> points;
        QPointF expected;
    };
    // A plain mean of these eleven points would give x = 1200 / 11, about 109.1; only without the
    // point at 200 is it exactly 100.
    QList<QPointF> tenAndOne;
    for (int i = 0; i < 10; ++i)
        tenAndOne.append(QPointF(100, 50));
    tenAndOne.append(QPointF(200, 50));
    const Row rows[] = {
        {{}, QPointF(0, 0)},
        {{QPointF(10, 10), QPointF(10.05, 10.05)}, QPointF(10.025, 10.025)},
        {tenAndOne, QPointF(100, 50)},
        {{QPointF(7, 8)}, QPointF(7, 8)},
    };
    for (const Row &r : rows) {
        const QPointF m = robustMeanPoint(r.points);
        EXPECT_NEAR(m.x(), r.expected.x(), 1e-9);
        EXPECT_NEAR(m.y(), r.expected.y(), 1e-9);
    }
}

TEST(ContourCenter, FlatOutlineHasNoCentre)
{
    double x = -1, y = -1;
    // Points on one line enclose no area, so there is nothing to divide by for a centre.
    EXPECT_FALSE(getContourCenter({{1, 1}, {5, 1}, {9, 1}}, x, y));
    EXPECT_FALSE(getContourCenter({}, x, y));
    ASSERT_TRUE(getContourCenter({{0, 0}, {10, 0}, {10, 4}, {0, 4}}, x, y));
    EXPECT_DOUBLE_EQ(x, 5.0);
    EXPECT_DOUBLE_EQ(y, 2.0);
}

} // namespace
