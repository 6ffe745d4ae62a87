#include "ThresholdPasses.h"

#include "calibration/CalibEngineState.h"
#include "platform/Clock.h"

#include <opencv2/core.hpp>

#include <QDebug>

#include <atomic>

namespace calib {

int runThresholdPasses(int count, const std::function<void(int)> &pass)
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
        cv::parallel_for_(
            cv::Range(0, count),
            [&](const cv::Range &range) {
                for (int i = range.start; i < range.end; ++i)
                    runOne(i);
            },
            count);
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
