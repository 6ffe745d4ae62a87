#pragma once

#include "device/CamPacket.h"
#include "device/DropLog.h"

#include <QByteArray>
#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QRecursiveMutex>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>

class ConfigFileRW;

namespace platform {
struct UsbHandle;
class UsbBackend;
} // namespace platform

// Called on a receive thread for every touch packet: the payload (packet byte 8), the length
// field (checked to be 0..504) and the module number. The buffer is valid during the call only.
using TouchPointsCallback = void (*)(const unsigned char *payload, int length, int nDevNum);

// Process-wide data of the device link.
// One send lock per module: serialises everything written to that module. It may be taken
// again by the thread that holds it (a reply wait meets packets whose handling sends).
extern QRecursiveMutex sendMutex[2];
// CalibPointCount (automatic grid, manual grid) lives in foundation/CalibPointCount.h.
// The last manual-calibration values, written on a receive thread; slots read the copy their
// signal carries, never these.
extern int MCInputPoints[50];          // last DAT_MC_INPUT_POINT payload, 25 float pairs
extern int mcPatternEndValue;          // value of the last RES_MC_PATTERN_END
extern std::atomic<int> liveFrameSize; // frame size of the last DAT_IMG
extern std::atomic<int> acImageSize;   // frame size of the last DAT_AC_IMAGE

// The link to one or two camera modules on USB: discovery, command mode, one receive loop per
// module on the global thread pool, live frames, the gain queue, calibration images and the
// exclusion mask. All operations are called on the GUI thread.
class CamDevCtrl : public QObject
{
    Q_OBJECT
public:
    // The reply wait's result when the awaited reply did not come among 60 packets.
    static constexpr int kNoReply = -1000;

    explicit CamDevCtrl(ConfigFileRW *config, QObject *parent = nullptr);
    ~CamDevCtrl() override;

    void setTouchPointsCallback(TouchPointsCallback callback) { m_pTouchCallback.store(callback); }

    // Discovery and opening.
    int GetNumberOfCameraDevices();
    int UpdateCameraInfo();
    bool openDevices();
    bool isDeviceReady(int nDevNum) const;
    const char *getDeviceSerial(int nDevNum) const;
    bool isEepromValid(int nDevNum) const;
    // The module confirmed a stored calibration record: it is calibrated from now on.
    void markCalibrated(int nDevNum);
    void swapDevice();
    bool Close(int nDevNum);
    int getNumDevice() const { return m_nNumDevice; }

    // Receiving.
    bool StartRecvThread(bool bDisplay, int reverseImage);
    bool StopRecvThread();
    bool isRecvStopped() const { return m_bRecvStopped; }
    bool CreateRecvPacketThread();
    void DeleteThread();
    void recvThreadDev0();
    void recvThreadDev1();
    void RecvPacketProc(int nDevNum, bool bDisplay);
    // Handles one packet as the receive loop does; bytesRead is what the read delivered.
    void dispatchPacket(const CamPacket *packet, int bytesRead, int nDevNum);
    void ReceiveImgProcHID(const CamPacket *packet, int bytesRead, int nDevNum);
    // nDevNum: the module the packet came from, for the drop log.
    bool PacketToImage16HID(const CamPacket *packet, unsigned char *frame, int bytesRead, int nDevNum = 0);

    // Packet protocol.
    bool hid_SendPacket(const void *data, int code, int len, int nDevNum, bool bWait);
    int WritePacket(platform::UsbHandle *handle, const CamPacket *packet, int len);
    int ResponseCommand(int code, int nDevNum);
    void DumpPacket(const CamPacket *packet, int nDevNum);
    static QString GetCommandName(int code);
    static QString packetTraceText(const CamPacket *packet);

    // Commands while tracking and for the alignment view.
    bool send_set_finger_touch_mode(int mode, int nDevNum);
    bool send_set_transfer_mode(int mode, int nDevNum);
    bool send_tracking(bool bStart, int nDevNum);
    bool send_set_image_reverse(int reverse, int nDevNum);
    bool send_get_eeprom(int nDevNum);
    bool send_frame_mono(int nDevNum);
    void queueCamGain(unsigned short gain, unsigned int expo, int nDevNum);
    void send_iic_wr(unsigned short reg, unsigned char value, int nDevNum);
    void setCalibMode(int mode, int lensCode);

    // Automatic calibration.
    void send_ac_black_start(int lensCode, int nDevNum, int fwRevision);
    bool send_ac_white_start(int ms, int nDevNum);
    bool send_ac_pattern_start(int ms, int nDevNum);
    void send_ac_sendimg(int imageCode, int group, int nDevNum);
    void send_ac_sendimg_part(int nDevNum);
    void FindMissedSeq(int first, int end);
    void RequestMissedSeq(int nDevNum);
    // Resend rounds one image may take; the image is given up after them.
    static constexpr int kMaxResendRounds = 240;
    // An image is awaited: requested and neither complete, given up nor ended with the
    // receive threads that ran it.
    bool isImageTransferActive() const { return m_bAcActive.load(); }
    void ReceiveACProcHID(const CamPacket *packet, int bytesRead, int nDevNum);
    void send_set_calib_parameter(const double *tp, uchar ceiling, uchar rear, short width, short height,
                                  int lensCode, uchar lensFlag, bool hasTweak, int tweakCount,
                                  const float *tweakPairs, bool hasSettings, int yThreshold1, int yThreshold2,
                                  int nDevNum, int fwRevision);

    // Manual calibration.
    bool send_mc_start(int nDevNum);
    bool send_mc_pattern_start(int index, int nDevNum);
    bool send_mc_get_input_point(int nDevNum);
    bool send_mc_cancel(int nDevNum);

    // Mask of module 0.
    void request_get_mask(int chunk);
    void send_mask(const unsigned char *mask, int len);
    const unsigned char *cameraMask() const { return m_CameraMask; }
    int getMaskLen() const { return maskLen; }
    void clearMaskLen() { maskLen = 0; }

    // Frame buffers (module 0's also holds calibration images).
    unsigned char *frameBuffer(int nDevNum) const { return m_pFrameBuffer[nDevNum]; }
    const QVector<QPair<int, int>> &missedRuns() const { return acMissedRuns; }
    const DropLog &dropLog() const { return m_dropLog; }

signals:
    void sigSetFWVersion(QString sVersion, int nDevNum);
    void sigSetFWOption(uchar ceiling, uchar rear, uchar finger);
    // Module data is handed over as a copy of its own: a receive thread goes on writing its
    // buffers while the queued signal waits for the GUI thread.
    void sigNewFrame(QByteArray frame, int nDevNum);   // liveFrameSize bytes (may be 0)
    void sigACNewFrame(QByteArray frame, int nDevNum); // acImageSize bytes
    void sigACNextStep(int nDevNum);
    // The same capture reports with their result code, so a run can tell which step ended.
    void sigACStepReport(int code, int nDevNum);
    void sigMCDone();
    // RES_MC_PATTERN_END: the 4 bytes at packet byte 8, len the length field;
    // DAT_MC_INPUT_POINT: the 200 payload bytes, len 200 (decodeMcPatternEnd, decodeMcInputPoints).
    void sigMCNextStep(QByteArray payload, int len, int nDevNum);
    void sigCalibReadyEnd(int nDevNum);
    void sigReceiveMask(QByteArray mask); // the maskLen bytes read
    // The modules are being opened (again): what was read from them before, the mask above
    // all, belongs to the previous opening.
    void sigDevicesOpening();
    void sigRequestMask(int idx);

private:
    struct DeviceSlot
    {
        bool eepromValid = false;
        platform::UsbHandle *handle = nullptr;
        char serial[256] = {};
    };
    struct IicEntry
    {
        uint16_t reg;
        uint8_t value;
    };

    bool validDev(int nDevNum) const { return nDevNum == 0 || nDevNum == 1; }
    void closeSlot(int i);
    bool loopRunning(int i) const;
    void handleEeprom(const CamPacket *packet, int nDevNum);
    int storeMaskChunk(const CamPacket *packet, int bytesRead);
    void logFrameResend(int nDevNum);
    bool validImagePacket(const CamPacket *packet, int bytesRead, const char *where, int nDevNum) const;
    void receiveManualPoints(const CamPacket *packet, int nDevNum);
    void placeImagePacket(const CamPacket *packet, unsigned char *frame);
    void drainLive(unsigned char endpoint, int nDevNum);
    // The image is no longer awaited: whatever the module still sends for it is dropped.
    void endImageTransfer();

    platform::UsbBackend &m_rUsb;
    ConfigFileRW *m_pConfig;
    int m_nNumDevice = 0;
    DeviceSlot m_sSlot[2];
    platform::UsbHandle *m_pActiveHandle[2] = {nullptr, nullptr};
    bool m_bLibusbReady = false;

    bool m_bRecvStopped = true;
    std::atomic<bool> m_bStopRequest{false};
    bool m_bDisplayMode = false;
    QFuture<void> m_loop[2];
    std::atomic<TouchPointsCallback> m_pTouchCallback{nullptr};
    mutable DropLog m_dropLog; // the const packet checks count their drops too

    unsigned char *m_pFrameBuffer[2] = {nullptr, nullptr};
    // Clock time of the last frame request; -1 when no frame is awaited.
    std::atomic<int64_t> m_nFrameRequestTimeMs[2];

    QMutex m_iicLock[2];
    bool m_bIicPending[2] = {false, false};
    QVector<IicEntry> m_iicQueue[2];

    // Calibration image transfer (one at a time, assembled in module 0's buffer).
    QVector<unsigned char> acReceived;
    QVector<QPair<int, int>> acMissedRuns;
    int acRunIndex = 0;
    int acImageCode = 0;
    int acGroup = 0;
    int acResendRounds = 0;               // of the image now fetched
    bool m_bResendLogged = true;          // the resend round now sent is logged in full
    std::atomic<bool> m_bAcActive{false}; // an image is awaited

    unsigned char m_CameraMask[kCameraMaskSize] = {};
    int maskLen = 0;
    int m_nMaskExpectedChunk = 0; // the chunk a reply wait accepts
    int m_nMaskNextChunk = 0;     // what the last reply wait yielded
};
