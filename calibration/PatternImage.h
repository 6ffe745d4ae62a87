#pragma once

#include <QList>
#include <QPointF>

#include <opencv2/core.hpp>

#include <vector>

namespace calib {

constexpr int kImageWidth = 1280;
constexpr int kImageHeight = 720;

// True for an 8-bit one-channel image of at least 1280 x 720 pixels; the engine works on its
// top-left 1280 x 720 pixels and refuses anything smaller.
bool isCameraImage(const cv::Mat &image);

// Forms the pattern image from the black, white and pattern frames: the marks dark on a light
// background, independent of the screen's brightness; 255 where the projector adds no light.
bool AC_MakePatternImage(const cv::Mat &black, const cv::Mat &white, const cv::Mat &pattern, cv::Mat &out);
// Per-pixel steps of the pattern image; false (out untouched) unless both inputs are camera images.
bool subtractImage(const cv::Mat &a, const cv::Mat &b, cv::Mat &out);
bool normalizeImage(const cv::Mat &num, const cv::Mat &den, cv::Mat &out);
bool setPixel(cv::Mat &image, int row, int column, unsigned char value);

// Centroid of the contour as a polygon; false (and no result) for a polygon of zero area.
bool getContourCenter(const std::vector<cv::Point> &contour, double &x, double &y);

// Mean of the points without the outliers beyond three standard deviations.
QPointF robustMeanPoint(const QList<QPointF> &points);

// Binarisation thresholds worth trying for this image.
void makeThresholdList(const cv::Mat &image, std::vector<int> &list);

} // namespace calib
