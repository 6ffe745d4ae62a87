#pragma once

#include "foundation/CalibPointCount.h"

#include <cstdint>

// Process-wide tables and results of the calibration engine. They live for the whole process
// and are used synchronously by the controller, one calibration at a time.
namespace calib {

using ::kMaxCalibPoints;
using ::kModelParamCount;

// p0..p7 of the projective map, cx, cy, k1, k2, k3 of the radial correction.
using CalibModelParams = double[kModelParamCount];

struct FloatPair
{
    float x;
    float y;
};

struct DoublePair
{
    double x;
    double y;
};

// Screen targets and settings of one calibration run.
struct CalibInfo
{
    DoublePair ac_window_points[kMaxCalibPoints];
    int16_t ac_window_width;
    int16_t ac_window_height;
    uint8_t lens;
    int acParameter;
    int ac_tweak_num;
    FloatPair ac_tweak[kMaxCalibPoints];
};

// The point counts are shared with the device link (foundation/CalibPointCount.h).
using ::CalibPointCount;

extern FloatPair ac_pattern_center_org[kMaxCalibPoints];
extern FloatPair ac_pattern_center_twk[kMaxCalibPoints];
extern CalibInfo CalibInformation;
extern double ac_marker_homography[9];
extern int calib_success;
extern int ac_loop;
extern double ac_sse;

using ::setCalibPointCount;
using ::setCalibPointCountForLens;

void clearCalibPointsAll();
void clearCalibPointsTweaked();

// The threshold passes of the marker and circle searches run in parallel by default; the
// merged result is the same as in the sequential order unless a time limit cuts them off.
void setParallelPasses(bool parallel);
bool parallelPasses();

} // namespace calib
