#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace calib {

constexpr int kPassTimeLimitMs = 5000;

// Jobs 0 .. count-1 of some work that may share the threads of the passes.
struct JobList
{
    int count = 0;
    std::function<void(int)> job;
};

// The threshold passes of a search and the work that may share their threads.
struct PassJobs
{
    // The passes the time limit bounds: pass(i) for i = 0 .. count-1.
    int count = 0;
    std::function<void(int)> pass;
    // Milliseconds already spent on pass i's behalf (its share of the work done ahead); may be
    // shorter than count.
    std::vector<int64_t> spentAhead;
    // Work outside the limit that the caller needs done: always run (before the passes when
    // they run one after another), also after a cut.
    JobList outside;
    // Work done ahead for a later search, whose results that search can do without: run only
    // when there are threads to spare, dropped once the limit has ended the passes.
    JobList ahead;
};

// Runs the jobs (in parallel when the engine allows it) on the clock in force. The time limit
// counts only the passes' own work, in pass order, as one thread running them one after
// another would: the passes end after the first one by which more than the limit has been
// spent, and that pass still counts. So the result does not depend on the number of threads.
// Returns the number of passes whose results count: the caller merges the results of passes
// 0 .. result-1 in index order.
int runThresholdPasses(const PassJobs &jobs);
int runThresholdPasses(int count, const std::function<void(int)> &pass);

} // namespace calib
