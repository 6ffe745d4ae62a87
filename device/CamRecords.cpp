/*
 * Maps calibration and sensor records between host structs and fixed byte offsets, and builds the
 * register presets that go into them. Both record types embed register blocks through the same
 * pair of block functions, so a change to the block layout affects EEPROM data, calibration data
 * and block comparison together. Each reader mirrors its writer's offsets, and the two must be
 * changed in step. Buffers belong to the caller and must have the full record size, since the
 * record functions do not receive a length.
 */
#include "device/CamRecords.h"

#include "device/CamPacket.h"
#include "foundation/Edition.h"

#include <algorithm>
#include <cstring>

// Compares the packed 27-byte images instead of the structs, so padding cannot influence the
// result. Without the gap, writeRegisterBlock fills all 27 bytes (10 before the options, 17
// options), and no uninitialised byte reaches memcmp.
bool RegisterBlock::operator==(const RegisterBlock &o) const
{
    unsigned char a[kRegisterBlockSize];
    unsigned char b[kRegisterBlockSize];
    writeRegisterBlock(*this, a);
    writeRegisterBlock(o, b);
    return std::memcmp(a, b, sizeof a) == 0;
}

void writeRegisterBlock(const RegisterBlock &block, unsigned char *p, bool gapAfterNumReg)
{
    p[0] = block.setting;
    p[1] = block.num_reg;
    // With the gap, everything behind num_reg moves by one byte and the block takes 28 bytes. The
    // gap byte p[2] is not written here; writeEeprom has already zeroed it.
    unsigned char *q = p + (gapAfterNumReg ? 3 : 2);
    le::put16(q, block.reg1);
    le::put16(q + 2, block.reg2);
    q[4] = block.val1;
    q[5] = block.val2;
    q[6] = block.gain[0];
    q[7] = block.gain[1];
    std::memcpy(q + 8, block.option, sizeof block.option);
}

RegisterBlock readRegisterBlock(const unsigned char *p, bool gapAfterNumReg)
{
    RegisterBlock block;
    block.setting = p[0];
    block.num_reg = p[1];
    const unsigned char *q = p + (gapAfterNumReg ? 3 : 2);
    block.reg1 = le::u16(q);
    block.reg2 = le::u16(q + 2);
    block.val1 = q[4];
    block.val2 = q[5];
    block.gain[0] = q[6];
    block.gain[1] = q[7];
    std::memcpy(block.option, q + 8, sizeof block.option);
    return block;
}

// Shows 17 option bytes as 15 numbers, because bytes 6 and 7 and bytes 9 and 10 each form one
// low-byte-first value. Bytes 44 and 1 print as 300.
QString registerOptionText(const RegisterBlock &block)
{
    const uint8_t *o = block.option;
    return QString::asprintf(
        "option:\n    %d, %d, %d, %d\n    %d, %d\n    %d, %d\n    %d, %d\n    %d, %d, %d, %d, %d", o[0], o[1],
        o[2], o[3], o[4], o[5], o[6] | (o[7] << 8), o[8], o[9] | (o[10] << 8), o[11], o[12], o[13], o[14],
        o[15], o[16]);
}

namespace {

// Leaves gain[1] and the options at zero; each preset fills in its own.
RegisterBlock presetHead(uint8_t val1)
{
    RegisterBlock b;
    b.setting = 1;
    b.num_reg = 1;
    b.reg1 = 0x5000;
    b.reg2 = 0x0000;
    b.val1 = val1;
    b.val2 = 0;
    b.gain[0] = 0;
    return b;
}

// The module reads the row thresholds as a remainder and a quotient of 256 (truncating).
void putThreshold(uint8_t *option, int value)
{
    // 300 is stored as 44 and 1, which registerOptionText joins again as 44 + 256.
    option[0] = static_cast<uint8_t>(value % 256);
    option[1] = static_cast<uint8_t>(value / 256);
}

// Writes consecutive options from index first on and leaves the rest as they are. The values must
// end by index 16, as there is no bounds check.
void setOptions(RegisterBlock &b, std::initializer_list<int> values, int first)
{
    int i = first;
    for (int v : values)
        b.option[i++] = static_cast<uint8_t>(v);
}

} // namespace

RegisterBlock penTrackingPreset(int lensCode, int fwRevision)
{
    RegisterBlock b = presetHead(0x27);
    int gain = 0x20;
    int o0 = 3, o1 = 4, o2 = 30;
    if (lensCode == 1) {
        gain = 0x18, o0 = 7, o1 = 12, o2 = 80;
    } else if (lensCode == 2) {
        if (fwRevision <= 10)
            gain = 0x20, o0 = 8, o1 = 11, o2 = 40;
        else
            gain = 0x20, o0 = 11, o1 = 12, o2 = 20;
    } else if (lensCode == 3) {
        if (fwRevision < 10)
            gain = 0x10, o0 = 7, o1 = 12, o2 = 80;
        else if (fwRevision == 10)
            gain = 0x18, o0 = 8, o1 = 11, o2 = 40;
        else
            gain = 0x18, o0 = 4, o1 = 5, o2 = 50;
    }
    b.gain[1] = static_cast<uint8_t>(gain);
    // These fifteen values fill indices 0 to 14; the last two are set separately below.
    setOptions(b, {o0, o1, o2, 5, 0, 30, 0, 0, 30, 0, 0, 5, 1, 0, 0}, 0);
    b.option[15] = (lensCode >= 1 && lensCode <= 3) ? 25 : 30;
    b.option[16] = 0;
    return b;
}

// The edition affects only lens 3 with firmware above revision 10.
RegisterBlock fingerTrackingPreset(int lensCode, int fwRevision, int yThreshold1, int yThreshold2)
{
#if EDITION_CODE == EDITION_VELMORA
    constexpr int kLens3NewGain = 0x18;
#else
    constexpr int kLens3NewGain = 0x20;
#endif
    RegisterBlock b = presetHead(0xA7);
    // An unlisted lens code gets a minimal block: both thresholds are ignored and options 4 to 16
    // stay zero.
    if (lensCode < 1 || lensCode > 3) {
        b.gain[1] = 1;
        setOptions(b, {0, 5, 10, 5}, 0);
        return b;
    }
    if (lensCode == 1) {
        b.gain[1] = 0x18;
        // Fills indices 0 to 5 only. Indices 6, 7, 9 and 10 are left for the thresholds written
        // after the lens cases, which is why 8 and 11 are set one by one.
        setOptions(b, {7, 12, 80, 5, 24, 30}, 0);
        b.option[8] = 30;
        b.option[11] = 5;
    } else if (lensCode == 2) {
        b.gain[1] = 0x20;
        setOptions(b, {4, 5, 20, 5, 0, 30}, 0);
        b.option[8] = 20;
        b.option[11] = 5;
    } else if (fwRevision <= 10) {
        b.gain[1] = 0x20;
        setOptions(b, {2, 3, 12, 4, 24, 30}, 0);
        b.option[8] = 7;
        b.option[11] = 2;
    } else {
        b.gain[1] = kLens3NewGain;
        setOptions(b, {5, 6, 40, 5, 0, 30}, 0);
        b.option[8] = 30;
        b.option[11] = 5;
    }
    putThreshold(b.option + 6, yThreshold1);
    putThreshold(b.option + 9, yThreshold2);
    setOptions(b, {1, 0, 5, 10, 5}, 12);
    return b;
}

// Reads all 25 tweak pairs whatever ac_tweak_num says, and takes that count as stored, without
// limiting it to 0..25. Bytes 326 and 386 to 391 are skipped.
tEEPROM readEeprom(const unsigned char *p)
{
    tEEPROM e;
    e.length = le::i16(p + 0);
    e.version = le::i16(p + 2);
    e.window_width = le::i16(p + 4);
    e.window_height = le::i16(p + 6);
    for (int i = 0; i < 13; ++i)
        e.m_tp[i] = le::f64(p + 8 + 8 * i);
    e.Ceiling = p[112];
    e.Rear = p[113];
    e.modeFT = p[114];
    e.lens = p[115];
    e.ac_tweak_num = le::i32(p + 116);
    for (int i = 0; i < 25; ++i) {
        e.ac_tweak[i][0] = le::f32(p + 120 + 8 * i);
        e.ac_tweak[i][1] = le::f32(p + 124 + 8 * i);
    }
    e.window_width2 = le::i16(p + 320);
    e.window_height2 = le::i16(p + 322);
    e.Ceiling2 = p[324];
    e.Rear2 = p[325];
    e.lens2 = p[327];
    e.imageReverse = p[328];
    e.imageReverse2 = p[329];
    e.pt_setting = readRegisterBlock(p + 330);
    // The gap makes this block 28 bytes long, so it ends exactly where fix_coord begins: 357 + 28
    // = 385.
    e.ft_setting = readRegisterBlock(p + 357, true);
    e.fix_coord = p[385];
    e.fix_coord_ratio = le::f64(p + 392);
    return e;
}

void writeEeprom(const tEEPROM &e, unsigned char *p)
{
    // Must come first: it zeroes the bytes no field covers, including the gap inside the finger
    // block.
    std::memset(p, 0, kEepromSize);
    le::put16(p + 0, static_cast<uint16_t>(e.length));
    le::put16(p + 2, static_cast<uint16_t>(e.version));
    le::put16(p + 4, static_cast<uint16_t>(e.window_width));
    le::put16(p + 6, static_cast<uint16_t>(e.window_height));
    for (int i = 0; i < 13; ++i)
        le::putF64(p + 8 + 8 * i, e.m_tp[i]);
    p[112] = e.Ceiling;
    p[113] = e.Rear;
    p[114] = e.modeFT;
    p[115] = e.lens;
    le::put32(p + 116, static_cast<uint32_t>(e.ac_tweak_num));
    for (int i = 0; i < 25; ++i) {
        le::putF32(p + 120 + 8 * i, e.ac_tweak[i][0]);
        le::putF32(p + 124 + 8 * i, e.ac_tweak[i][1]);
    }
    le::put16(p + 320, static_cast<uint16_t>(e.window_width2));
    le::put16(p + 322, static_cast<uint16_t>(e.window_height2));
    p[324] = e.Ceiling2;
    p[325] = e.Rear2;
    p[327] = e.lens2;
    p[328] = e.imageReverse;
    p[329] = e.imageReverse2;
    writeRegisterBlock(e.pt_setting, p + 330);
    writeRegisterBlock(e.ft_setting, p + 357, true);
    p[385] = e.fix_coord;
    le::putF64(p + 392, e.fix_coord_ratio);
}

void writeCalibParameter(const tCalibParameter &c, unsigned char *p)
{
    std::memset(p, 0, kCalibParameterSize);
    for (int i = 0; i < 13; ++i)
        le::putF64(p + 8 * i, c.m_tp[i]);
    le::put16(p + 104, c.width);
    le::put16(p + 106, c.height);
    p[108] = c.ceiling;
    p[109] = c.rear;
    p[110] = c.lensCode;
    p[111] = c.lensFlag;
    // Limits both the stored count and the loop to the 25 slots: 30 becomes 25, and a negative
    // count becomes 0. Unused slots keep the zeros from memset.
    const int count = std::clamp(c.tweakCount, 0, kTweakPairsMax);
    le::put32(p + 112, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        le::putF32(p + 116 + 8 * i, c.tweak[i][0]);
        le::putF32(p + 120 + 8 * i, c.tweak[i][1]);
    }
    writeRegisterBlock(c.pt_setting, p + 316);
    // No gap here, unlike in the EEPROM: 343 + 27 gives the record size of 370.
    writeRegisterBlock(c.ft_setting, p + 343);
}

tCalibParameter readCalibParameter(const unsigned char *p)
{
    tCalibParameter c;
    for (int i = 0; i < 13; ++i)
        c.m_tp[i] = le::f64(p + 8 * i);
    c.width = le::u16(p + 104);
    c.height = le::u16(p + 106);
    c.ceiling = p[108];
    c.rear = p[109];
    c.lensCode = p[110];
    c.lensFlag = p[111];
    c.tweakCount = le::i32(p + 112);
    for (int i = 0; i < 25; ++i) {
        c.tweak[i][0] = le::f32(p + 116 + 8 * i);
        c.tweak[i][1] = le::f32(p + 120 + 8 * i);
    }
    c.pt_setting = readRegisterBlock(p + 316);
    c.ft_setting = readRegisterBlock(p + 343);
    return c;
}

// A result of 0 may be a real mark or a payload that is too short. Bytes after the fourth are
// ignored.
int decodeMcPatternEnd(const QByteArray &payload)
{
    if (payload.size() < 4)
        return 0;
    return le::i32(reinterpret_cast<const unsigned char *>(payload.constData()));
}

QVector<QPointF> decodeMcInputPoints(const QByteArray &payload)
{
    QVector<QPointF> points;
    // 25 points of two 4-byte floats make 200 bytes, so the exact size check keeps the reads below
    // within the payload.
    if (payload.size() != 200)
        return points;
    const auto *p = reinterpret_cast<const unsigned char *>(payload.constData());
    points.reserve(25);
    for (int i = 0; i < 25; ++i)
        points.append(QPointF(le::f32(p + 8 * i), le::f32(p + 8 * i + 4)));
    return points;
}
