// The send path, its reply wait, and the plain commands.
#include "device/CamDevCtrl.h"

#include "device/CamRecords.h"
#include "foundation/SkyloUtils.h"
#include "platform/Clock.h"
#include "platform/usb/UsbBackend.h"

#include <QDebug>
#include <QTime>

namespace {

// Builds command packets, writes them under a per-module send lock and, for four commands, reads
// until the reply arrives. hid_SendPacket looks up the reply code here, where 0 means that nothing
// is awaited, and leaves the reading to ResponseCommand while it still holds the lock. Live image
// packets met during that wait go to the receive handler instead of being lost. The small send
// methods mostly choose a code and a payload; gain changes are queued instead and go out when a
// live frame ends.
uint32_t awaitedReply(int code)
{
    switch (code) {
    case CMD_SENDVERSION:
        return DAT_VERSION;
    case CMD_SEND_OPTION:
        return DAT_OPTION;
    case CMD_GET_EEPROM:
        return DAT_EEPROM;
    case CMD_GET_MASK:
        return DAT_MASK;
    default:
        return 0;
    }
}

QString timeStamp()
{
    return QTime::currentTime().toString("HH:mm:ss.zzz");
}

void logEepromBlock(const RegisterBlock &b)
{
    if (b.setting == 0)
        return;
    qDebug().noquote() << QString::asprintf("num_reg = %d, (%04X, %02X), (%04X, %02X)", b.num_reg, b.reg1,
                                            b.val1, b.reg2, b.val2);
    qDebug().noquote() << QString::asprintf("gain = %02X %02X", b.gain[0], b.gain[1]);
    qDebug().noquote() << registerOptionText(b);
}

} // namespace

// Returns -1 for a missing device, 0 for a failed transfer and otherwise the byte count, so
// hid_SendPacket treats a value below 1 as failure.
int CamDevCtrl::WritePacket(platform::UsbHandle *handle, const CamPacket *packet, int len)
{
    if (!m_rUsb.hasDevice(handle))
        return -1;
    int transferred = 0;
    const int r = m_rUsb.bulkTransfer(handle, kEpOut, const_cast<unsigned char *>(packet->bytes), len,
                                      &transferred, 1000);
    return r == 0 ? transferred : 0;
}

// The result speaks of the reply, not of the write: without an awaited reply, or when the data
// goes out in chunks, it is false even if the writes succeeded. data may be null only with a len
// of 0.
bool CamDevCtrl::hid_SendPacket(const void *data, int code, int len, int nDevNum, bool bWait)
{
    if (!validDev(nDevNum) || len < 0 || (len > 0 && !data))
        return false;
    platform::UsbHandle *handle = m_pActiveHandle[nDevNum];
    if (!handle)
        return false;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    CamPacket packet;

    if (len > kCamMaxPayload) {
        // Rounds up: 1200 bytes make (1200 + 502) / 503 = 3 chunks of 503, 503 and 194 bytes. A
        // payload of 504 still goes as a single packet, without a chunk number.
        const int chunks = (len + kCamChunkData - 1) / kCamChunkData;
        qDebug() << "CamDevCtrl::hid_SendPacket() nLen > nPLen" << chunks;
        // Held across all chunks, so no other packet sent under this lock can fall between them.
        QMutexLocker lock(&sendMutex[nDevNum]);
        packet.clear();
        int offset = 0;
        for (int i = 0; i < chunks; ++i) {
            const int remaining = len - offset;
            const int n = qMin(remaining, kCamChunkData);
            le::put32(packet.bytes, static_cast<uint32_t>(code));
            le::put32(packet.bytes + 4,
                      static_cast<uint32_t>(remaining > kCamChunkData ? kCamPacketSize : n + 8));
            packet.bytes[8] = static_cast<unsigned char>(i);
            std::memcpy(packet.bytes + 9, bytes + offset, static_cast<size_t>(n));
            WritePacket(handle, &packet, kCamPacketSize);
            offset += n;
            SkyloUtils::sleepMs(10);
        }
        return false;
    }

    buildCamPacket(packet, static_cast<uint32_t>(code), data, len);
    bool result = false;
    int nextMaskChunk = 0;
    const bool awaited = bWait && awaitedReply(code) != 0;
    {
        // Held through the reply wait too, so a second sender cannot slip a command between this
        // one and its answer. Other senders to this module may thus wait for as long as 60 reads
        // take.
        QMutexLocker lock(&sendMutex[nDevNum]);
        // Live frame requests are too frequent to trace; resend requests are traced with
        // their round's line, which is rate-limited.
        if (code != CMD_SENDFRM_MONO && (code != CMD_AC_SENDIMG_PART || m_bResendLogged))
            DumpPacket(&packet, nDevNum);
        int r = WritePacket(handle, &packet, kCamPacketSize);
        if (r < 1) {
            qDebug() << "CamDevCtrl::hid_SendPacket() hid_SendPacket error" << nDevNum << r;
            SkyloUtils::sleepMs(100);
            r = WritePacket(handle, &packet, kCamPacketSize);
            if (r < 1)
                qDebug() << "CamDevCtrl::hid_SendPacket() again hid_SendPacket error" << nDevNum << r;
        }
        if (awaited) {
            const int wait = ResponseCommand(code, nDevNum);
            // For the mask the wait's value is the chunk to go on from or an error, so true says
            // only that the wait ran; the outcome is in m_nMaskNextChunk.
            if (code == CMD_GET_MASK) {
                nextMaskChunk = wait;
                result = true;
            } else {
                result = wait == 0;
            }
        }
    }
    if (awaited && code == CMD_GET_MASK)
        m_nMaskNextChunk = nextMaskChunk; // request_get_mask goes on from here, outside the lock
    return result;
}

// Reads the command endpoint until the reply code turns up, handling packets met on the way by
// their own codes. Returns 0 or, for a mask, what storeMaskChunk gave; the error of the first
// failed read; or kNoReply after 60 other packets. With CMD_GET_EEPROM, two DAT_IMG packets and
// then DAT_EEPROM end it on the third read with 0.
int CamDevCtrl::ResponseCommand(int code, int nDevNum)
{
    const uint32_t reply = awaitedReply(code);
    if (reply == 0 || !validDev(nDevNum))
        return -1;
    platform::UsbHandle *handle = m_pActiveHandle[nDevNum];
    CamPacket packet;
    for (int i = 0; i < 60; ++i) {
        packet.clear();
        int got = 0;
        const int r = m_rUsb.interruptTransfer(handle, kEpIn, packet.bytes, kCamPacketSize, &got, 1000);
        if (r < 0) {
            qDebug() << "CamDevCtrl::ResponseCommand:" << r << nDevNum << Qt::hex << code;
            return r;
        }
        const uint32_t c = packet.code();
        int result = 0;
        switch (c) {
        case DAT_VERSION: {
            // The second byte is padded to two digits: bytes 3 and 7 give 3.07.
            const QString text = QString::asprintf("%d.%02d", packet.bytes[8], packet.bytes[9]);
            qDebug().noquote() << timeStamp() << "F/W Version:" << text;
            emit sigSetFWVersion(text, nDevNum);
            break;
        }
        case CMD_IIC_RD:
            break;
        case DAT_IMG:
        case DAT_IMGEND:
            ReceiveImgProcHID(&packet, got, nDevNum);
            break;
        case DAT_AC_IMAGE:
        case DAT_AC_IMGEND:
            ReceiveACProcHID(&packet, got, nDevNum);
            break;
        case DAT_OPTION:
            if (packet.length() == 4)
                qDebug().noquote() << timeStamp() << "F/W Option:" << packet.bytes[8] << packet.bytes[9]
                                   << packet.bytes[10] << packet.bytes[11];
            else
                qDebug() << "CamDevCtrl::ResponseCommand() F/W Option: invalid length =" << got;
            break;
        case DAT_EEPROM:
            handleEeprom(&packet, nDevNum);
            break;
        case DAT_MASK:
            result = storeMaskChunk(&packet, got);
            break;
        default:
            DumpPacket(&packet, nDevNum);
            break;
        }
        // Tested after the switch, so the reply has been handled before the caller gets control
        // back.
        if (c == reply)
            return result;
    }
    qDebug() << "CamDevCtrl::ResponseCommand() no reply among 60 packets" << nDevNum << Qt::hex << code;
    return kNoReply;
}

// Apart from the trace, what is kept here is eepromValid in the module's slot, so it is up to date
// by the time send_get_eeprom returns true.
void CamDevCtrl::handleEeprom(const CamPacket *packet, int nDevNum)
{
    DumpPacket(packet, nDevNum);
    const tEEPROM e = readEeprom(packet->bytes + 8);
    qDebug() << "sizeof(tEEPROM) =" << kEepromSize;
    qDebug() << "EEPROM:";
    qDebug().noquote() << QString::asprintf("length = %d, version = %d", e.length, e.version);
    for (int i = 0; i < 13; ++i)
        qDebug().noquote() << QString::asprintf("m_tp[%2d] = %e;", i, e.m_tp[i]);
    qDebug().noquote() << QString::asprintf("window_width = %d, window_height = %d", e.window_width,
                                            e.window_height);
    qDebug().noquote() << QString::asprintf(
        "Ceiling = %d, Rear = %d, modeFT = %d, lens = %d, imageReverse = %d", e.Ceiling, e.Rear, e.modeFT,
        e.lens, e.imageReverse);
    qDebug().noquote() << QString::asprintf("ac_tweak_num = %d", e.ac_tweak_num);
    // The count comes from the module: 40 would log 25 pairs and -1 none.
    const int pairs = qBound(0, static_cast<int>(e.ac_tweak_num), kTweakPairsMax);
    for (int i = 0; i < pairs; ++i)
        qDebug().noquote() << QString::asprintf("[%2d] %f %f", i, e.ac_tweak[i][0], e.ac_tweak[i][1]);
    qDebug().noquote() << QString::asprintf("window_width = %d, window_height = %d", e.window_width2,
                                            e.window_height2);
    qDebug().noquote() << QString::asprintf("Ceiling = %d, Rear = %d, lens = %d, imageReverse = %d",
                                            e.Ceiling2, e.Rear2, e.lens2, e.imageReverse2);
    qDebug() << "----";
    logEepromBlock(e.pt_setting);
    qDebug() << "ft_setting:";
    logEepromBlock(e.ft_setting);
    qDebug() << "----";
    qDebug().noquote() << QString::asprintf("fix_coord: %d %f", e.fix_coord, e.fix_coord_ratio);
    m_sSlot[nDevNum].eepromValid = e.isCalibrated();
}

namespace {

// Sends the value as four bytes, lowest first: 1 goes out as 01 00 00 00.
bool send32(CamDevCtrl *c, int code, int value, int nDevNum)
{
    unsigned char b[4];
    le::put32(b, static_cast<uint32_t>(value));
    return c->hid_SendPacket(b, code, 4, nDevNum, false);
}

} // namespace

bool CamDevCtrl::send_set_finger_touch_mode(int mode, int nDevNum)
{
    return send32(this, CMD_SET_FINGER_TOUCH_MODE, mode, nDevNum);
}

bool CamDevCtrl::send_set_transfer_mode(int mode, int nDevNum)
{
    return send32(this, CMD_SET_TRANSFER_MODE, mode, nDevNum);
}

bool CamDevCtrl::send_tracking(bool bStart, int nDevNum)
{
    return hid_SendPacket(nullptr, bStart ? CMD_START_TRACKING : CMD_STOP_TRACKING, 0, nDevNum, false);
}

bool CamDevCtrl::send_set_image_reverse(int reverse, int nDevNum)
{
    return send32(this, CMD_SET_IMAGE_REVERSE, reverse, nDevNum);
}

bool CamDevCtrl::send_get_eeprom(int nDevNum)
{
    return hid_SendPacket(nullptr, CMD_GET_EEPROM, 0, nDevNum, true);
}

// A request that fails to go out is stamped all the same, so a running live loop sends it again
// once 2000 ms have passed.
bool CamDevCtrl::send_frame_mono(int nDevNum)
{
    // Stamped before the request goes out: the frame may end on the receive thread before the
    // write returns, and its end must find the request to clear.
    if (validDev(nDevNum))
        m_nFrameRequestTimeMs[nDevNum].store(platform::clock().nowMs());
    return hid_SendPacket(nullptr, CMD_SENDFRM_MONO, 0, nDevNum, false);
}

// Sends nothing itself: ReceiveImgProcHID takes both entries at the next DAT_IMGEND. A gain of
// 0x01F8 becomes 0x01 for 0x350A and 0xF8 for 0x350B. A newer gain replaces one not yet taken, and
// the lock keeps the reader from getting half of a pair.
void CamDevCtrl::queueCamGain(unsigned short gain, unsigned int, int nDevNum)
{
    if (!validDev(nDevNum))
        return;
    QMutexLocker lock(&m_iicLock[nDevNum]);
    m_iicQueue[nDevNum].clear();
    m_iicQueue[nDevNum].append({0x350A, static_cast<uint8_t>(gain >> 8)});
    m_iicQueue[nDevNum].append({0x350B, static_cast<uint8_t>(gain & 0xFF)});
    m_bIicPending[nDevNum] = true;
}

void CamDevCtrl::send_iic_wr(unsigned short reg, unsigned char value, int nDevNum)
{
    if (!validDev(nDevNum))
        return;
    CamPacket packet;
    unsigned char b[3];
    // Low byte first: register 0x350A with value 0x01 makes the payload 0A 35 01.
    le::put16(b, reg);
    b[2] = value;
    buildCamPacket(packet, CMD_IIC_WR, b, 3);
    QMutexLocker lock(&sendMutex[nDevNum]);
    platform::UsbHandle *handle = m_pActiveHandle[nDevNum];
    if (!handle)
        return;
    WritePacket(handle, &packet, kCamPacketSize);
    DumpPacket(&packet, nDevNum);
}

// The first argument has no effect; the lens code alone decides.
void CamDevCtrl::setCalibMode(int, int lensCode)
{
    setCalibPointCountForLens(lensCode);
}
