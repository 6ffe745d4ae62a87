#pragma once

#include "calibration/CalibEngineState.h"

#include <opencv2/core.hpp>

namespace calib {

// Writes cx, cy, k1, k2, k3 (p[8]..p[12]) for the lens code; uses acParameter of
// CalibInformation for lens code 3. p[0]..p[7] are left alone.
void setLensStartParameters(uint8_t lens, double *p);

// Copies the valid points (x > 3 and y > 3) with their targets, in index order.
// sideCount counts the valid side points of the automatic grid.
int collectCalibPoints(const FloatPair *points, int count, const DoublePair *targets, DoublePair *camOut,
                       DoublePair *targetOut, int &sideCount);

// Multi-start fit: 6 start modes (automatic) or 2 (manual). False when no mode reached a
// finite error; the parameters are then left as they were.
bool calcCalibParameter(bool automatic, int n, const DoublePair *cam, const DoublePair *target, double *tp,
                        int &loop, double &sse);

// The automatic and the manual fit over ac_pattern_center_twk; results in calib_success,
// ac_loop, ac_sse and tp.
void AC_CallCalcCalibParameter(const cv::Mat &patternImage, double *tp);
void MC_CallCalcCalibParameter(double *tp);

// The lowest camera row that still sees the top 30 % of the window, or -1.
int calcYThreshold(const double *tp, int width, int height);

} // namespace calib
