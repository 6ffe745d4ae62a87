/*
 * Turns a pattern image into the camera centres of the pattern points, plus a second set shifted
 * by per-point offsets. setCalibInformation has to come first, because the search reads the lens
 * code and the offsets from the shared CalibInformation. AC_FindPatternCenter then installs a
 * fresh homography and lens model as current and calls findPatternCenters. That finds the markers,
 * fits the homography to them, runs the circle search together with the marker refinement, and
 * merges both kinds of centre by point index.
 */
#include "PatternCenters.h"

#include "calibration/CalibEngineState.h"
#include "calibration/CalibFit.h"
#include "calibration/CircleSearch.h"
#include "calibration/MarkerDetection.h"
#include "calibration/MarkerHomography.h"
#include "calibration/PatternGrid.h"
#include "calibration/PatternImage.h"
#include "calibration/TweakTables.h"
#include "calibration/WideCalibration.h"
#include "platform/Clock.h"

#include <QDebug>

#include <cstring>
#include <memory>
#include <vector>

namespace calib {

// The count is checked before anything is stored, so a refused call leaves CalibInformation as it
// was. A count of 0 is accepted even with null points: the stored window points then stay, while
// size, lens and offsets are still replaced.
bool setCalibInformation(const float *points, int count, int acCeiling, int acRear, int width, int height,
                         int lens, int acParameter, int penType)
{
    qDebug() << "setCalibInformation";
    if (count < 0 || count > kMaxCalibPoints || (count > 0 && !points)) {
        qDebug() << "setCalibInformation: point count refused:" << count;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        CalibInformation.ac_window_points[i] = {points[2 * i], points[2 * i + 1]};
        qDebug("%02d: %f %f", i, points[2 * i], points[2 * i + 1]);
    }
    CalibInformation.ac_window_width = static_cast<int16_t>(width);
    CalibInformation.ac_window_height = static_cast<int16_t>(height);
    qDebug("ac_window_width = %d, ac_window_height = %d", CalibInformation.ac_window_width,
           CalibInformation.ac_window_height);
    CalibInformation.lens = static_cast<uint8_t>(lens);
    qDebug("acCeiling = %d, acRear = %d, lens = %d", acCeiling & 0xff, acRear & 0xff, lens & 0xff);
    CalibInformation.acParameter = acParameter;

    // Clearing first gives a zero offset to each entry the table does not fill. For a pen type
    // other than 0 or 1 there is no table, so all offsets stay zero although ac_tweak_num is still
    // set to the point count.
    CalibInformation.ac_tweak_num = 0;
    std::memset(CalibInformation.ac_tweak, 0, sizeof(CalibInformation.ac_tweak));
    qDebug() << "use predefined values";
    if (CalibInformation.lens == 3)
        qDebug() << "PenType :" << penType;
    CalibInformation.ac_tweak_num = CalibPointCount[0];
    const float(*table)[2] = tweakTable(CalibInformation.lens, acParameter, penType);
    if (table) {
        // The tables have exactly 20 rows, hence the second bound.
        for (int k = 0; k < std::min(CalibPointCount[0], 20); ++k)
            CalibInformation.ac_tweak[k] = {table[k][0], table[k][1]};
    }
    for (int i = 0; i < CalibInformation.ac_tweak_num; ++i)
        qDebug("[%2d] %f %f", i, CalibInformation.ac_tweak[i].x, CalibInformation.ac_tweak[i].y);
    return true;
}

// Works on whatever Calibration and lens model are current, so the caller must have installed
// both. When it returns false, org and twk have not been written.
bool findPatternCenters(const cv::Mat &image, FloatPair *org, FloatPair *twk, double *homography)
{
    std::array<QPointF, 25> found{}, refined{}, circles{}, shifts{};
    MarkerLists lists;
    // Both searches binarise at the same thresholds. Finding the camera contours needs no
    // homography, so it is done ahead on threads the marker passes leave free; the circle
    // passes are charged with what it cost.
    std::vector<int> thresholds;
    makeThresholdList(image, thresholds);
    // Sized once up front: each job writes only its own element, so the jobs need no lock as long
    // as the vector is never resized while they run.
    CameraContourSets contours(thresholds.size());
    const JobList findContoursAhead{static_cast<int>(thresholds.size()), [&](int i) {
                                        platform::ElapsedTimer timer;
                                        timer.start();
                                        CameraContourSet &set = contours[size_t(i)];
                                        set.threshold = thresholds[size_t(i)];
                                        set.contours = findCameraContours(image, set.threshold);
                                        set.costMs = timer.elapsedMs();
                                        // Set last, once the contours and their cost are in place.
                                        set.ready = true;
                                    }};
    findMarkerCenters(image, found, lists, &thresholds, &findContoursAhead);
    if (!calcProjection(image, found, homography))
        return false;
    // The marker refinement shares the threads of the circle passes.
    MarkerRefinement refinement(lists);
    // The job refers to the local refinement object, which must outlive the circle search that
    // runs it. The results are collected only after that search has returned.
    const JobList refineMarkers{refinement.count(), [&](int i) { refinement.refine(i); }};
    findCircleCenters(image, circles, shifts, &thresholds, &contours, &refineMarkers);
    refinement.collect(refined);

    const int count = std::min(CalibPointCount[0], kMaxCalibPoints);
    std::array<QPointF, 25> centre{};
    // For example, point 7 (row 1, column 2) takes the refined marker centre and point 5 (row 1,
    // column 0) the circle centre.
    for (int k = 0; k < count; ++k)
        centre[k] = isMarkerIndex(k) ? refined[k] : circles[k];

    qDebug() << "TweakX:";
    for (int k = 0; k < count; ++k)
        qDebug("%3.1f, // %2d", isMarkerIndex(k) ? refined[k].x() - found[k].x() : shifts[k].x(), k);
    qDebug() << "TweakY:";
    for (int k = 0; k < count; ++k)
        qDebug("%3.1f, // %2d", isMarkerIndex(k) ? refined[k].y() - found[k].y() : shifts[k].y(), k);

    for (int k = 0; k < count; ++k) {
        org[k] = {static_cast<float>(centre[k].x()), static_cast<float>(centre[k].y())};
        // A centre with either coordinate at 3 or below gets no offset. A point left at (0, 0)
        // therefore stays exactly (0, 0) in twk too, instead of turning into a small non-zero
        // position such as (-2.84, -0.62).
        if (centre[k].x() > 3.0 && centre[k].y() > 3.0) {
            twk[k] = {static_cast<float>(centre[k].x() + CalibInformation.ac_tweak[k].x),
                      static_cast<float>(centre[k].y() + CalibInformation.ac_tweak[k].y)};
        } else {
            twk[k] = org[k];
        }
    }
    return true;
}

// The global centres are zeroed first and filled from local copies at the end, so after a refused
// image or a failed search they read (0, 0). The homography is handed over directly and is not
// cleared here.
void AC_FindPatternCenter(const cv::Mat &image)
{
    FloatPair found[kMaxCalibPoints] = {};
    FloatPair tweaked[kMaxCalibPoints] = {};
    const int count = std::min(CalibPointCount[0], kMaxCalibPoints);
    for (int k = 0; k < count; ++k) {
        ac_pattern_center_org[k] = {0, 0};
        ac_pattern_center_twk[k] = {0, 0};
    }
    {
        auto cal = std::make_unique<Calibration>();
        auto model = std::make_unique<WideCalibration>();
        double p[kModelParamCount] = {};
        setLensStartParameters(CalibInformation.lens, p);
        model->setParameters(p);
        // The guards are declared after the objects they point to, so they are destroyed first:
        // the previous homography and model are current again before these two are freed.
        CurrentCalibration currentCal(cal.get());
        CurrentWideCalibration currentModel(model.get());
        if (isCameraImage(image))
            findPatternCenters(image, found, tweaked, ac_marker_homography);
        else
            qDebug() << "AC_FindPatternCenter: image smaller than 1280 x 720 refused";
    }
    for (int k = 0; k < count; ++k) {
        ac_pattern_center_org[k] = found[k];
        ac_pattern_center_twk[k] = tweaked[k];
    }
    qDebug() << "AC_FindPatternCenter - End";
}

} // namespace calib
