#pragma once

namespace calib {

// Predefined offsets in camera pixels added to the found centres, by lens code, firmware
// revision and pen type (0 normal, 1 plus pen); null for pen types without a table.
const float (*tweakTable(int lens, int acParameter, int penType))[2];

} // namespace calib
