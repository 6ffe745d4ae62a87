#pragma once

#include <functional>

namespace calib {

constexpr int kPassTimeLimitMs = 5000;

// Work that does not depend on the passes and may share their threads: the jobs are handed
// out before the passes, so the longest ones start first.
struct SideJobs
{
    int count = 0;
    std::function<void(int)> job;
};

// Runs pass(i) for i = 0 .. count-1 (in parallel when the engine allows it) on the clock in
// force. As in the sequential order, the passes end after the first one that finishes past
// the time limit; that pass still counts. Returns the number of passes whose results count:
// the caller merges the results of passes 0 .. result-1 in index order.
// Side jobs run only in parallel and are dropped once the time limit has ended the passes, so
// whoever uses their results must be able to do without them.
int runThresholdPasses(int count, const std::function<void(int)> &pass, const SideJobs *side = nullptr);

} // namespace calib
