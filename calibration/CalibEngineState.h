#pragma once

#include <cstdint>

// Process-wide tables and results of the calibration engine. They live for the whole process
// and are used synchronously by the controller, one calibration at a time.
namespace calib {

constexpr int kMaxCalibPoints = 25;
constexpr int kModelParamCount = 13;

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

// Point counts of the automatic and the manual grid ({20, 16} for lens codes 1 to 4, else
// {0, 0}); the controller hands over the device link's values with setCalibPointCount.
extern int CalibPointCount[2];

extern FloatPair ac_pattern_center_org[kMaxCalibPoints];
extern FloatPair ac_pattern_center_twk[kMaxCalibPoints];
extern CalibInfo CalibInformation;
extern double ac_marker_homography[9];
extern int calib_success;
extern int ac_loop;
extern double ac_sse;

// Refuses counts outside 0..25 (returns false, nothing changes).
bool setCalibPointCount(int autoCount, int manualCount);
// Sets the counts for a lens code the way the device link does: {20, 16} for 1 to 4, else {0, 0}.
void setCalibPointCountForLens(int lensCode);

void clearCalibPointsAll();
void clearCalibPointsTweaked();

// The threshold passes of the marker and circle searches run in parallel by default; the
// merged result is the same as in the sequential order unless a time limit cuts them off.
void setParallelPasses(bool parallel);
bool parallelPasses();

} // namespace calib
