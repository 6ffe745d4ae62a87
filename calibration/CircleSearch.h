#pragma once

#include <QList>
#include <QPointF>

#include "calibration/ThresholdPasses.h"

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace calib {

using PointLists = std::array<QList<QPointF>, 25>;

// Size limits of a circle's outline on the screen for the window of the run.
struct CircleLimits
{
    double minSide, maxSide, minArea, maxArea;
};
CircleLimits circleLimitsForWindow(int width, int height);

// A camera contour of circle size, with its centroid.
struct CameraContour
{
    std::vector<cv::Point> points;
    double cx = 0;
    double cy = 0;
    bool hole = false; // the border of a dark hole in a light component
};

// The contours of the image binarised at the threshold that pass the camera-side size test, in
// the order of the flat contour list. Needs no homography, so it can run before the markers are
// known.
std::vector<CameraContour> findCameraContours(const cv::Mat &image, int threshold);

// Puts contours of one threshold, given in flat-list order, into the order in which a two-level
// hierarchy (each outer border followed by its holes) lists them.
void sortLikeTwoLevelHierarchy(const cv::Mat &image, int threshold,
                               std::vector<const CameraContour *> &contours);

// The camera contours of a threshold list, found ahead of the circle passes; an entry that is
// not ready is found by its pass.
struct CameraContourSet
{
    int threshold = -1;
    bool ready = false;
    int64_t costMs = 0; // what finding them cost: part of the pass's work
    std::vector<CameraContour> contours;
};
using CameraContourSets = std::vector<CameraContourSet>;

// One threshold pass: every plausible dark circle, matched to its target and refined, is
// appended to its candidate list with its shift from the outline's centroid. Uses the camera
// contours found ahead for this threshold when they are ready.
void recogCircularPattern(const cv::Mat &image, int threshold, PointLists &candidates, PointLists &shifts,
                          const CameraContourSet *found = nullptr);

// Circle centres over every threshold of the list (or of the given list, with the contours
// found ahead for it). Other work outside the time limit may share the threads of the passes.
void findCircleCenters(const cv::Mat &image, std::array<QPointF, 25> &centers,
                       std::array<QPointF, 25> &shifts, const std::vector<int> *thresholdList = nullptr,
                       const CameraContourSets *found = nullptr, const JobList *alongside = nullptr);

} // namespace calib
