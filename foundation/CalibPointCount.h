#pragma once

// Values that the device link, the calibration engine, the controller and the calibration
// window share, kept in one place so they can never disagree.

// The 13 values of the camera-to-screen model: p0..p7, cx, cy, k1, k2, k3.
constexpr int kModelParamCount = 13;
// Room for calibration points in every table and record.
constexpr int kMaxCalibPoints = 25;

// Point counts of the automatic grid (index 0, 5 columns by 4 rows) and of the manual grid
// (index 1, 4 by 4): {20, 16} for lens codes 1 to 4, else {0, 0}. Set when a calibration
// starts, read during it; GUI thread.
extern int CalibPointCount[2];

// Refuses counts outside 0..25 (returns false, nothing changes).
bool setCalibPointCount(int autoCount, int manualCount);
// {20, 16} for lens codes 1 to 4, else {0, 0}.
void setCalibPointCountForLens(int lensCode);
