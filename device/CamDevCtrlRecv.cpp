// The receive loops, packet dispatch, live frames and the gain queue.
#include "device/CamDevCtrl.h"

#include "foundation/SkyloUtils.h"
#include "platform/Clock.h"
#include "platform/usb/UsbBackend.h"

#include <QDebug>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

// Runs one read loop per open module on the global thread pool and routes packets by their code to
// signals, the touch callback or an image buffer. Starting clears the stop flag and the request
// stamps before the loops begin; stopping sets the flag and waits for their futures. In display
// mode a loop reads the live endpoint, fills the module's frame buffer packet by packet and
// publishes the frame on its end packet, which is also when queued gain writes go out. The request
// stamps let a loop ask again for a frame that did not come.
std::atomic<bool> g_bFirstTouchLogged[2] = {{false}, {false}};

// The packet's payload from byte 8, copied for a queued signal.
QByteArray payloadCopy(const CamPacket *packet, int n)
{
    return QByteArray(reinterpret_cast<const char *>(packet->bytes + 8), n);
}

quintptr threadId()
{
    return reinterpret_cast<quintptr>(QThread::currentThreadId());
}

} // namespace

bool CamDevCtrl::loopRunning(int i) const
{
    return m_loop[i].isRunning();
}

// The loops start before the first commands go out, so a requested frame finds a reader. Creating
// them also resets the request stamps, which would wipe the stamp of send_frame_mono if that came
// first.
bool CamDevCtrl::StartRecvThread(bool bDisplay, int reverseImage)
{
    qDebug() << "CamDevCtrl::StartRecvThread(): bDisplay =" << bDisplay << "reverseImage =" << reverseImage;
    m_bRecvStopped = false;
    m_bDisplayMode = bDisplay;
    SkyloUtils::sleepMs(500);
    CreateRecvPacketThread();
    if (bDisplay) {
        for (int i = 0; i < m_nNumDevice; ++i) {
            send_set_image_reverse(reverseImage, i);
            SkyloUtils::sleepMs(200);
            send_frame_mono(i);
        }
    }
    return true;
}

// The loops are ended first, so none is still handling packets when the image transfer is closed.
// A display session sends no stop command; its loops drain the live endpoint before they end.
bool CamDevCtrl::StopRecvThread()
{
    qDebug() << "CamDevCtrl::StopRecvThread()";
    m_bRecvStopped = true;
    DeleteThread();
    // The loop that ran an image transfer is gone: nothing asks for the image's packets now.
    if (m_bAcActive.load()) {
        qDebug() << "CamDevCtrl::StopRecvThread(): the transfer of image" << acImageCode << "ends unfinished";
        endImageTransfer();
    }
    if (!m_bDisplayMode) {
        for (int i = 0; i < m_nNumDevice; ++i) {
            send_tracking(false, i);
            SkyloUtils::sleepMs(200);
        }
        SkyloUtils::sleepMs(500);
    }
    return true;
}

bool CamDevCtrl::CreateRecvPacketThread()
{
    // One reader per endpoint: a loop still running from before is ended first.
    if (loopRunning(0) || loopRunning(1))
        DeleteThread();
    // Must follow DeleteThread, which leaves the flag set: a loop started with it still true would
    // end before its first read.
    m_bStopRequest.store(false);
    QThreadPool *pool = QThreadPool::globalInstance();
    qDebug() << "CamDevCtrl::CreateRecvPacketThread:" << pool->activeThreadCount() << pool->maxThreadCount();
    for (int i = 0; i < 2; ++i) {
        m_nFrameRequestTimeMs[i].store(-1);
        if (i == 1 && m_nNumDevice <= 1)
            break;
        // A module without an open handle gets no loop.
        if (!m_pActiveHandle[i])
            continue;
        // The loop gets its mode by value: a later start changes the member while this loop runs.
        const bool display = m_bDisplayMode;
        m_loop[i] = QtConcurrent::run(pool, [this, i, display] { RecvPacketProc(i, display); });
    }
    qDebug() << "CamDevCtrl::CreateRecvPacketThread:" << pool->activeThreadCount() << pool->maxThreadCount();
    return true;
}

// The pauses stop after 15 times 100 ms, but waitForFinished behind them has no limit, and it is
// what guarantees that the loops are gone. Must not be called from a loop itself, which would then
// wait for its own end.
void CamDevCtrl::DeleteThread()
{
    m_bStopRequest.store(true);
    int pauses = 0;
    while (pauses < 15) {
        SkyloUtils::sleepMs(100);
        ++pauses;
        if (!loopRunning(0) && !loopRunning(1))
            break;
    }
    qDebug() << "CamDevCtrl::DeleteThread:" << pauses;
    // A loop ends after its current read; nothing may go on before it has.
    for (QFuture<void> &loop : m_loop)
        loop.waitForFinished();
    QThreadPool *pool = QThreadPool::globalInstance();
    qDebug() << "CamDevCtrl::DeleteThread:" << pool->activeThreadCount() << pool->maxThreadCount();
}

// Run on the calling thread in the mode of the last start.
void CamDevCtrl::recvThreadDev0()
{
    RecvPacketProc(0, m_bDisplayMode);
}

void CamDevCtrl::recvThreadDev1()
{
    RecvPacketProc(1, m_bDisplayMode);
}

// Called by the live loop after a failed read; a stamp of -1 means no frame is awaited. With a
// request stamped at 10000, a call at 11900 does nothing and one at 12000 sends again. That send
// renews the stamp, so the next one is at least 2000 ms away.
void CamDevCtrl::logFrameResend(int nDevNum)
{
    const int64_t requested = m_nFrameRequestTimeMs[nDevNum].load();
    if (requested < 0)
        return;
    const int64_t now = platform::clock().nowMs();
    qDebug() << "CamDevCtrl::RecvPacketProc()" << nDevNum << requested << requested + 2000 << now;
    if (now - requested >= 2000) {
        qDebug() << "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~Resend SendFrame:" << nDevNum;
        send_frame_mono(nDevNum);
    }
}

void CamDevCtrl::RecvPacketProc(int nDevNum, bool bDisplay)
{
    const unsigned char endpoint = bDisplay ? kEpLive : kEpIn;
    qDebug().noquote() << QString::asprintf("RecvPacketProc: nDevNum = %d, dEpAddress = 0x%02X", nDevNum,
                                            endpoint);
    qDebug() << "RecvPacketProc Start ======================>" << nDevNum << threadId();
    platform::UsbHandle *handle = m_pActiveHandle[nDevNum];
    CamPacket packet;
    while (handle && !m_bStopRequest.load()) {
        packet.clear();
        int got = 0;
        const int r = m_rUsb.interruptTransfer(handle, endpoint, packet.bytes, kCamPacketSize, &got, 1000);
        if (r < 0) {
            if (bDisplay)
                logFrameResend(nDevNum);
            continue;
        }
        dispatchPacket(&packet, got, nDevNum);
    }
    if (bDisplay && handle)
        drainLive(endpoint, nDevNum);
    qDebug() << "<============================RecvPacketProc End" << nDevNum << threadId();
}

// Reads on after the stop, so the rest of a frame under way is not left for the next reader; its
// pixels are dropped. Ends at DAT_IMGEND or at the second failed read with no DAT_IMG in between:
// fail, DAT_IMG, fail, fail ends on the fourth read.
void CamDevCtrl::drainLive(unsigned char endpoint, int nDevNum)
{
    platform::UsbHandle *handle = m_pActiveHandle[nDevNum];
    CamPacket packet;
    int timeouts = 0;
    while (timeouts < 2) {
        packet.clear();
        int got = 0;
        const int r = m_rUsb.interruptTransfer(handle, endpoint, packet.bytes, kCamPacketSize, &got, 500);
        if (r < 0) {
            qDebug() << "CamDevCtrl::RecvPacketProc() nTimeoutCount =" << timeouts << nDevNum;
            ++timeouts;
            continue;
        }
        if (packet.code() == DAT_IMG) {
            timeouts = 0;
        } else if (packet.code() == DAT_IMGEND) {
            qDebug() << "CamDevCtrl::RecvPacketProc() DAT_IMGEND:" << nDevNum;
            break;
        }
    }
}

// Runs on the thread that read the packet. The packet is the loop's own buffer, cleared for the
// next read once this returns, so whatever outlives the call has to be copied, as payloadCopy does
// for the signals.
void CamDevCtrl::dispatchPacket(const CamPacket *packet, int bytesRead, int nDevNum)
{
    if (!validDev(nDevNum))
        return;
    const int len = packet->length();
    switch (packet->code()) {
    case DAT_IMG:
    case DAT_IMGEND:
        ReceiveImgProcHID(packet, bytesRead, nDevNum);
        break;
    case RES_AC_BLACK_END:
    case RES_AC_WHITE_END:
    case RES_AC_PATTERN_END:
        emit sigACStepReport(static_cast<int>(packet->code()), nDevNum);
        emit sigACNextStep(nDevNum);
        DumpPacket(packet, nDevNum);
        break;
    case DAT_AC_IMAGE:
    case DAT_AC_IMGEND:
    case DAT_AC_IMAGE_PART:
    case DAT_AC_IMAGE_PART_END:
        ReceiveACProcHID(packet, bytesRead, nDevNum);
        break;
    case RES_MC_PATTERN_DONE:
        DumpPacket(packet, nDevNum);
        emit sigMCDone();
        break;
    case RES_MC_PATTERN_END:
        DumpPacket(packet, nDevNum);
        // The length comes off the wire as a signed number, so both ends are checked: 0 to 504
        // passes, -1 and 505 are dropped.
        if (len < 0 || len > kCamMaxPayload) {
            if (m_dropLog.drop(nDevNum, DropLog::ePatternEnd))
                qDebug() << "CamDevCtrl::dispatchPacket() RES_MC_PATTERN_END dropped, length" << len;
            break;
        }
        mcPatternEndValue = le::i32(packet->bytes + 8);
        emit sigMCNextStep(payloadCopy(packet, 4), len, nDevNum);
        break;
    case RES_DEBUG:
        if (len == 24)
            qDebug().noquote() << QString::asprintf("RES_DEBUG : %f, %f, size[%d]",
                                                    le::f64(packet->bytes + 8), le::f64(packet->bytes + 16),
                                                    le::i32(packet->bytes + 24));
        break;
    case DAT_TC_DUAL_MODE: {
        if (!g_bFirstTouchLogged[nDevNum].exchange(true))
            qDebug() << "CamDevCtrl: nDevNum =" << nDevNum << "thread id =" << threadId();
        if (len < 0 || len > kCamMaxPayload) {
            if (m_dropLog.drop(nDevNum, DropLog::eTouchPacket))
                qDebug() << "CamDevCtrl::dispatchPacket() DAT_TC_DUAL_MODE dropped, length" << len;
            break;
        }
        // Loaded once, so the pointer tested is the pointer called even if another thread changes
        // it meanwhile. The callback gets the loop's buffer itself and must copy what it wants to
        // keep.
        if (TouchPointsCallback cb = m_pTouchCallback.load())
            cb(packet->bytes + 8, len, nDevNum);
        break;
    }
    case RES_AC_READY_END:
        DumpPacket(packet, nDevNum);
        emit sigCalibReadyEnd(nDevNum);
        break;
    case DAT_MC_INPUT_POINT:
        receiveManualPoints(packet, nDevNum);
        break;
    default:
        // A packet of no known code is dropped: its trace is rate-limited like other drops.
        if (GetCommandName(static_cast<int>(packet->code())) != QLatin1String("Invalid Command") ||
            m_dropLog.drop(nDevNum, DropLog::eUnknownPacket))
            DumpPacket(packet, nDevNum);
        break;
    }
}

// The camera points of the manual marks: traced, logged for the marks in use, handed on.
void CamDevCtrl::receiveManualPoints(const CamPacket *packet, int nDevNum)
{
    DumpPacket(packet, nDevNum);
    if (packet->length() != 200)
        return;
    qDebug() << "--------";
    // 200 bytes are 25 pairs of 4-byte values, so the bound of 25 keeps the last read, at byte
    // 204, inside the payload, which ends before byte 208.
    const int n = qBound(0, qMax(CalibPointCount[0], CalibPointCount[1]), kTweakPairsMax);
    for (int i = 0; i < n; ++i)
        qDebug().noquote() << QString::asprintf("%d: %.2f, %.2f", i, le::f32(packet->bytes + 8 + 8 * i),
                                                le::f32(packet->bytes + 12 + 8 * i));
    for (int i = 0; i < 50; ++i)
        MCInputPoints[i] = le::i32(packet->bytes + 8 + 4 * i);
    emit sigMCNextStep(payloadCopy(packet, 200), 200, nDevNum);
}

// The numbers checked here come from the module and later decide where memcpy writes, so a packet
// that fails one test is dropped whole. The length must be at least 8 because index and frame size
// count as payload.
bool CamDevCtrl::validImagePacket(const CamPacket *packet, int bytesRead, const char *where,
                                  int nDevNum) const
{
    const int len = packet->length();
    const int index = le::i32(packet->bytes + 8);
    const int frameSize = le::i32(packet->bytes + 12);
    // The range of the index is settled first, as the group test below takes its remainder. Places
    // are 496 bytes apart but a group has only 11520, so the last one is short: index 23 starts at
    // 23 * 496 = 11408 and may carry 112 pixel bytes, a length of 120.
    bool ok = bytesRead >= kCamPacketSize && len >= 8 && len <= kCamMaxPayload && index >= 0 &&
              index < kCalibImagePackets && frameSize >= 0 && frameSize <= kCalibImageSize;
    // A packet may fill its own place in the group only, never the next packet's.
    if (ok)
        ok = (index % kImagePacketsPerGroup) * kImageMaxPixels + len - 8 <= kImageGroupBytes;
    if (!ok && m_dropLog.drop(nDevNum, DropLog::eImagePacket))
        qDebug() << "CamDevCtrl::" << where << "image packet dropped: read" << bytesRead << "length" << len
                 << "index" << index << "frame size" << frameSize;
    return ok;
}

// Checks nothing itself: the packet must have passed validImagePacket. Index 25 lands at 11520 +
// 496 = 12016; the highest, 1919, lands at 910080 + 11408 = 921488, so its 112 bytes end exactly
// at kCalibImageSize.
void CamDevCtrl::placeImagePacket(const CamPacket *packet, unsigned char *frame)
{
    const int index = le::i32(packet->bytes + 8);
    std::memcpy(frame + imagePacketOffset(index), packet->bytes + kImagePixelOffset,
                static_cast<size_t>(packet->length() - 8));
}

bool CamDevCtrl::PacketToImage16HID(const CamPacket *packet, unsigned char *frame, int bytesRead, int nDevNum)
{
    if (!frame || !validImagePacket(packet, bytesRead, "PacketToImage16HID()", nDevNum))
        return false;
    placeImagePacket(packet, frame);
    return true;
}

void CamDevCtrl::ReceiveImgProcHID(const CamPacket *packet, int bytesRead, int nDevNum)
{
    if (!validDev(nDevNum))
        return;
    if (packet->code() == DAT_IMG) {
        if (PacketToImage16HID(packet, m_pFrameBuffer[nDevNum], bytesRead, nDevNum))
            liveFrameSize.store(le::i32(packet->bytes + 12));
        return;
    }
    if (packet->code() != DAT_IMGEND)
        return;

    // Take the queued writes and let go of the queue before sending: a write takes the send
    // lock, which a reply wait on this module may already hold.
    QVector<IicEntry> writes;
    {
        QMutexLocker lock(&m_iicLock[nDevNum]);
        if (m_bIicPending[nDevNum])
            writes = m_iicQueue[nDevNum];
        // Clearing the flag is what retires the queue: the entries stay in it but are not sent
        // again until queueCamGain sets the flag.
        m_bIicPending[nDevNum] = false;
    }
    for (const IicEntry &e : writes) {
        send_iic_wr(e.reg, e.value, nDevNum);
        SkyloUtils::sleepMs(100);
    }
    // Cleared before the signal: its slot may ask for the next frame at once, and that request
    // must stay awaited.
    m_nFrameRequestTimeMs[nDevNum].store(-1);
    const int size = qBound(0, liveFrameSize.load(), kFrameBufferSize);
    // The signal carries a copy, since the next frame is written into the same buffer while a slot
    // may still be using this one.
    emit sigNewFrame(QByteArray(reinterpret_cast<const char *>(m_pFrameBuffer[nDevNum]), size), nDevNum);
}
