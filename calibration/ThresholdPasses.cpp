#include "ThresholdPasses.h"

#include "calibration/CalibEngineState.h"
#include "platform/Clock.h"

#include <opencv2/core.hpp>

#include <QDebug>

#include <algorithm>
#include <atomic>

namespace calib {

int runThresholdPasses(int count, const std::function<void(int)> &pass, const SideJobs *side)
{
    platform::ElapsedTimer timer;
    timer.start();
    if (count <= 0)
        return 0;
    std::atomic<int> firstLate{count};
    std::atomic<long long> lateElapsed{0};

    auto runOne = [&](int i) {
        if (i > firstLate.load())
            return; // an earlier pass already ended the run
        pass(i);
        const long long elapsed = timer.elapsedMs();
        if (elapsed > kPassTimeLimitMs) {
            int seen = firstLate.load();
            while (i < seen && !firstLate.compare_exchange_weak(seen, i)) {
            }
            if (firstLate.load() == i)
                lateElapsed = elapsed;
        }
    };

    if (parallelPasses()) {
        // Every worker takes the next job in order: side jobs first, then the passes by index.
        // Handing jobs out one by one keeps the threads busy when a few passes take far longer
        // than the rest (a noisy background splits into many contours near its grey level).
        const int sideCount = (side && side->job) ? std::max(0, side->count) : 0;
        const int total = sideCount + count;
        const int workers = std::max(1, std::min(total, cv::getNumThreads()));
        std::atomic<int> next{0};
        cv::parallel_for_(
            cv::Range(0, workers),
            [&](const cv::Range &range) {
                for (int w = range.start; w < range.end; ++w) {
                    for (int job = next++; job < total; job = next++) {
                        if (job >= sideCount)
                            runOne(job - sideCount);
                        else if (firstLate.load() == count)
                            side->job(job);
                    }
                }
            },
            workers);
    } else {
        for (int i = 0; i < count && i <= firstLate.load(); ++i)
            runOne(i);
    }

    if (firstLate.load() < count) {
        qDebug("timeout: %d", static_cast<int>(lateElapsed.load()));
        return firstLate.load() + 1;
    }
    return count;
}

} // namespace calib
