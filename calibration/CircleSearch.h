#pragma once

#include <QList>
#include <QPointF>

#include <opencv2/core.hpp>

#include <array>

namespace calib {

using PointLists = std::array<QList<QPointF>, 25>;

// Size limits of a circle's outline on the screen for the window of the run.
struct CircleLimits
{
    double minSide, maxSide, minArea, maxArea;
};
CircleLimits circleLimitsForWindow(int width, int height);

// One threshold pass: every plausible dark circle, matched to its target and refined, is
// appended to its candidate list with its shift from the outline's centroid.
void recogCircularPattern(const cv::Mat &image, int threshold, PointLists &candidates, PointLists &shifts);

// Circle centres over every threshold of the list.
void findCircleCenters(const cv::Mat &image, std::array<QPointF, 25> &centers,
                       std::array<QPointF, 25> &shifts);

} // namespace calib
