#pragma once

#include <QMutex>

#include <cstdint>

// Keeps a faulty module from flooding the log with one line per dropped packet, or per resend
// asked of it: per module and kind, the first kBurst are logged in full; after that at most one
// line per kSummaryMs tells how many more there were. They come from receive threads and the
// GUI thread.
class DropLog
{
public:
    enum Kind
    {
        eImagePacket,
        eTouchPacket,
        ePatternEnd,
        eImageUnawaited,
        eResendOutsideRun,
        eUnknownPacket,
        eImageResend, // resend requests of one image (restarted with each image)
        kKindCount
    };
    static constexpr int kBurst = 5;
    static constexpr int64_t kSummaryMs = 1000;

    // Counts one drop; true when it is to be logged in full. A due count line is logged here.
    bool drop(int nDevNum, Kind kind);
    int64_t total(int nDevNum, Kind kind) const;
    // Counts that kind afresh, the first kBurst in full again.
    void restart(int nDevNum, Kind kind);

private:
    struct Counter
    {
        int64_t total = 0;
        int64_t unlogged = 0;
        int64_t lastSummaryMs = -1;
    };

    static void logCount(int nDevNum, Kind kind, const Counter &c);

    mutable QMutex m_mutex;
    Counter m_counter[2][kKindCount];
};
