/*
 * Plays the camera's side of the packet protocol for tests. A host packet enters through write(),
 * which logs it and lets handle() change the state and queue answers; takeIn() hands those packets
 * out per endpoint, waiting for one if asked. The setters preload images, records, touches and
 * faults that the answers are built from. One mutex guards this state: public methods take it,
 * while queue(), report(), finishMark(), handle() and the send helpers working on it expect it
 * held, as it cannot be locked twice. Packets are queued under the lock and waiting readers are
 * woken after it is released.
 */
#include "CamSimModule.h"

#include "device/CamPacket.h"
#include "platform/Clock.h"

#include <chrono>
#include <cstring>

namespace camsim {
namespace {

// What a module without an image of that code sends; made once, not for every packet.
const QByteArray &blankImage()
{
    static const QByteArray blank(kCalibImageSize, 0);
    return blank;
}

// Gives each pixel a value that depends on its place and the image code, so a misplaced packet or
// a mixed-up image shows. With code 101, the pixel at x 20, y 10 is 140 + 30 + 101 = 271, which
// wraps to 15.
QByteArray defaultImage(int imageCode, int width, int height)
{
    QByteArray image(width * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image[y * width + x] = static_cast<char>((x * 7 + y * 3 + imageCode) & 0xFF);
    }
    return image;
}

// Writes into b in place without growing it, so b must already hold offset + 4 bytes.
void put32(QByteArray &b, int offset, uint32_t v)
{
    le::put32(reinterpret_cast<unsigned char *>(b.data()) + offset, v);
}

} // namespace

CamSimModule::CamSimModule(const QByteArray &serial) : m_serial(serial)
{
    tEEPROM e;
    // The buffer gets its full size before the default record is encoded into it, because
    // writeEeprom() works on a bare pointer.
    m_eeprom = QByteArray(kEepromSize, 0);
    writeEeprom(e, reinterpret_cast<unsigned char *>(m_eeprom.data()));
    for (int code : {101, 102, 103})
        m_images[code] = defaultImage(code, 1280, 720);
    m_liveFrame = defaultImage(1, 640, 360);
    m_mask = QByteArray(kCameraMaskSize, 0);
    // A running pattern lets a test tell mask chunks apart: byte 0 is 5, byte 1 is 18, and byte 20
    // is 265, which wraps to 9.
    for (int i = 0; i < kCameraMaskSize; ++i)
        m_mask[i] = static_cast<char>((i * 13 + 5) & 0xFF);
    // Room for 25 points of two 4-byte floats each; zeros stand for marks not touched yet.
    m_inputPoints = QByteArray(200, 0);
}

void CamSimModule::setSerial(const QByteArray &serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serial = serial;
}

QByteArray CamSimModule::serial() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serial;
}

void CamSimModule::setVersion(int major, int minor)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_major = major;
    m_minor = minor;
}

void CamSimModule::setOption(const QByteArray &fourBytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cutting and then padding keeps the option at exactly four bytes whatever the caller passes;
    // the other byte setters keep their sizes the same way.
    m_option = fourBytes.left(4).leftJustified(4, '\0');
}

void CamSimModule::setEeprom(const tEEPROM &eeprom)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    writeEeprom(eeprom, reinterpret_cast<unsigned char *>(m_eeprom.data()));
}

// Replaces the whole record with raw bytes, so a test can store contents that setEeprom() would
// not encode.
void CamSimModule::setEepromBytes(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eeprom = bytes.left(kEepromSize).leftJustified(kEepromSize, '\0');
}

void CamSimModule::setCalibImage(int imageCode, const QByteArray &image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_images[imageCode] = image.left(kCalibImageSize).leftJustified(kCalibImageSize, '\0');
}

QByteArray CamSimModule::calibImage(int imageCode) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A code without an image gives an empty array here, although the host would be sent the blank
    // image for it.
    return m_images.value(imageCode);
}

void CamSimModule::setLiveFrame(const QByteArray &frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_liveFrame = frame.left(kLiveFrameSize).leftJustified(kLiveFrameSize, '\0');
}

QByteArray CamSimModule::liveFrame() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_liveFrame;
}

void CamSimModule::setMask(const QByteArray &mask)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // sendMaskChunk() copies from the mask without checking its size, so the mask must stay
    // exactly kCameraMaskSize bytes long.
    m_mask = mask.left(kCameraMaskSize).leftJustified(kCameraMaskSize, '\0');
}

QByteArray CamSimModule::mask() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mask;
}

void CamSimModule::setInputPoints(const QVector<QPointF> &points)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputPoints = QByteArray(200, 0);
    auto *p = reinterpret_cast<unsigned char *>(m_inputPoints.data());
    // Points past the 25th are ignored and places not given stay zero. Point 3 takes bytes 24 to
    // 31, x first.
    for (int i = 0; i < points.size() && i < 25; ++i) {
        le::putF32(p + 8 * i, static_cast<float>(points[i].x()));
        le::putF32(p + 8 * i + 4, static_cast<float>(points[i].y()));
    }
}

void CamSimModule::setManualTouches(const QVector<QPointF> &cameraPoints)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The touches are held back here: finishMark() moves each into the input points when its mark
    // ends, so the cleared table fills up as the run proceeds.
    m_touches = cameraPoints.mid(0, 25);
    m_inputPoints = QByteArray(200, 0);
}

// While set, a requested mark stays pending until releaseMark() ends it, which lets a test act in
// between. Clearing it does not end a mark that is already pending.
void CamSimModule::setHoldMarks(bool hold)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bHoldMarks = hold;
}

// Ends the held mark as if the pen had touched it. Returns false when none is pending, which is
// also the case after a cancel or a second call for the same mark.
bool CamSimModule::releaseMark()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_nPendingMark < 0)
            return false;
        finishMark(m_nPendingMark);
    }
    // The inner block has released the mutex by now, so a woken reader can take it at once.
    m_cv.notify_all();
    return true;
}

int CamSimModule::pendingMark() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nPendingMark;
}

QVector<int> CamSimModule::markRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_markRequests;
}

// Stores the touch before queueing the end report, so a host that asks for the input points on
// that report finds it there. The mutex must be held.
void CamSimModule::finishMark(int index)
{
    m_nPendingMark = -1;
    // A mark without a loaded touch still gets its end report, but its input point is left as it
    // was.
    if (index >= 0 && index < m_touches.size()) {
        auto *p = reinterpret_cast<unsigned char *>(m_inputPoints.data());
        le::putF32(p + 8 * index, static_cast<float>(m_touches[index].x()));
        le::putF32(p + 8 * index + 4, static_cast<float>(m_touches[index].y()));
    }
    QByteArray value(4, 0);
    put32(value, 0, static_cast<uint32_t>(index));
    report(makePacket(RES_MC_PATTERN_END, 4, value));
}

// Queues a calibration progress report, twice when duplicates are switched on. Ordinary replies go
// through queueReply() and are not doubled.
void CamSimModule::report(const QByteArray &packet)
{
    queue(kEpIn, packet);
    if (m_bDuplicateReports)
        queue(kEpIn, packet);
}

void CamSimModule::setTouchStream(const QVector<QVector<TouchRecord>> &frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_touchStream = frames;
}

// Packs each record into six bytes: x, y and size, two bytes each. Three records make 18 bytes,
// the last starting at byte 12.
QByteArray CamSimModule::touchPayload(const QVector<TouchRecord> &records)
{
    QByteArray payload(records.size() * 6, 0);
    auto *p = reinterpret_cast<unsigned char *>(payload.data());
    for (int i = 0; i < records.size(); ++i) {
        le::put16(p + 6 * i, records[i].x);
        le::put16(p + 6 * i + 2, records[i].y);
        le::put16(p + 6 * i + 4, records[i].size);
    }
    return payload;
}

// Sends the frame at once, whether or not the host has started tracking.
void CamSimModule::sendTouchFrame(const QVector<TouchRecord> &records)
{
    const QByteArray payload = touchPayload(records);
    pushPacket(kEpIn, makePacket(DAT_TC_DUAL_MODE, payload.size(), payload));
}

// Builds a full-size packet: code at byte 0, length at byte 4, payload from byte 8, zeros after
// it. The length field is written as given, not taken from the payload, so callers can fill in the
// data later or announce a length that does not match. Payload beyond kCamMaxPayload is cut.
QByteArray CamSimModule::makePacket(uint32_t code, int32_t length, const QByteArray &payload)
{
    QByteArray b(kCamPacketSize, 0);
    put32(b, 0, code);
    put32(b, 4, static_cast<uint32_t>(length));
    std::memcpy(b.data() + 8, payload.constData(), static_cast<size_t>(qMin(payload.size(), kCamMaxPayload)));
    return b;
}

// Puts a packet straight into an endpoint's queue, even when the module is set silent, since
// silence stops just the handling of host packets.
void CamSimModule::pushPacket(unsigned char endpoint, const QByteArray &packet, int transferLength)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queue(endpoint, packet, transferLength);
    }
    m_cv.notify_all();
}

void CamSimModule::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSilent = silent;
}

// Silence begins with the first host packet of this code, which itself goes unanswered, and lasts
// until setSilent(false). Code 0 switches the trigger off.
void CamSimModule::setSilentFrom(uint32_t code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nSilentFrom = code;
}

void CamSimModule::setDuplicateReports(bool duplicate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDuplicateReports = duplicate;
}

tEEPROM CamSimModule::eeprom() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return readEeprom(reinterpret_cast<const unsigned char *>(m_eeprom.constData()));
}

// These packets go out ahead of every reply sent through queueReply(), not just the next one,
// until the list is replaced.
void CamSimModule::setUnsolicitedBeforeReply(const QVector<QByteArray> &packets)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unsolicited = packets;
}

// Affects the first sending by group alone; a resend of the run delivers these packets. Use
// loseImagePacket() for one that must stay missing.
void CamSimModule::dropImagePackets(const QSet<int> &indices)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_drop = indices;
}

// The packet is left out of the next so many resends that cover it. With index 5 and times 2, two
// resends lack packet 5 and the third has it.
void CamSimModule::dropOnResend(int index, int times)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dropOnResend[index] = times;
}

void CamSimModule::loseImagePacket(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lost.insert(index);
}

// Sends a bare end report for any mark number. The pending mark and the input points stay
// untouched, so a test can feed the host a stray or repeated report.
void CamSimModule::sendMarkEnd(uint32_t mark)
{
    QByteArray value(4, 0);
    put32(value, 0, mark);
    pushPacket(kEpIn, makePacket(RES_MC_PATTERN_END, 4, value));
}

void CamSimModule::setShortImagePackets(const QSet<int> &indices)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_short = indices;
}

void CamSimModule::setMaskFault(MaskFault fault, int chunk, int shortLength)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_maskFault = fault;
    m_nMaskFaultChunk = chunk;
    m_nMaskShortLength = shortLength;
}

void CamSimModule::setDropLiveFrameEnd(bool drop)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDropLiveEnd = drop;
}

void CamSimModule::setClaimFailure(int interfaceNumber, int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Interface numbers outside 0 to 3 are ignored, and claimFailure() answers 0 for them.
    if (interfaceNumber >= 0 && interfaceNumber < 4)
        m_claimFailure[interfaceNumber] = error;
}

int CamSimModule::claimFailure(int interfaceNumber) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return interfaceNumber >= 0 && interfaceNumber < 4 ? m_claimFailure[interfaceNumber] : 0;
}

QVector<ReceivedPacket> CamSimModule::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

QVector<uint32_t> CamSimModule::receivedCodes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QVector<uint32_t> codes;
    for (const ReceivedPacket &p : m_received)
        codes.append(p.code);
    return codes;
}

int CamSimModule::count(uint32_t code) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const ReceivedPacket &p : m_received)
        n += p.code == code ? 1 : 0;
    return n;
}

// Clears the packet log alone; mark requests, register writes and the received mask remain.
void CamSimModule::clearReceived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
}

QByteArray CamSimModule::receivedMask() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_receivedMask;
}

int CamSimModule::receivedMaskChunks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nMaskChunks;
}

QByteArray CamSimModule::lastCalibParameter() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calibParameter;
}

QVector<QPair<uint16_t, uint8_t>> CamSimModule::registerWrites() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_registerWrites;
}

bool CamSimModule::tracking() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bTracking;
}

int CamSimModule::transferMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nTransferMode;
}

int CamSimModule::fingerTouchMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nFingerTouchMode;
}

// The highest number of reads open at one time on a single endpoint. One read on each endpoint
// counts as 1, not 2.
int CamSimModule::maxConcurrentReads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_maxReaders;
}

// Anything other than the live endpoint shares the second queue. The caller must hold the mutex
// while it uses the reference.
std::deque<CamSimModule::InPacket> &CamSimModule::queueFor(unsigned char endpoint)
{
    return endpoint == kEpLive ? m_in84 : m_in83;
}

void CamSimModule::queue(unsigned char endpoint, const QByteArray &packet, int transferLength)
{
    QByteArray b = packet.left(kCamPacketSize).leftJustified(kCamPacketSize, '\0');
    // The stored packet has full size; the transfer length kept beside it is what the read
    // reports, so a short transfer can be played with complete bytes behind it.
    queueFor(endpoint).push_back({b, qBound(0, transferLength, kCamPacketSize)});
}

void CamSimModule::queueReply(const QByteArray &reply, int transferLength)
{
    for (const QByteArray &p : m_unsolicited)
        queue(kEpIn, p);
    queue(kEpIn, reply, transferLength);
}

// Takes the oldest packet of the endpoint, or returns false when none came within waitMs. With
// waitMs 0 it does not wait.
bool CamSimModule::takeIn(unsigned char endpoint, QByteArray &packet, int &transferLength, int waitMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::deque<InPacket> &q = queueFor(endpoint);
    // The wait gives up the mutex, so another thread can write or push meanwhile. Both endpoints
    // share one condition variable, hence the check that this endpoint's queue has really been
    // filled.
    if (q.empty() && waitMs > 0)
        m_cv.wait_for(lock, std::chrono::milliseconds(waitMs), [&q] { return !q.empty(); });
    if (q.empty())
        return false;
    packet = q.front().bytes;
    transferLength = q.front().length;
    q.pop_front();
    return true;
}

bool CamSimModule::hasIn(unsigned char endpoint) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The cast is there because queueFor() hands out a changeable queue; nothing is changed here.
    return !const_cast<CamSimModule *>(this)->queueFor(endpoint).empty();
}

// Must be paired with endRead() for the same endpoint, or later peaks are counted too high.
void CamSimModule::beginRead(unsigned char endpoint)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int &n = m_readers[endpoint == kEpLive ? 1 : 0];
    ++n;
    m_maxReaders = qMax(m_maxReaders, n);
}

void CamSimModule::endRead(unsigned char endpoint)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_readers[endpoint == kEpLive ? 1 : 0];
}

void CamSimModule::write(const unsigned char *data, int length)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QByteArray packet(reinterpret_cast<const char *>(data), qBound(0, length, kCamPacketSize));
        packet = packet.leftJustified(kCamPacketSize, '\0');
        ReceivedPacket r;
        r.timeMs = platform::clock().nowMs();
        r.bytes = packet;
        r.code = le::u32(data);
        r.length = le::i32(data + 4);
        // Logged before the silence check, so tests also see the packets the module did not
        // answer.
        m_received.append(r);
        if (m_nSilentFrom != 0 && r.code == m_nSilentFrom)
            m_bSilent = true;
        if (!m_bSilent)
            handle(packet);
    }
    m_cv.notify_all();
}

// Cuts packet index out of an image. Its payload is the index, the frame size and then the pixels,
// so the length field is the pixel count plus 8.
QByteArray CamSimModule::imagePacket(uint32_t code, const QByteArray &image, int index, int frameSize) const
{
    const int offset = imagePacketOffset(index);
    // The last packet of a group carries what 23 full packets leave over, so that each group
    // covers exactly kImageGroupBytes. The outer bound stops at the end of the image and gives no
    // pixels when the offset lies beyond it.
    const int pixels = qMin(index % kImagePacketsPerGroup == kImagePacketsPerGroup - 1
                                ? kImageGroupBytes - 23 * kImageMaxPixels
                                : kImageMaxPixels,
                            qMax(0, image.size() - offset));
    QByteArray b = makePacket(code, pixels + 8);
    put32(b, 8, static_cast<uint32_t>(index));
    put32(b, 12, static_cast<uint32_t>(frameSize));
    std::memcpy(b.data() + kImagePixelOffset, image.constData() + offset, static_cast<size_t>(pixels));
    return b;
}

void CamSimModule::sendImageGroup(int imageCode, int group)
{
    // A group number past the image sends no pixels, just the end packet.
    if (group < kCalibImageGroups) {
        const QByteArray image = m_images.value(imageCode, blankImage());
        for (int i = group * kImagePacketsPerGroup; i < (group + 1) * kImagePacketsPerGroup; ++i) {
            // The end packet below still follows, so the host has to notice the gap from the
            // packet indices.
            if (m_drop.contains(i) || m_lost.contains(i))
                continue;
            // A short packet reports a transfer of 100 bytes although its header announces the
            // full pixel count.
            queue(kEpIn, imagePacket(DAT_AC_IMAGE, image, i, kCalibImageSize),
                  m_short.contains(i) ? 100 : 512);
        }
    }
    queue(kEpIn, makePacket(DAT_AC_IMGEND, 0));
}

// Resends packets first to last, both included: 10 to 12 sends three. A range that is reversed or
// outside the image yields just the end packet.
void CamSimModule::sendImageRun(int imageCode, int first, int last)
{
    const QByteArray image = m_images.value(imageCode, blankImage());
    for (int i = qMax(0, first); i <= last && i < kCalibImagePackets; ++i) {
        // Checked before the drop count, so a lost packet does not use up one of its drops.
        if (m_lost.contains(i))
            continue;
        int &drops = m_dropOnResend[i];
        if (drops > 0) {
            --drops;
            continue;
        }
        queue(kEpIn, imagePacket(DAT_AC_IMAGE_PART, image, i, kCalibImageSize));
    }
    queue(kEpIn, makePacket(DAT_AC_IMAGE_PART_END, 0));
}

// Goes to the live endpoint, apart from the replies, and is not touched by the drop, loss and
// short settings of the calibration images.
void CamSimModule::sendLiveFrame()
{
    const int packets = kLiveFrameSize / kImageGroupBytes * kImagePacketsPerGroup;
    for (int i = 0; i < packets; ++i)
        queue(kEpLive, imagePacket(DAT_IMG, m_liveFrame, i, kLiveFrameSize));
    if (!m_bDropLiveEnd)
        queue(kEpLive, makePacket(DAT_IMGEND, 0));
}

// Answers one mask request. A fault applies when its own chunk is requested; other chunks are
// answered normally.
void CamSimModule::sendMaskChunk(int chunk)
{
    int sent = chunk;
    int transferLength = kCamPacketSize;
    if (chunk == m_nMaskFaultChunk) {
        switch (m_maskFault) {
        case MaskFault::Silent:
            // Returns before queueReply(), so the unsolicited packets are held back as well.
            return;
        case MaskFault::Repeat:
            // The chunk number and the data both change: a request for chunk 5 is answered with
            // chunk 4 complete.
            sent = chunk - 1;
            break;
        case MaskFault::Skip:
            sent = chunk + 1;
            break;
        case MaskFault::OutOfRange:
            sent = 200;
            break;
        case MaskFault::Short:
            transferLength = m_nMaskShortLength;
            break;
        case MaskFault::None:
            break;
        }
    }
    QByteArray b = makePacket(DAT_MASK, kCamMaxPayload);
    b[8] = static_cast<char>(sent);
    // The number in the packet goes out unbounded, but the copy offset is bounded so that an
    // impossible number still reads inside the mask.
    const int offset = qBound(0, sent, kMaskChunkCount - 1) * kCamChunkData;
    // The last chunk may hold fewer bytes; the rest of the packet stays zero.
    const int n = qMin(kCamChunkData, kCameraMaskSize - offset);
    std::memcpy(b.data() + 9, m_mask.constData() + offset, static_cast<size_t>(n));
    queueReply(b, transferLength);
}

// Runs under the mutex taken by write(), on a packet already padded to full size, so the fixed
// offsets below can be read even if the host sent less.
void CamSimModule::handle(const QByteArray &packet)
{
    const auto *p = reinterpret_cast<const unsigned char *>(packet.constData());
    const uint32_t code = le::u32(p);
    switch (code) {
    case CMD_SENDVERSION: {
        QByteArray payload(2, 0);
        payload[0] = static_cast<char>(m_major);
        payload[1] = static_cast<char>(m_minor);
        queueReply(makePacket(DAT_VERSION, 2, payload));
        break;
    }
    case CMD_SEND_OPTION:
        queueReply(makePacket(DAT_OPTION, 4, m_option));
        break;
    case CMD_GET_EEPROM:
        queueReply(makePacket(DAT_EEPROM, kEepromSize, m_eeprom));
        break;
    case CMD_START_TRACKING:
        m_bTracking = true;
        // The whole prepared stream is queued at once, and again on each further start.
        for (const QVector<TouchRecord> &frame : m_touchStream) {
            const QByteArray payload = touchPayload(frame);
            queue(kEpIn, makePacket(DAT_TC_DUAL_MODE, payload.size(), payload));
        }
        break;
    case CMD_STOP_TRACKING:
        m_bTracking = false;
        break;
    case CMD_SET_TRANSFER_MODE:
        m_nTransferMode = le::i32(p + 8);
        break;
    case CMD_SET_FINGER_TOUCH_MODE:
        m_nFingerTouchMode = le::i32(p + 8);
        break;
    case CMD_SENDFRM_MONO:
        sendLiveFrame();
        break;
    case CMD_IIC_WR:
        m_registerWrites.append({le::u16(p + 8), p[10]});
        break;
    case CMD_AC_BLACK_START:
        report(makePacket(RES_AC_BLACK_END, 0));
        break;
    case CMD_AC_WHITE_START:
        report(makePacket(RES_AC_WHITE_END, 0));
        break;
    case CMD_AC_PATTERN_START:
        report(makePacket(RES_AC_PATTERN_END, 0));
        break;
    case CMD_AC_SENDIMG:
        sendImageGroup(p[8], p[9]);
        break;
    case CMD_AC_SENDIMG_PART:
        sendImageRun(le::i32(p + 8), le::i32(p + 12), le::i32(p + 16));
        break;
    case CMD_SET_CALIB_PARAMETER: {
        m_calibParameter = packet.mid(8, kCalibParameterSize);
        // The module keeps the new window and mounting in its record.
        const tCalibParameter c = readCalibParameter(p + 8);
        auto *e = reinterpret_cast<unsigned char *>(m_eeprom.data());
        // Reads the record, changes the fields the parameters carry and writes it back, so its
        // other fields survive and a later record request returns the new window.
        tEEPROM rec = readEeprom(e);
        rec.window_width = static_cast<int16_t>(c.width);
        rec.window_height = static_cast<int16_t>(c.height);
        std::copy(std::begin(c.m_tp), std::end(c.m_tp), rec.m_tp);
        rec.Ceiling = c.ceiling;
        rec.Rear = c.rear;
        rec.lens = c.lensCode;
        rec.ac_tweak_num = c.tweakCount;
        for (int i = 0; i < 25; ++i) {
            rec.ac_tweak[i][0] = c.tweak[i][0];
            rec.ac_tweak[i][1] = c.tweak[i][1];
        }
        rec.pt_setting = c.pt_setting;
        rec.ft_setting = c.ft_setting;
        writeEeprom(rec, e);
        report(makePacket(RES_AC_READY_END, 0));
        break;
    }
    case CMD_MC_PATTERN_START: {
        const int index = le::i32(p + 8);
        m_markRequests.append(index);
        report(makePacket(RES_MC_PATTERN_DONE, 0));
        // Set before finishMark(), which clears it again; the other way round, a finished mark
        // would still look pending.
        m_nPendingMark = index;
        if (!m_bHoldMarks)
            finishMark(index);
        break;
    }
    case CMD_MC_CANCEL:
        // No end report is sent for a cancelled mark, and releaseMark() then finds nothing to end.
        m_nPendingMark = -1;
        break;
    case CMD_MC_GET_INPUT_POINT:
        queue(kEpIn, makePacket(DAT_MC_INPUT_POINT, 200, m_inputPoints));
        break;
    case CMD_GET_MASK:
        sendMaskChunk(p[8]);
        break;
    case CMD_SET_MASK: {
        const int chunk = p[8];
        const int len = le::i32(p + 4);
        // A length field equal to the packet size means a full chunk. Any other length counts
        // eight bytes besides the data, so 58 means 50 bytes, bounded to what a chunk can hold.
        const int n = len == kCamPacketSize ? kCamChunkData : qBound(0, len - 8, kCamChunkData);
        // Chunk 0 starts a new upload and drops an unfinished one. Later chunks are joined in
        // order of arrival, without looking at their numbers.
        if (chunk == 0) {
            m_receivedMask.clear();
            m_nMaskChunks = 0;
        }
        m_receivedMask.append(packet.mid(9, n));
        ++m_nMaskChunks;
        // The mask in use is replaced once enough bytes are in, so an upload broken off early
        // leaves the old one in force.
        if (m_receivedMask.size() >= kCameraMaskSize)
            m_mask = m_receivedMask.left(kCameraMaskSize);
        break;
    }
    default:
        // Mode settings and manual calibration start and cancel need no answer.
        break;
    }
}

} // namespace camsim
