/*
 * Counts dropped packets per module and kind, and decides whether the caller logs a drop in full
 * or a summary replaces it. One mutex guards all counters, so drops from different threads are
 * counted one after another. Summaries are produced only inside drop, not by a timer.
 */
#include "device/DropLog.h"

#include "platform/Clock.h"

#include <QDebug>

namespace {

const char *kindName(DropLog::Kind kind)
{
    switch (kind) {
    case DropLog::eImagePacket:
        return "image packets";
    case DropLog::eTouchPacket:
        return "DAT_TC_DUAL_MODE packets";
    case DropLog::ePatternEnd:
        return "RES_MC_PATTERN_END packets";
    case DropLog::eImageUnawaited:
        return "calibration image packets without an awaited image";
    case DropLog::eResendOutsideRun:
        return "resent packets outside the run";
    case DropLog::eUnknownPacket:
        return "packets of unknown codes";
    default:
        return "packets";
    }
}

} // namespace

bool DropLog::drop(int nDevNum, Kind kind)
{
    // An index outside the table is not counted, but true still lets the caller log it.
    if (nDevNum < 0 || nDevNum > 1 || kind < 0 || kind >= kKindCount)
        return true;
    QMutexLocker lock(&m_mutex);
    Counter &c = m_counter[nDevNum][kind];
    ++c.total;
    if (c.total <= kBurst)
        return true;
    // The sixth drop starts the period and stays in unlogged, so the first summary includes it.
    ++c.unlogged;
    const int64_t now = platform::clock().nowMs();
    if (c.lastSummaryMs < 0) {
        // The first drop past the burst starts the period; its line says that counting begins.
        c.lastSummaryMs = now;
        qDebug().noquote() << QString::asprintf("CamDevCtrl: module %d drops more %s; from now on counted",
                                                nDevNum, kindName(kind));
        return false;
    }
    // After the last drop of a series, a remaining count stays unlogged until another drop
    // arrives.
    if (now - c.lastSummaryMs >= kSummaryMs) {
        qDebug().noquote() << QString::asprintf("CamDevCtrl: module %d dropped %lld more %s (%lld in all)",
                                                nDevNum, static_cast<long long>(c.unlogged), kindName(kind),
                                                static_cast<long long>(c.total));
        c.lastSummaryMs = now;
        c.unlogged = 0;
    }
    return false;
}

int64_t DropLog::total(int nDevNum, Kind kind) const
{
    if (nDevNum < 0 || nDevNum > 1 || kind < 0 || kind >= kKindCount)
        return 0;
    QMutexLocker lock(&m_mutex);
    return m_counter[nDevNum][kind].total;
}
