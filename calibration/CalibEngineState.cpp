/*
 * Defines the calibration engine's shared tables and results, the functions that reset them, and
 * an atomic switch for parallel passes. Neither reset touches CalibInformation.
 */
#include "CalibEngineState.h"

#include <atomic>
#include <cstring>

namespace calib {

FloatPair ac_pattern_center_org[kMaxCalibPoints] = {};
FloatPair ac_pattern_center_twk[kMaxCalibPoints] = {};
CalibInfo CalibInformation = {};
double ac_marker_homography[9] = {};
int calib_success = 0;
int ac_loop = 0;
double ac_sse = 0.0;

namespace {
std::atomic<bool> s_bParallelPasses{true};
}

void clearCalibPointsTweaked()
{
    std::memset(ac_pattern_center_twk, 0, sizeof(ac_pattern_center_twk));
    ac_loop = 0;
    ac_sse = 0.0;
    calib_success = 0;
}

void clearCalibPointsAll()
{
    std::memset(ac_pattern_center_org, 0, sizeof(ac_pattern_center_org));
    // Tweaked points and fit results go with the originals; clearCalibPointsTweaked alone keeps
    // the originals for another fit.
    clearCalibPointsTweaked();
}

void setParallelPasses(bool parallel)
{
    s_bParallelPasses = parallel;
}

bool parallelPasses()
{
    return s_bParallelPasses;
}

} // namespace calib
