// Calibration image transfer, the calibration commands and the exclusion mask.
#include "device/CamDevCtrl.h"

#include "device/CamRecords.h"
#include "foundation/SkyloUtils.h"

#include <QDebug>

#include <vector>

// Fetches calibration images packet by packet, sends the calibration commands and transfers the
// mask. send_ac_sendimg asks for one group of an image; ReceiveACProcHID stores its packets and
// marks them in acReceived. At the end of a group, FindMissedSeq lists the gaps and
// RequestMissedSeq has them resent, one run after another, until the group is whole and the next
// is requested. The finished image leaves through sigACNewFrame. One image is in progress at a
// time, since the buffer, marks, runs and counters are shared.
void CamDevCtrl::send_ac_black_start(int lensCode, int nDevNum, int fwRevision)
{
    // With lensCode 3, fwRevision 9 gives 96 and fwRevision 10 gives 64; lensCode 1 gives 112 and
    // other codes keep 128.
    int level = 128;
    if (lensCode == 3)
        level = fwRevision < 10 ? 96 : 64;
    else if (lensCode == 1)
        level = 112;
    const unsigned char b[3] = {0, 0, static_cast<unsigned char>(level)};
    qDebug() << "CamDevCtrl::send_ac_black_start:";
    for (int i = 0; i < 3; ++i)
        qDebug().noquote() << QString::asprintf("%2d: 0x%02X", i, b[i]);
    hid_SendPacket(b, CMD_AC_BLACK_START, 3, nDevNum, false);
}

bool CamDevCtrl::send_ac_white_start(int ms, int nDevNum)
{
    unsigned char b[4];
    le::put32(b, static_cast<uint32_t>(ms));
    return hid_SendPacket(b, CMD_AC_WHITE_START, 4, nDevNum, false);
}

bool CamDevCtrl::send_ac_pattern_start(int ms, int nDevNum)
{
    unsigned char b[4];
    le::put32(b, static_cast<uint32_t>(ms));
    return hid_SendPacket(b, CMD_AC_PATTERN_START, 4, nDevNum, false);
}

void CamDevCtrl::send_ac_sendimg(int imageCode, int group, int nDevNum)
{
    // Group 0 begins a new image and clears everything left from the last one. Later groups skip
    // this, so the pixels, marks and resend count gathered so far stay.
    if (group == 0) {
        acReceived.fill(0, kCalibImagePackets);
        acMissedRuns.clear();
        acRunIndex = 0;
        acResendRounds = 0;
        m_dropLog.restart(nDevNum, DropLog::eImageResend);
        std::memset(m_pFrameBuffer[0], 0, kFrameBufferSize);
        acImageSize.store(0);
        // Set before the request goes out; otherwise ReceiveACProcHID would drop the first packets
        // as not awaited.
        m_bAcActive.store(true);
    }
    acImageCode = imageCode;
    acGroup = group;
    const unsigned char b[2] = {static_cast<unsigned char>(imageCode), static_cast<unsigned char>(group)};
    hid_SendPacket(b, CMD_AC_SENDIMG, 2, nDevNum, false);
}

// Requests the run at acRunIndex and does nothing if there is none. Both ends are inclusive: run
// {2, 3} asks for packets 2 and 3.
void CamDevCtrl::send_ac_sendimg_part(int nDevNum)
{
    if (acRunIndex < 0 || acRunIndex >= acMissedRuns.size())
        return;
    unsigned char b[12];
    le::put32(b, static_cast<uint32_t>(acImageCode));
    le::put32(b + 4, static_cast<uint32_t>(acMissedRuns[acRunIndex].first));
    le::put32(b + 8, static_cast<uint32_t>(acMissedRuns[acRunIndex].second));
    hid_SendPacket(b, CMD_AC_SENDIMG_PART, 12, nDevNum, false);
}

// Turns the unmarked packets in [first, end) into inclusive runs. Within one group, a range of 0
// to 6 with 0, 1 and 4 received gives {2, 3} and {5, 5}.
void CamDevCtrl::FindMissedSeq(int first, int end)
{
    acMissedRuns.clear();
    acRunIndex = 0;
    // Keeps both limits inside acReceived, which matters for a last group that is not full. An
    // empty range yields no runs.
    first = qBound(0, first, kCalibImagePackets);
    end = qBound(first, end, kCalibImagePackets);
    int runStart = -1;
    // The loop goes one step past the last packet, so that a run still open there gets closed. The
    // test i < end stops acReceived from being read at that position.
    for (int i = first; i <= end; ++i) {
        const bool missing = i < end && acReceived[i] == 0;
        // A run ends at a received packet, at the end, or where a new group begins.
        if (runStart >= 0 && (!missing || i % kImagePacketsPerGroup == 0)) {
            acMissedRuns.append({runStart, i - 1});
            runStart = -1;
        }
        // Comes after the closing test, so a missing packet at a group border ends the old run and
        // opens a new one in the same pass.
        if (missing && runStart < 0)
            runStart = i;
    }
}

// Starts one resend round over all runs. The count covers the whole image and not one group: 240
// rounds are sent, and the call after that gives the image up. No signal reports this;
// isImageTransferActive turns false.
void CamDevCtrl::RequestMissedSeq(int nDevNum)
{
    int missing = 0;
    for (const auto &run : acMissedRuns)
        missing += run.second - run.first + 1;
    if (++acResendRounds > kMaxResendRounds) {
        // A packet that never comes would be asked for at every end of its resend, for ever.
        qDebug().noquote() << QString::asprintf(
            "CamDevCtrl::RequestMissedSeq() image %d given up: %d packets still missing after %d resends",
            acImageCode, missing, kMaxResendRounds);
        endImageTransfer();
        return;
    }
    m_bResendLogged = m_dropLog.drop(nDevNum, DropLog::eImageResend);
    if (m_bResendLogged)
        qDebug().noquote() << QString::asprintf(
            "CamDevCtrl::RequestMissedSeq() missed seq: num = %d, num_run = %d", missing,
            static_cast<int>(acMissedRuns.size()));
    acRunIndex = 0;
    send_ac_sendimg_part(nDevNum);
}

// With the flag cleared, late packets are dropped at the top of ReceiveACProcHID.
void CamDevCtrl::endImageTransfer()
{
    m_bAcActive.store(false);
    acMissedRuns.clear();
    acRunIndex = 0;
}

void CamDevCtrl::ReceiveACProcHID(const CamPacket *packet, int bytesRead, int nDevNum)
{
    const uint32_t code = packet->code();
    if (code != DAT_AC_IMAGE && code != DAT_AC_IMGEND && code != DAT_AC_IMAGE_PART &&
        code != DAT_AC_IMAGE_PART_END)
        return;
    if (!m_bAcActive.load()) {
        if (m_dropLog.drop(nDevNum, DropLog::eImageUnawaited))
            qDebug() << "CamDevCtrl::ReceiveACProcHID() no image awaited, dropped" << Qt::hex << code;
        return;
    }
    const int groupFirst = acGroup * kImagePacketsPerGroup;
    switch (code) {
    case DAT_AC_IMAGE:
        // The packet number indexes acReceived directly below, so PacketToImage16HID may accept
        // only numbers from 0 to kCalibImagePackets - 1. A refused packet stays unmarked and is
        // asked for again.
        if (PacketToImage16HID(packet, m_pFrameBuffer[0], bytesRead, nDevNum)) {
            acImageSize.store(le::i32(packet->bytes + 12));
            acReceived[le::i32(packet->bytes + 8)] = 1;
        }
        break;
    case DAT_AC_IMGEND:
        // The request after the last data group has acGroup equal to kCalibImageGroups. Its end
        // packet means that all groups before it were complete.
        if (acGroup >= kCalibImageGroups) {
            // Only DAT_AC_IMAGE sets the size. If every stored packet came through a resend, it is
            // still 0 and the nominal size is used.
            if (acImageSize.load() == 0)
                acImageSize.store(kCalibImageSize);
            qDebug() << "CamDevCtrl::ReceiveACProcHID: all done";
            // Cleared before the signal, so that a directly called slot can request the next image
            // without having its flag reset afterwards.
            m_bAcActive.store(false);
            const int size = qBound(0, acImageSize.load(), kFrameBufferSize);
            emit sigACNewFrame(QByteArray(reinterpret_cast<const char *>(m_pFrameBuffer[0]), size), nDevNum);
            break;
        }
        FindMissedSeq(groupFirst, groupFirst + kImagePacketsPerGroup);
        if (!acMissedRuns.isEmpty())
            RequestMissedSeq(nDevNum);
        else
            send_ac_sendimg(acImageCode, acGroup + 1, nDevNum);
        break;
    case DAT_AC_IMAGE_PART: {
        const int index = le::i32(packet->bytes + 8);
        // Accepts only packets of the run now requested, so a straggler from an earlier run is
        // dropped.
        const bool inRun = acRunIndex >= 0 && acRunIndex < acMissedRuns.size() &&
                           index >= acMissedRuns[acRunIndex].first &&
                           index <= acMissedRuns[acRunIndex].second;
        // Only what was stored counts as received, so nothing is left with a hole.
        if (inRun && PacketToImage16HID(packet, m_pFrameBuffer[0], bytesRead, nDevNum))
            acReceived[index] = 1;
        else if (!inRun && m_dropLog.drop(nDevNum, DropLog::eResendOutsideRun))
            qDebug() << "CamDevCtrl::ReceiveACProcHID() resent packet outside the run:" << index;
        break;
    }
    case DAT_AC_IMAGE_PART_END:
        if (acMissedRuns.isEmpty()) {
            qDebug() << "CamDevCtrl::ReceiveACProcHID() no resend running, end of part ignored";
            break;
        }
        // Moves to the next run. After the last one the whole group is scanned again, because
        // resent packets can be lost too; what is still missing starts another round.
        ++acRunIndex;
        if (acRunIndex < acMissedRuns.size()) {
            send_ac_sendimg_part(nDevNum);
            break;
        }
        FindMissedSeq(groupFirst, groupFirst + kImagePacketsPerGroup);
        if (!acMissedRuns.isEmpty())
            RequestMissedSeq(nDevNum);
        else if (acGroup < kCalibImageGroups)
            send_ac_sendimg(acImageCode, acGroup + 1, nDevNum);
        break;
    default:
        break;
    }
}

namespace {

void logBlock(const char *title, const RegisterBlock &b)
{
    qDebug() << title;
    qDebug().noquote() << QString::asprintf("setting = %d", b.setting);
    qDebug().noquote() << QString::asprintf("num_reg = %d, (%02X%02X, %02X), (%02X%02X, %02X)", b.num_reg,
                                            b.reg1 >> 8, b.reg1 & 0xFF, b.val1, b.reg2 >> 8, b.reg2 & 0xFF,
                                            b.val2);
    qDebug().noquote() << QString::asprintf("gain = %02X %02X", b.gain[0], b.gain[1]);
    qDebug().noquote() << registerOptionText(b);
}

} // namespace

// Sends two commands in a fixed order: zeroed coordinate ratios first, then, after 500 ms, the
// calibration record. The pause blocks the calling thread.
void CamDevCtrl::send_set_calib_parameter(const double *tp, uchar ceiling, uchar rear, short width,
                                          short height, int lensCode, uchar lensFlag, bool hasTweak,
                                          int tweakCount, const float *tweakPairs, bool hasSettings,
                                          int yThreshold1, int yThreshold2, int nDevNum, int fwRevision)
{
    // Twelve bytes: a 32-bit integer followed by a 64-bit float, both zero.
    unsigned char fix[12] = {};
    le::put32(fix, 0);
    le::putF64(fix + 4, 0.0);
    hid_SendPacket(fix, CMD_SET_FIX_COORD_RATIO, 12, nDevNum, false);
    SkyloUtils::sleepMs(500);

    tCalibParameter c;
    // Without model parameters the record carries zeros in their place.
    for (int i = 0; i < kModelParamCount; ++i)
        c.m_tp[i] = tp ? tp[i] : 0.0;
    c.width = static_cast<uint16_t>(width);
    c.height = static_cast<uint16_t>(height);
    c.ceiling = ceiling;
    c.rear = rear;
    c.lensCode = static_cast<uint8_t>(lensCode);
    c.lensFlag = lensFlag;
    if (hasTweak && tweakPairs) {
        // The record has room for 25 pairs.
        c.tweakCount = qBound(0, tweakCount, kTweakPairsMax);
        // Pairs lie flat as x, y, x, y. A count of 30 is cut to 25, so 50 floats are read; the
        // caller's array must hold two floats for each pair used.
        for (int i = 0; i < c.tweakCount; ++i) {
            c.tweak[i][0] = tweakPairs[2 * i];
            c.tweak[i][1] = tweakPairs[2 * i + 1];
        }
    }
    // Without settings, both blocks keep the values tCalibParameter starts with.
    if (hasSettings) {
        c.pt_setting = penTrackingPreset(lensCode, fwRevision);
        c.ft_setting = fingerTrackingPreset(lensCode, fwRevision, yThreshold1, yThreshold2);
    }

    qDebug() << "CamDevCtrl::send_set_calib_parameter:";
    for (int i = 0; i < kModelParamCount; ++i)
        qDebug().noquote() << QString::asprintf("m_tp[%2d] = %e;", i, c.m_tp[i]);
    qDebug() << width << height << ceiling << rear << lensCode << lensFlag;
    qDebug() << "tweak count" << c.tweakCount;
    for (int i = 0; i < c.tweakCount; ++i)
        qDebug() << i << c.tweak[i][0] << c.tweak[i][1];
    if (hasSettings) {
        logBlock("pt_setting:", c.pt_setting);
        logBlock("ft_setting:", c.ft_setting);
    }

    unsigned char record[kCalibParameterSize];
    writeCalibParameter(c, record);
    hid_SendPacket(record, CMD_SET_CALIB_PARAMETER, kCalibParameterSize, nDevNum, false);
}

// Does not wait for a reply. The module's reports arrive through the receive loop, which
// startManualActivity therefore starts first.
bool CamDevCtrl::send_mc_start(int nDevNum)
{
    return hid_SendPacket(nullptr, CMD_MC_START, 0, nDevNum, false);
}

// The module reports the finished mark through sigMCNextStep, and the controller compares that
// number with the index sent here.
bool CamDevCtrl::send_mc_pattern_start(int index, int nDevNum)
{
    unsigned char b[4];
    le::put32(b, static_cast<uint32_t>(index));
    return hid_SendPacket(b, CMD_MC_PATTERN_START, 4, nDevNum, false);
}

// Asked for once the last mark is done. The answer also comes through sigMCNextStep, told apart by
// its length of 200.
bool CamDevCtrl::send_mc_get_input_point(int nDevNum)
{
    return hid_SendPacket(nullptr, CMD_MC_GET_INPUT_POINT, 0, nDevNum, false);
}

bool CamDevCtrl::send_mc_cancel(int nDevNum)
{
    return hid_SendPacket(nullptr, CMD_MC_CANCEL, 0, nDevNum, false);
}

// Stores one mask chunk and returns the number of the chunk to ask for next. 0 means the read has
// failed, and kMaskChunkCount means it is finished.
int CamDevCtrl::storeMaskChunk(const CamPacket *packet, int bytesRead)
{
    const int chunk = packet->bytes[8];
    // Chunks come in order, one after the other; anything else ends the read.
    if (chunk != m_nMaskExpectedChunk || chunk >= kMaskChunkCount) {
        qDebug() << "CamDevCtrl::storeMaskChunk() unexpected chunk" << chunk << "awaited"
                 << m_nMaskExpectedChunk;
        return 0;
    }
    const int offset = chunk * kCamChunkData;
    // The last chunk carries just the rest. Were a chunk 100 bytes and the mask 250, chunk 2 would
    // start at 200 and hold 50.
    const int n = chunk == kMaskChunkCount - 1 ? kCameraMaskSize - offset : kCamChunkData;
    // A short transfer lacks mask bytes: storing it would leave zeros in their place.
    if (bytesRead < 9 + n) {
        qDebug() << "CamDevCtrl::storeMaskChunk() chunk" << chunk << "short, read" << bytesRead;
        return 0;
    }
    std::memcpy(m_CameraMask + offset, packet->bytes + 9, static_cast<size_t>(n));
    // Adds to what earlier chunks left, so maskLen must be zero when a read begins at chunk 0.
    maskLen = qMin(maskLen + n, kCameraMaskSize);
    if (chunk == kMaskChunkCount - 1) {
        emit sigReceiveMask(QByteArray(reinterpret_cast<const char *>(m_CameraMask), maskLen));
        return kMaskChunkCount;
    }
    return chunk + 1;
}

void CamDevCtrl::request_get_mask(int chunk)
{
    // At most one request per chunk: each reply must be the next chunk.
    for (int k = chunk; k >= 0 && k < kMaskChunkCount;) {
        qDebug() << "CamDevCtrl::request_get_mask :" << k;
        // Both members are set before sending, because the reply wait inside hid_SendPacket uses
        // them. The zero ends the loop if the wait yields no chunk.
        m_nMaskExpectedChunk = k;
        m_nMaskNextChunk = 0;
        const unsigned char b = static_cast<unsigned char>(k);
        if (!hid_SendPacket(&b, CMD_GET_MASK, 1, 0, true))
            break;
        const int next = m_nMaskNextChunk;
        // Goes on only if the reply was exactly the chunk asked for. With three chunks, next runs
        // 1, 2, 3, and 3 stops the loop.
        if (next != k + 1 || next >= kMaskChunkCount)
            break;
        k = next;
    }
}

// Sends the mask to module 0; a null or empty mask sends nothing. The caller's buffer must hold
// len bytes.
void CamDevCtrl::send_mask(const unsigned char *mask, int len)
{
    if (!mask || len <= 0)
        return;
    // Logs the first, second and last mask byte as a sample, with 0 for positions that len does
    // not reach.
    qDebug() << "CamDevCtrl::send_mask()" << mask[0] << (len > 1 ? mask[1] : 0)
             << (len > kCameraMaskSize - 1 ? mask[kCameraMaskSize - 1] : 0);
    const std::vector<unsigned char> copy(mask, mask + len);
    hid_SendPacket(copy.data(), CMD_SET_MASK, len, 0, false);
}
