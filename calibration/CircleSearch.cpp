#include "CircleSearch.h"

#include "calibration/CalibEngineState.h"
#include "calibration/MarkerHomography.h"
#include "calibration/PatternGrid.h"
#include "calibration/PatternImage.h"
#include "calibration/ThresholdPasses.h"
#include "foundation/SkyloUtils.h"

#include <opencv2/imgproc.hpp>

#include <QDebug>

#include <vector>

namespace calib {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kMatchHalfSize = 50.0;

int diameterForWindow(int width, int height)
{
    int large = 0, small = 0;
    SkyloUtils::getMarkerSize(width, height, large, small);
    return 2 * large + 1;
}
} // namespace

CircleLimits circleLimitsForWindow(int width, int height)
{
    const double rho = diameterForWindow(width, height) * 0.5;
    return {2 * rho * 0.95, 2 * rho * 1.15, kPi * rho * rho * 0.9, kPi * rho * rho * 1.1};
}

std::vector<CameraContour> findCameraContours(const cv::Mat &image, int threshold)
{
    std::vector<CameraContour> result;
    if (!isCameraImage(image))
        return result;
    cv::Mat binary;
    cv::threshold(image(cv::Rect(0, 0, kImageWidth, kImageHeight)), binary, threshold, 255,
                  cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(binary, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
    for (auto &contour : contours) {
        const cv::Rect box = cv::boundingRect(contour);
        if (box.width < 24 || box.width > 160 || box.height < 24 || box.height > 160)
            continue;
        const double area = cv::contourArea(contour);
        if (area < 200 || area > 20000)
            continue;
        CameraContour c;
        if (!getContourCenter(contour, c.cx, c.cy))
            continue;
        c.points = std::move(contour);
        result.push_back(std::move(c));
    }
    return result;
}

void recogCircularPattern(const cv::Mat &image, int threshold, PointLists &candidates, PointLists &shifts,
                          const CameraContourSet *found)
{
    qDebug() << "recogCircularPattern: thr =" << threshold;
    if (!isCameraImage(image))
        return;
    const int width = CalibInformation.ac_window_width;
    const int height = CalibInformation.ac_window_height;
    qDebug() << "diameterNormal =" << diameterForWindow(width, height);
    // The limits follow the window of this run, so a later run on another display still fits.
    const CircleLimits limits = circleLimitsForWindow(width, height);

    const bool useFound = found && found->ready && found->threshold == threshold;
    std::vector<CameraContour> own;
    if (!useFound)
        own = findCameraContours(image, threshold);
    const std::vector<CameraContour> &contours = useFound ? found->contours : own;

    const int count = std::min(CalibPointCount[0], kMaxCalibPoints);
    for (const CameraContour &contour : contours) {
        const double cx = contour.cx, cy = contour.cy;
        double sx, sy;
        cameraToScreenByMarkers(cx, cy, sx, sy);

        const std::vector<cv::Point> outline = outlineOnScreen(contour.points);
        if (outline.empty())
            continue;
        const cv::Rect sbox = cv::boundingRect(outline);
        const double sarea = cv::contourArea(outline);
        if (sbox.width < limits.minSide || sbox.width > limits.maxSide || sbox.height < limits.minSide ||
            sbox.height > limits.maxSide || sarea < limits.minArea || sarea > limits.maxArea)
            continue;

        int j = -1;
        for (int k = 0; k < count; ++k) {
            if (isMarkerIndex(k))
                continue;
            const DoublePair &t = CalibInformation.ac_window_points[k];
            if (t.x - kMatchHalfSize < sx && sx < t.x + kMatchHalfSize && t.y - kMatchHalfSize < sy &&
                sy < t.y + kMatchHalfSize) {
                j = k;
                break;
            }
        }
        if (j < 0)
            continue;
        double scx, scy;
        if (!getContourCenter(outline, scx, scy))
            continue;
        double tu, tv, d;
        searchNearestCameraPoint(scx, scy, cx, cy, tu, tv, d);
        if (tu < 0 || tv < 0)
            continue; // a failed refinement is no measurement of this circle
        candidates[j].append(QPointF(tu, tv));
        shifts[j].append(QPointF(tu - cx, tv - cy));
    }
}

void findCircleCenters(const cv::Mat &image, std::array<QPointF, 25> &centers,
                       std::array<QPointF, 25> &shifts, const std::vector<int> *thresholdList,
                       const CameraContourSets *found)
{
    std::vector<int> ownList;
    if (!thresholdList)
        makeThresholdList(image, ownList);
    const std::vector<int> &thresholds = thresholdList ? *thresholdList : ownList;
    std::vector<PointLists> passCandidates(thresholds.size()), passShifts(thresholds.size());
    const int done = runThresholdPasses(static_cast<int>(thresholds.size()), [&](int i) {
        const CameraContourSet *set = found && size_t(i) < found->size() ? &(*found)[size_t(i)] : nullptr;
        recogCircularPattern(image, thresholds[i], passCandidates[i], passShifts[i], set);
    });
    PointLists candidates, shiftLists;
    for (int i = 0; i < done; ++i) {
        for (int k = 0; k < kMaxCalibPoints; ++k) {
            candidates[k].append(passCandidates[i][k]);
            shiftLists[k].append(passShifts[i][k]);
        }
    }
    const int count = std::min(CalibPointCount[0], kMaxCalibPoints);
    for (int k = 0; k < count; ++k) {
        centers[k] = QPointF(0, 0);
        if (candidates[k].isEmpty())
            continue;
        centers[k] = robustMeanPoint(candidates[k]);
        qDebug() << "ID:" << k << "Center:" << centers[k];
        shifts[k] = robustMeanPoint(shiftLists[k]);
    }
}

} // namespace calib
