// The one-line trace of a packet and the command names it uses.
#include "device/CamDevCtrl.h"

#include <QDebug>
#include <QTime>

#include <initializer_list>

namespace {

struct CodeName
{
    uint32_t code;
    const char *name;
};

// Searched from the front by nameOf, so order affects only speed. packetTraceText prints these
// names through %s, which makes an entry here necessary for each code its name-printing branches
// accept.
const CodeName kNames[] = {
    {CMD_SENDVERSION, "CMD_SENDVERSION"},
    {DAT_VERSION, "DAT_VERSION"},
    {CMD_IIC_RD, "CMD_IIC_RD"},
    {CMD_IIC_WR, "CMD_IIC_WR"},
    {DAT_IMG, "DAT_IMG"},
    {DAT_IMGEND, "DAT_IMGEND"},
    {CMD_SENDPOS, "CMD_SENDPOS"},
    {DAT_TC_PACKET, "DAT_TC_PACKET"},
    {RES_ACK, "RES_ACK"},
    {RES_NAK, "RES_NAK"},
    {CMD_AC_BLACK_START, "CMD_AC_BLACK_START"},
    {CMD_AC_WHITE_START, "CMD_AC_WHITE_START"},
    {CMD_AC_PATTERN_START, "CMD_AC_PATTERN_START"},
    {CMD_AC_SENDIMG, "CMD_AC_SENDIMG"},
    {RES_AC_BLACK_END, "RES_AC_BLACK_END"},
    {RES_AC_WHITE_END, "RES_AC_WHITE_END"},
    {RES_AC_PATTERN_END, "RES_AC_PATTERN_END"},
    {DAT_AC_IMAGE, "DAT_AC_IMAGE"},
    {DAT_AC_IMGEND, "DAT_AC_IMGEND"},
    {CMD_AC_PATTERN_CENTER, "CMD_AC_PATTERN_CENTER"},
    {DAT_AC_PATTERN_CENTER, "DAT_AC_PATTERN_CENTER"},
    {DAT_AC_CALIB_PARAMETER, "DAT_AC_CALIB_PARAMETER"},
    {RES_AC_RESULT, "RES_AC_RESULT"},
    {CMD_VEXLO_START, "CMD_VEXLO_START"},
    {CMD_VEXLO_END, "CMD_VEXLO_END"},
    {CMD_VEXLO_ALIVE, "CMD_VEXLO_ALIVE"},
    {DAT_TC_CUSTOM_HID, "DAT_TC_CUSTOM_HID"},
    {CMD_MC_START, "CMD_MC_START"},
    {CMD_MC_END, "CMD_MC_END"},
    {CMD_MC_CANCEL, "CMD_MC_CANCEL"},
    {CMD_MC_PATTERN_START, "CMD_MC_PATTERN_START"},
    {RES_MC_PATTERN_DONE, "RES_MC_PATTERN_DONE"},
    {RES_MC_PATTERN_END, "RES_MC_PATTERN_END"},
    {CMD_MC_PATTERN_CENTER, "CMD_MC_PATTERN_CENTER"},
    {RES_MC_RESULT, "RES_MC_RESULT"},
    {CMD_SENDFRM_MONO, "CMD_SENDFRM_MONO"},
    {CMD_SET_MONO_BIN, "CMD_SET_MONO_BIN"},
    {CMD_SETUP_ALIVE, "CMD_SETUP_ALIVE"},
    {CMD_START_TRACKING, "CMD_START_TRACKING"},
    {CMD_STOP_TRACKING, "CMD_STOP_TRACKING"},
    {RES_DEBUG, "RES_DEBUG"},
    {CMD_SET_FINGER_TOUCH_MODE, "CMD_SET_FINGER_TOUCH_MODE"},
    {CMD_TC_DEBUG_SENDIMG, "CMD_TC_DEBUG_SENDIMG"},
    {DAT_TC_IMAGE, "DAT_TC_IMAGE"},
    {DAT_TC_IMGEND, "DAT_TC_IMGEND"},
    {CMD_SET_TRANSFER_MODE, "CMD_SET_TRANSFER_MODE"},
    {CMD_SEND_OPTION, "CMD_SEND_OPTION"},
    {DAT_OPTION, "DAT_OPTION"},
    {CMD_SET_SERIAL_NUMBER, "CMD_SET_SERIAL_NUMBER"},
    {CMD_GET_EEPROM, "CMD_GET_EEPROM"},
    {DAT_EEPROM, "DAT_EEPROM"},
    {DAT_TC_DUAL_MODE, "DAT_TC_DUAL_MODE"},
    {CMD_AC_RESULT_GENERATE, "CMD_AC_RESULT_GENERATE"},
    {RES_AC_RESULT_GENERATE_END, "RES_AC_RESULT_GENERATE_END"},
    {CMD_AC_SENDIMG_PART, "CMD_AC_SENDIMG_PART"},
    {DAT_AC_IMAGE_PART, "DAT_AC_IMAGE_PART"},
    {CMD_SET_CALIB_PARAMETER, "CMD_SET_CALIB_PARAMETER"},
    {RES_AC_READY_END, "RES_AC_READY_END"},
    {CMD_MC_GET_INPUT_POINT, "CMD_MC_GET_INPUT_POINT"},
    {DAT_MC_INPUT_POINT, "DAT_MC_INPUT_POINT"},
    {CMD_SET_IMAGE_REVERSE, "CMD_SET_IMAGE_REVERSE"},
    {DAT_AC_IMAGE_PART_END, "DAT_AC_IMAGE_PART_END"},
    {CMD_SET_FIX_COORD_RATIO, "CMD_SET_FIX_COORD_RATIO"},
    {CMD_GET_MASK, "CMD_GET_MASK"},
    {DAT_MASK, "DAT_MASK"},
    {CMD_SET_MASK, "CMD_SET_MASK"},
};

// Returns nullptr for a code without a table entry. The pointer refers to a string literal, so
// callers may keep it without owning it.
const char *nameOf(uint32_t code)
{
    for (const CodeName &n : kNames) {
        if (n.code == code)
            return n.name;
    }
    return nullptr;
}

bool isOneOf(uint32_t code, std::initializer_list<uint32_t> codes)
{
    for (uint32_t c : codes) {
        if (c == code)
            return true;
    }
    return false;
}

// Both ends belong to the range.
bool inRange(uint32_t code, uint32_t first, uint32_t last)
{
    return code >= first && code <= last;
}

} // namespace

// Names a code only if it lies in one of the ranges below, which are narrower than kNames: 0x1005
// gives CMD_IIC_RD, while 0x1108 gives "Invalid Command" although the table lists
// RES_MC_PATTERN_DONE. Adding a table entry alone therefore does not change the result here.
QString CamDevCtrl::GetCommandName(int code)
{
    // A negative argument becomes a large unsigned value, falls outside all the ranges and ends as
    // "Invalid Command".
    const uint32_t c = static_cast<uint32_t>(code);
    const bool named = inRange(c, 0x1003, 0x1006) || inRange(c, 0x100A, 0x100D) ||
                       inRange(c, 0x1010, 0x101B) || c == 0x1020 || inRange(c, 0x1100, 0x1107) ||
                       inRange(c, 0x1109, 0x110B) || inRange(c, 0x110E, 0x1110) || inRange(c, 0x1114, 0x1119);
    const char *name = named ? nameOf(c) : nullptr;
    return name ? QString::fromLatin1(name) : QStringLiteral("Invalid Command");
}

// Picks a format by command code and reads the payload fields that format needs. The result is
// empty for the codes deliberately left untraced and for a RES_ACK whose length matches none of
// the known forms. The length field is printed but not used as a bound; the highest offset read,
// 48 plus 4 bytes, stays inside the 512-byte buffer whatever the length says.
QString CamDevCtrl::packetTraceText(const CamPacket *packet)
{
    // Offsets below count from the packet start, so b + 8 is the first payload byte.
    const unsigned char *b = packet->bytes;
    const uint32_t code = packet->code();
    const int len = packet->length();
    // May be nullptr here; the branches that print it accept only codes listed in kNames, and the
    // others spell the name out or leave it away.
    const char *name = nameOf(code);
    QString text;

    // For these codes only the length is shown, and the payload is not decoded.
    if (isOneOf(code, {CMD_SENDVERSION,
                       CMD_AC_BLACK_START,
                       CMD_AC_WHITE_START,
                       CMD_AC_PATTERN_START,
                       RES_AC_BLACK_END,
                       RES_AC_WHITE_END,
                       RES_AC_PATTERN_END,
                       CMD_AC_PATTERN_CENTER,
                       DAT_AC_PATTERN_CENTER,
                       DAT_AC_CALIB_PARAMETER,
                       CMD_MC_START,
                       CMD_MC_END,
                       CMD_MC_PATTERN_CENTER,
                       CMD_SENDFRM_MONO,
                       CMD_SETUP_ALIVE,
                       CMD_SEND_OPTION,
                       CMD_GET_EEPROM,
                       DAT_EEPROM,
                       CMD_SET_SERIAL_NUMBER,
                       DAT_TC_DUAL_MODE,
                       CMD_AC_RESULT_GENERATE,
                       RES_AC_RESULT_GENERATE_END,
                       CMD_AC_SENDIMG_PART,
                       DAT_AC_IMAGE_PART,
                       CMD_SET_CALIB_PARAMETER,
                       RES_AC_READY_END,
                       DAT_MC_INPUT_POINT})) {
        text = QString::asprintf("[0x%X]%s : Len[%d]", code, name, len);
    } else if (isOneOf(code, {RES_AC_RESULT, CMD_MC_CANCEL, CMD_MC_PATTERN_START, RES_MC_PATTERN_DONE,
                              RES_MC_PATTERN_END, RES_MC_RESULT, CMD_SET_MONO_BIN, CMD_START_TRACKING,
                              CMD_STOP_TRACKING, CMD_MC_GET_INPUT_POINT})) {
        // The first payload word is printed in hex without a 0x prefix, and the length is left
        // out.
        text = QString::asprintf("[0x%X]%s : Data[%x]", code, name, le::u32(b + 8));
    } else if (isOneOf(code, {CMD_SET_TRANSFER_MODE, CMD_SET_FINGER_TOUCH_MODE, CMD_SET_IMAGE_REVERSE})) {
        // Here the value is a single byte, unlike the 32-bit value read for CMD_TC_DEBUG_SENDIMG.
        text = QString::asprintf("[0x%X]%s : Len[%d], Data[%d]", code, name, len, b[8]);
    } else if (code == CMD_TC_DEBUG_SENDIMG) {
        text = QString::asprintf("[0x%X]%s : Len[%d], Data[%d]", code, name, len, le::i32(b + 8));
    } else if (code == DAT_VERSION) {
        // The minor part is padded to two digits: payload bytes 1 and 5 print as 1.05.
        text = QString::asprintf("[0x%X]DAT_VERSION : Len[%d], Vers[%d.%02d]", code, len, b[8], b[9]);
    } else if (code == CMD_IIC_RD || code == CMD_IIC_WR) {
        // The register address takes payload bytes 0 and 1, the data byte follows at once: 00 50
        // 27 prints as RegAddr[0x5000], Data[0x27].
        text = QString::asprintf("[0x%X]%s : RegAddr[0x%X], Data[0x%X]", code, name, le::u16(b + 8), b[10]);
    } else if (code == CMD_AC_SENDIMG) {
        text = QString::asprintf("[0x%X]CMD_AC_SENDIMG : Len[%d], Data[%d, %d]", code, len, b[8], b[9]);
    } else if (code == DAT_OPTION) {
        text = QString::asprintf("[0x%X]DAT_OPTION : Len[%d], Option[%d, %d]", code, len, b[8], b[9]);
    } else if (code == RES_NAK) {
        // The payload of a NAK is read as a command code and named by GetCommandName, with its
        // narrower ranges. The temporary QString behind qPrintable lives until the full expression
        // ends, so the pointer is still valid while asprintf runs.
        text = QString::asprintf("[0x%X]RES_NAK : Len[%d],Data[%s]", code, len,
                                 qPrintable(GetCommandName(le::i32(b + 8))));
    } else if (code == CMD_SET_FIX_COORD_RATIO) {
        // The double directly follows the 32-bit integer, at offset 12, which is not a multiple of
        // 8; le::f64 assembles it from bytes, so that does not matter.
        text = QString::asprintf("[0x%X]CMD_SET_FIX_COORD_RATIO : Len[%d], Data[%d, %f]", code, len,
                                 le::i32(b + 8), le::f64(b + 12));
    } else if (code == RES_ACK) {
        // One code carries replies of different shapes, and only the length tells them apart. 16
        // is two doubles, 44 is two doubles and seven 32-bit integers (16 + 28), 4 is one integer
        // and 0 is a bare acknowledgement. With another length the text stays empty.
        if (len == 16) {
            text = QString::asprintf("[0x%X]RES_ACK : Len[%d],Data[%f, %f]", code, len, le::f64(b + 8),
                                     le::f64(b + 16));
        } else if (len == 44) {
            text = QString::asprintf("[0x%X]RES_ACK : Len[%d],Data[%f, %f, %d, %d, %d, %d, %d, %d, %d]", code,
                                     len, le::f64(b + 8), le::f64(b + 16), le::i32(b + 24), le::i32(b + 28),
                                     le::i32(b + 32), le::i32(b + 36), le::i32(b + 40), le::i32(b + 44),
                                     le::i32(b + 48));
        } else if (len == 4) {
            text = QString::asprintf("[0x%X]RES_ACK : Len[%d], Data[%d = 0x%X]", code, len, le::i32(b + 8),
                                     le::u32(b + 8));
        } else if (len == 0) {
            text = QString::asprintf("[0x%X]RES_ACK : Len[%d]", code, len);
        }
    } else if (isOneOf(code, {DAT_IMGEND, DAT_AC_IMAGE, DAT_AC_IMGEND, RES_DEBUG}) ||
               inRange(code, 0x1100, 0x1103)) {
        // Too frequent or meaningless to trace.
    } else {
        // Reached by a code that has no branch above, even if kNames lists it, as with
        // CMD_GET_MASK. The line therefore does not prove that the code is undefined.
        text = QString::asprintf("[0x%X]Invalid Cmd : Len[%d]", code, len);
    }
    // Caps the text at 1023 characters; shorter text, including the empty one, passes unchanged.
    return text.left(1023);
}

// An empty trace text still yields a line with the time and nDevNum. noquote keeps Qt from putting
// quotation marks around the strings and escaping their contents.
void CamDevCtrl::DumpPacket(const CamPacket *packet, int nDevNum)
{
    qDebug().noquote() << QTime::currentTime().toString("HH:mm:ss.zzz") << nDevNum << packetTraceText(packet);
}
