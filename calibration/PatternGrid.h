#pragma once

#include <cstdint>

// The automatic pattern: 5 columns by 4 rows, point k = row * 5 + column. The inner
// 3 x 3 points carry AprilTag 16h5 markers (marker id = point index), the others circles.
namespace calib {

bool isMarkerIndex(int k);
bool isSideIndex(int k);

// The 6 x 6 cell map (row-major, 1 = black) of the marker at this index, or null.
const uint8_t *getMarkerBitmap(int index);

} // namespace calib
