#include "ThresholdPasses.h"

#include "calibration/CalibEngineState.h"
#include "platform/Clock.h"

#include <opencv2/core.hpp>

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <memory>

namespace calib {

namespace {

// What each pass has cost so far, shared by the workers. A pass not yet done has cost at least
// what was spent ahead on its behalf.
class PassLedger
{
public:
    PassLedger(int count, const std::vector<int64_t> &spentAhead)
        : m_count(count), m_costs(new std::atomic<int64_t>[size_t(count)])
    {
        for (int i = 0; i < count; ++i)
            m_costs[size_t(i)] = size_t(i) < spentAhead.size() ? spentAhead[size_t(i)] : 0;
    }

    void record(int i, int64_t ms)
    {
        m_costs[size_t(i)] += ms;
        // The passes up to i have cost at least this much, whatever the others still spend.
        int64_t spent = 0;
        for (int j = 0; j <= i; ++j)
            spent += m_costs[size_t(j)];
        if (spent > kPassTimeLimitMs) {
            int seen = m_lastNeeded.load();
            while (i < seen && !m_lastNeeded.compare_exchange_weak(seen, i)) {
            }
        }
    }

    // Pass i is not needed once the passes before it have cost more than the limit: the cut
    // lies before i.
    bool needed(int i) const { return i <= m_lastNeeded.load(); }
    bool cut() const { return m_lastNeeded.load() < m_count; }

    // The number of passes that count: up to the first by which the limit is passed.
    int counted(int64_t &spent) const
    {
        spent = 0;
        for (int i = 0; i < m_count; ++i) {
            spent += m_costs[size_t(i)];
            if (spent > kPassTimeLimitMs)
                return i + 1;
        }
        return m_count;
    }

private:
    const int m_count;
    std::unique_ptr<std::atomic<int64_t>[]> m_costs;
    std::atomic<int> m_lastNeeded{m_count};
};

} // namespace

int runThresholdPasses(const PassJobs &jobs)
{
    const int count = std::max(0, jobs.count);
    PassLedger ledger(count, jobs.spentAhead);
    auto runPass = [&](int i) {
        if (!ledger.needed(i))
            return;
        platform::ElapsedTimer timer;
        timer.start();
        jobs.pass(i);
        ledger.record(i, timer.elapsedMs());
    };
    const int outsideCount = jobs.outside.job ? std::max(0, jobs.outside.count) : 0;
    const int threads = parallelPasses() ? cv::getNumThreads() : 1;
    // On one thread work done ahead only delays the passes.
    const int aheadCount = (jobs.ahead.job && threads > 1) ? std::max(0, jobs.ahead.count) : 0;

    if (threads > 1) {
        // Every worker takes the next job in order: the work outside the limit, then the passes
        // by index, each followed by the work ahead of the same index. Handing jobs out one by
        // one keeps the threads busy when a few jobs take far longer than the rest (a noisy
        // background splits into many contours near its grey level).
        const int total = outsideCount + count + aheadCount;
        const int workers = std::max(1, std::min(total, threads));
        std::atomic<int> next{0};
        cv::parallel_for_(
            cv::Range(0, workers),
            [&](const cv::Range &range) {
                for (int w = range.start; w < range.end; ++w) {
                    for (int job = next++; job < total; job = next++) {
                        if (job < outsideCount) {
                            jobs.outside.job(job);
                            continue;
                        }
                        const int k = job - outsideCount;
                        const int paired = std::min(count, aheadCount);
                        if (k < 2 * paired) {
                            if (k % 2 == 0)
                                runPass(k / 2);
                            else if (!ledger.cut())
                                jobs.ahead.job(k / 2);
                        } else if (count > aheadCount)
                            runPass(k - paired);
                        else if (!ledger.cut())
                            jobs.ahead.job(k - paired);
                    }
                }
            },
            workers);
    } else {
        for (int i = 0; i < outsideCount; ++i)
            jobs.outside.job(i);
        for (int i = 0; i < count && ledger.needed(i); ++i)
            runPass(i);
    }

    int64_t spent = 0;
    const int counted = ledger.counted(spent);
    if (counted < count)
        qDebug("timeout: %d", static_cast<int>(spent));
    return counted;
}

int runThresholdPasses(int count, const std::function<void(int)> &pass)
{
    PassJobs jobs;
    jobs.count = count;
    jobs.pass = pass;
    return runThresholdPasses(jobs);
}

} // namespace calib
