#pragma once

#include <functional>

namespace calib {

constexpr int kPassTimeLimitMs = 5000;

// Runs pass(i) for i = 0 .. count-1 (in parallel when the engine allows it) on the clock in
// force. As in the sequential order, the passes end after the first one that finishes past
// the time limit; that pass still counts. Returns the number of passes whose results count:
// the caller merges the results of passes 0 .. result-1 in index order.
int runThresholdPasses(int count, const std::function<void(int)> &pass);

} // namespace calib
