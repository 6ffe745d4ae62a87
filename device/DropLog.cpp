#include "device/DropLog.h"

#include "platform/Clock.h"

#include <QDebug>

namespace {

struct KindText
{
    const char *present; // "module 0 drops more ..."
    const char *past;    // "module 0 dropped 12 more ..."
    const char *what;
};

KindText kindText(DropLog::Kind kind)
{
    switch (kind) {
    case DropLog::eImagePacket:
        return {"drops", "dropped", "image packets"};
    case DropLog::eTouchPacket:
        return {"drops", "dropped", "DAT_TC_DUAL_MODE packets"};
    case DropLog::ePatternEnd:
        return {"drops", "dropped", "RES_MC_PATTERN_END packets"};
    case DropLog::eImageUnawaited:
        return {"drops", "dropped", "calibration image packets without an awaited image"};
    case DropLog::eResendOutsideRun:
        return {"drops", "dropped", "resent packets outside the run"};
    case DropLog::eUnknownPacket:
        return {"drops", "dropped", "packets of unknown codes"};
    case DropLog::eImageResend:
        return {"is asked for", "was asked for", "resends of missing image packets"};
    default:
        return {"drops", "dropped", "packets"};
    }
}

} // namespace

bool DropLog::drop(int nDevNum, Kind kind)
{
    if (nDevNum < 0 || nDevNum > 1 || kind < 0 || kind >= kKindCount)
        return true;
    QMutexLocker lock(&m_mutex);
    Counter &c = m_counter[nDevNum][kind];
    ++c.total;
    if (c.total <= kBurst)
        return true;
    ++c.unlogged;
    const int64_t now = platform::clock().nowMs();
    if (c.lastSummaryMs < 0) {
        // The first drop past the burst starts the period; its line says that counting begins.
        c.lastSummaryMs = now;
        const KindText t = kindText(kind);
        qDebug().noquote() << QString::asprintf("CamDevCtrl: module %d %s more %s; from now on counted",
                                                nDevNum, t.present, t.what);
        return false;
    }
    if (now - c.lastSummaryMs >= kSummaryMs) {
        logCount(nDevNum, kind, c);
        c.lastSummaryMs = now;
        c.unlogged = 0;
    }
    return false;
}

void DropLog::logCount(int nDevNum, Kind kind, const Counter &c)
{
    const KindText t = kindText(kind);
    qDebug().noquote() << QString::asprintf("CamDevCtrl: module %d %s %lld more %s (%lld in all)", nDevNum,
                                            t.past, static_cast<long long>(c.unlogged), t.what,
                                            static_cast<long long>(c.total));
}

int64_t DropLog::total(int nDevNum, Kind kind) const
{
    if (nDevNum < 0 || nDevNum > 1 || kind < 0 || kind >= kKindCount)
        return 0;
    QMutexLocker lock(&m_mutex);
    return m_counter[nDevNum][kind].total;
}

void DropLog::restart(int nDevNum, Kind kind)
{
    if (nDevNum < 0 || nDevNum > 1 || kind < 0 || kind >= kKindCount)
        return;
    QMutexLocker lock(&m_mutex);
    Counter &c = m_counter[nDevNum][kind];
    if (c.unlogged > 0)
        logCount(nDevNum, kind, c); // the count so far is not lost
    c = Counter();
}
