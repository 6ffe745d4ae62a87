#pragma once

#include "foundation/CalibPointCount.h"

#include <cstdint>
#include <cstring>

// One packet of the camera module link: 512 bytes in both directions, a 32-bit command code,
// a 32-bit length and up to 504 payload bytes. Everything on the wire is little-endian and
// read or written field by field at fixed offsets.

constexpr int kCamPacketSize = 512;
constexpr int kCamHeaderSize = 8;
constexpr int kCamMaxPayload = 504;   // single packet
constexpr int kCamChunkData = 503;    // data bytes behind the chunk number
constexpr int kImagePixelOffset = 16; // image packets: index at 8, frame size at 12, pixels from 16
constexpr int kImageMaxPixels = 496;
constexpr int kImagePacketsPerGroup = 24;
constexpr int kImageGroupBytes = 11520;
constexpr int kCalibImagePackets = 1920; // 80 groups of a 1280 by 720 image
constexpr int kCalibImageGroups = 80;
constexpr int kCalibImageSize = 921600;
constexpr int kLiveFrameSize = 230400;
constexpr int kFrameBufferSize = 3686400;
constexpr int kCameraMaskSize = 28801;
constexpr int kMaskChunkCount = 58;
constexpr int kEepromSize = 400;
constexpr int kCalibParameterSize = 370;
constexpr int kTweakPairsMax = 25;

constexpr uint16_t kCamVendorId = 0x16D0;
constexpr uint16_t kCamProductId = 0x0F8C;
constexpr unsigned char kEpOut = 0x03;
constexpr unsigned char kEpIn = 0x83;
constexpr unsigned char kEpLive = 0x84;

enum CAM_COMMAND : uint32_t
{
    CMD_SENDVERSION = 0x1003,
    DAT_VERSION = 0x1004,
    CMD_IIC_RD = 0x1005,
    CMD_IIC_WR = 0x1006,
    DAT_IMG = 0x1008,
    DAT_IMGEND = 0x1009,
    CMD_SENDPOS = 0x100A,
    DAT_TC_PACKET = 0x100B,
    RES_ACK = 0x100C,
    RES_NAK = 0x100D,
    CMD_AC_BLACK_START = 0x1010,
    CMD_AC_WHITE_START = 0x1011,
    CMD_AC_PATTERN_START = 0x1012,
    CMD_AC_SENDIMG = 0x1013,
    RES_AC_BLACK_END = 0x1014,
    RES_AC_WHITE_END = 0x1015,
    RES_AC_PATTERN_END = 0x1016,
    DAT_AC_IMAGE = 0x1017,
    DAT_AC_IMGEND = 0x1018,
    CMD_AC_PATTERN_CENTER = 0x1019,
    DAT_AC_PATTERN_CENTER = 0x101A,
    DAT_AC_CALIB_PARAMETER = 0x101B,
    RES_AC_RESULT = 0x1020,
    CMD_VEXLO_START = 0x1100,
    CMD_VEXLO_END = 0x1101,
    CMD_VEXLO_ALIVE = 0x1102,
    DAT_TC_CUSTOM_HID = 0x1103,
    CMD_MC_START = 0x1104,
    CMD_MC_END = 0x1105,
    CMD_MC_CANCEL = 0x1106,
    CMD_MC_PATTERN_START = 0x1107,
    RES_MC_PATTERN_DONE = 0x1108,
    RES_MC_PATTERN_END = 0x1109,
    CMD_MC_PATTERN_CENTER = 0x110A,
    RES_MC_RESULT = 0x110B,
    CMD_SENDFRM_MONO = 0x110C,
    CMD_SET_MONO_BIN = 0x110D,
    CMD_SETUP_ALIVE = 0x110E,
    CMD_START_TRACKING = 0x110F,
    CMD_STOP_TRACKING = 0x1110,
    RES_DEBUG = 0x1111,
    CMD_SET_FINGER_TOUCH_MODE = 0x1112,
    CMD_TC_DEBUG_SENDIMG = 0x1114,
    DAT_TC_IMAGE = 0x1115,
    DAT_TC_IMGEND = 0x1116,
    CMD_SET_TRANSFER_MODE = 0x1117,
    CMD_SEND_OPTION = 0x1118,
    DAT_OPTION = 0x1119,
    CMD_SET_SERIAL_NUMBER = 0x111A,
    CMD_GET_EEPROM = 0x111C,
    DAT_EEPROM = 0x111D,
    DAT_TC_DUAL_MODE = 0x111E,
    CMD_AC_RESULT_GENERATE = 0x111F,
    RES_AC_RESULT_GENERATE_END = 0x1120,
    CMD_AC_SENDIMG_PART = 0x1121,
    DAT_AC_IMAGE_PART = 0x1122,
    CMD_SET_CALIB_PARAMETER = 0x1123,
    RES_AC_READY_END = 0x1124,
    CMD_MC_GET_INPUT_POINT = 0x1125,
    DAT_MC_INPUT_POINT = 0x1126,
    CMD_SET_IMAGE_REVERSE = 0x1128,
    DAT_AC_IMAGE_PART_END = 0x1129,
    CMD_SET_FIX_COORD_RATIO = 0x112A,
    CMD_GET_MASK = 0x112C,
    DAT_MASK = 0x112D,
    CMD_SET_MASK = 0x112E,
};

// A packet buffer; the bytes are the wire image, read through the accessors below.
struct CamPacket
{
    unsigned char bytes[kCamPacketSize];

    void clear() { std::memset(bytes, 0, sizeof bytes); }
    uint32_t code() const;
    int32_t length() const;
    const unsigned char *payload() const { return bytes + kCamHeaderSize; }
};

// Little-endian field access at a byte offset.
namespace le {
uint16_t u16(const unsigned char *p);
int16_t i16(const unsigned char *p);
uint32_t u32(const unsigned char *p);
int32_t i32(const unsigned char *p);
float f32(const unsigned char *p);
double f64(const unsigned char *p);
void put16(unsigned char *p, uint16_t v);
void put32(unsigned char *p, uint32_t v);
void putF32(unsigned char *p, float v);
void putF64(unsigned char *p, double v);
} // namespace le

// Builds a single packet: code, length and len payload bytes (zeros behind). len is 0..504.
void buildCamPacket(CamPacket &packet, uint32_t code, const void *data, int len);

// Where image packet `index` lands in a frame buffer (groups of 24 packets, 11,520 bytes each).
inline int imagePacketOffset(int index)
{
    return (index / kImagePacketsPerGroup) * kImageGroupBytes +
           (index % kImagePacketsPerGroup) * kImageMaxPixels;
}
