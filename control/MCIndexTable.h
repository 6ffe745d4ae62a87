#pragma once

// The order of the 16 manual points: engine point k takes the module's camera point numbered
// by entry k of the table for the calibration's (ceiling, rear) pair, and the calibration
// window's mark numbered by entry k of the table for (0, 0). Null when the manual grid is not
// 16 points or a flag is neither 0 nor 1.
const int *getMCIndexTable(int ceiling, int rear);
