#pragma once

#include "device/CamRecords.h"

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QPointF>
#include <QSet>
#include <QVector>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace camsim {

// One packet the module received on its bulk OUT endpoint.
struct ReceivedPacket
{
    int64_t timeMs = 0; // platform clock, so fake time shows
    uint32_t code = 0;
    int32_t length = 0;
    QByteArray bytes; // the whole 512-byte transfer
};

// A touch contact as the module reports it, in its 4800 by 3000 units.
struct TouchRecord
{
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t size = 0;
};

// The firmware side of the camera module protocol. The hosts (in process behind the USB
// seam, or behind libusb through umockdev) feed it the PC's packets with write() and take
// its answers per IN endpoint. Its contents and its faults are set by the test.
class CamSimModule
{
public:
    enum class MaskFault
    {
        None,
        Silent,
        Repeat,
        Skip,
        OutOfRange,
        Short // the chunk comes as a transfer of the given length
    };

    explicit CamSimModule(const QByteArray &serial = "SIM-0001");

    // What the module holds.
    void setSerial(const QByteArray &serial);
    QByteArray serial() const;
    void setVersion(int major, int minor);
    void setOption(const QByteArray &fourBytes);
    void setEeprom(const tEEPROM &eeprom);
    void setEepromBytes(const QByteArray &bytes);               // 400 bytes as sent
    void setCalibImage(int imageCode, const QByteArray &image); // 1280 x 720 grey, 921,600 bytes
    QByteArray calibImage(int imageCode) const;
    void setLiveFrame(const QByteArray &frame); // 640 x 360 grey, 230,400 bytes
    QByteArray liveFrame() const;
    void setMask(const QByteArray &mask); // 28,801 bytes
    QByteArray mask() const;
    void setInputPoints(const QVector<QPointF> &points); // up to 25 camera points
    // Manual calibration from touched positions: the camera point where the pen touches each
    // window mark (mark index order). A finished mark stores its point under its index, and the
    // point buffer then reports the stored points.
    void setManualTouches(const QVector<QPointF> &cameraPoints);
    // While held, a mark is only seen (RES_MC_PATTERN_DONE); releaseMark() finishes it
    // (RES_MC_PATTERN_END) as a pen held long enough does. Not held: both come at once.
    void setHoldMarks(bool hold);
    bool releaseMark();                // false when no mark is pending
    int pendingMark() const;           // the mark being watched, -1 when none
    QVector<int> markRequests() const; // indices of every CMD_MC_PATTERN_START, in order
    // Touch frames sent on 0x83 each time tracking starts.
    void setTouchStream(const QVector<QVector<TouchRecord>> &frames);
    // Sends one touch frame now.
    void sendTouchFrame(const QVector<TouchRecord> &records);
    static QByteArray touchPayload(const QVector<TouchRecord> &records);

    // Any packet, sent now on an IN endpoint; transferLength below 512 makes a short transfer.
    void pushPacket(unsigned char endpoint, const QByteArray &packet, int transferLength = 512);
    static QByteArray makePacket(uint32_t code, int32_t length, const QByteArray &payload = QByteArray());

    // Faults.
    void setSilent(bool silent); // answers nothing at all
    // Stops reporting from the first packet with this code on (that one included): a module
    // that hangs in the middle of a calibration. 0 switches it off again.
    void setSilentFrom(uint32_t code);
    // Every calibration report (captures done, marks seen and finished, ready) comes twice.
    void setDuplicateReports(bool duplicate);
    void setUnsolicitedBeforeReply(const QVector<QByteArray> &packets); // before each awaited reply
    void dropImagePackets(const QSet<int> &indices);                    // dropped in their group
    void dropOnResend(int index, int times); // also dropped on the first `times` resends
    void loseImagePacket(int index);         // never sent, in its group nor resent
    // A finished-mark report of any number, as a faulty module may send it.
    void sendMarkEnd(uint32_t mark);
    void setShortImagePackets(const QSet<int> &indices);                  // sent as short transfers
    void setMaskFault(MaskFault fault, int chunk, int shortLength = 100); // shortLength: Short only
    void setDropLiveFrameEnd(bool drop);                  // live frames come without DAT_IMGEND
    void setClaimFailure(int interfaceNumber, int error); // error is a libusb value, 0 for none
    int claimFailure(int interfaceNumber) const;

    // What the module was told.
    QVector<ReceivedPacket> received() const;
    QVector<uint32_t> receivedCodes() const;
    int count(uint32_t code) const;
    void clearReceived();
    QByteArray receivedMask() const; // assembled from the last CMD_SET_MASK
    int receivedMaskChunks() const;
    QByteArray lastCalibParameter() const; // the 370 bytes of the last CMD_SET_CALIB_PARAMETER
    tEEPROM eeprom() const;                // the record the module holds now
    QVector<QPair<uint16_t, uint8_t>> registerWrites() const;
    bool tracking() const;
    int transferMode() const;
    int fingerTouchMode() const;    // the last CMD_SET_FINGER_TOUCH_MODE value, -1 before any
    int maxConcurrentReads() const; // per endpoint, over the module's life

    // Transport side, called by the hosts.
    void write(const unsigned char *data, int length); // a bulk OUT transfer
    // Takes the next packet queued on the endpoint; waits up to waitMs (real time) for one.
    bool takeIn(unsigned char endpoint, QByteArray &packet, int &transferLength, int waitMs);
    bool hasIn(unsigned char endpoint) const;
    void beginRead(unsigned char endpoint);
    void endRead(unsigned char endpoint);

private:
    struct InPacket
    {
        QByteArray bytes;
        int length;
    };

    void handle(const QByteArray &packet);
    void queue(unsigned char endpoint, const QByteArray &packet, int transferLength = 512);
    void queueReply(const QByteArray &reply, int transferLength = 512);
    void report(const QByteArray &packet); // a calibration report, duplicated when asked
    void finishMark(int index);
    QByteArray imagePacket(uint32_t code, const QByteArray &image, int index, int frameSize) const;
    void sendImageGroup(int imageCode, int group);
    void sendImageRun(int imageCode, int first, int last);
    void sendLiveFrame();
    void sendMaskChunk(int chunk);
    std::deque<InPacket> &queueFor(unsigned char endpoint);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<InPacket> m_in83;
    std::deque<InPacket> m_in84;
    int m_readers[2] = {0, 0};
    int m_maxReaders = 0;

    QByteArray m_serial;
    int m_major = 51;
    int m_minor = 10;
    QByteArray m_option = QByteArray("\x01\x02\x03\x04", 4);
    QByteArray m_eeprom;
    QMap<int, QByteArray> m_images;
    QByteArray m_liveFrame;
    QByteArray m_mask;
    QByteArray m_inputPoints;
    QVector<QVector<TouchRecord>> m_touchStream;
    QVector<QPointF> m_touches;
    bool m_bHoldMarks = false;
    int m_nPendingMark = -1;
    QVector<int> m_markRequests;
    uint32_t m_nSilentFrom = 0;
    bool m_bDuplicateReports = false;

    bool m_bSilent = false;
    QVector<QByteArray> m_unsolicited;
    QSet<int> m_drop;
    QMap<int, int> m_dropOnResend;
    QSet<int> m_lost;
    QSet<int> m_short;
    MaskFault m_maskFault = MaskFault::None;
    int m_nMaskFaultChunk = -1;
    int m_nMaskShortLength = 100;
    bool m_bDropLiveEnd = false;
    int m_claimFailure[4] = {0, 0, 0, 0};

    QVector<ReceivedPacket> m_received;
    QByteArray m_receivedMask;
    int m_nMaskChunks = 0;
    QByteArray m_calibParameter;
    QVector<QPair<uint16_t, uint8_t>> m_registerWrites;
    bool m_bTracking = false;
    int m_nTransferMode = 0;
    int m_nFingerTouchMode = -1;
};

} // namespace camsim
