#pragma once

#include "calibration/CalibEngineState.h"

#include <opencv2/core.hpp>

namespace calib {

// Stores the run's screen targets (count pairs of floats), window size, lens code, firmware
// revision and the tweak offsets for the pen type. Refuses a count outside 0..25.
bool setCalibInformation(const float *points, int count, int acCeiling, int acRear, int width, int height,
                         int lens, int acParameter, int penType);

// Finds the 20 pattern centres; false when fewer than 4 markers give a homography.
bool findPatternCenters(const cv::Mat &image, FloatPair *org, FloatPair *twk, double *homography);

// The automatic search: results in ac_pattern_center_org, ac_pattern_center_twk and, when the
// markers allow it, ac_marker_homography.
void AC_FindPatternCenter(const cv::Mat &image);

} // namespace calib
