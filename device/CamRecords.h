#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QVector>

#include <cstdint>

// The records a camera module stores and receives: the 400-byte tEEPROM it reports, the
// 370-byte tCalibParameter it is sent, and the 27-byte sensor register blocks in both.
// They are read and written field by field at their wire offsets; the structs below are
// plain host-side values, never copied to or from the wire as a whole.

struct RegisterBlock
{
    uint8_t setting = 0;
    uint8_t num_reg = 0;
    uint16_t reg1 = 0;
    uint16_t reg2 = 0;
    uint8_t val1 = 0;
    uint8_t val2 = 0;
    uint8_t gain[2] = {0, 0}; // high byte, low byte
    uint8_t option[17] = {};

    bool operator==(const RegisterBlock &o) const;
};

constexpr int kRegisterBlockSize = 27;

// gapAfterNumReg: the EEPROM's finger block keeps one unused byte behind num_reg.
void writeRegisterBlock(const RegisterBlock &block, unsigned char *p, bool gapAfterNumReg = false);
RegisterBlock readRegisterBlock(const unsigned char *p, bool gapAfterNumReg = false);

// The option lines of a block as the link logs them (both records use the same form).
QString registerOptionText(const RegisterBlock &block);

// The presets written with a new calibration when sensor settings are asked for.
RegisterBlock penTrackingPreset(int lensCode, int fwRevision);
RegisterBlock fingerTrackingPreset(int lensCode, int fwRevision, int yThreshold1, int yThreshold2);

struct tEEPROM
{
    int16_t length = 0;
    int16_t version = 0;
    int16_t window_width = 0;
    int16_t window_height = 0;
    double m_tp[13] = {};
    uint8_t Ceiling = 0;
    uint8_t Rear = 0;
    uint8_t modeFT = 0;
    uint8_t lens = 0;
    int32_t ac_tweak_num = 0;
    float ac_tweak[25][2] = {};
    int16_t window_width2 = 0;
    int16_t window_height2 = 0;
    uint8_t Ceiling2 = 0;
    uint8_t Rear2 = 0;
    uint8_t lens2 = 0;
    uint8_t imageReverse = 0;
    uint8_t imageReverse2 = 0;
    RegisterBlock pt_setting;
    RegisterBlock ft_setting;
    uint8_t fix_coord = 0;
    double fix_coord_ratio = 0.0;

    // A module counts as calibrated when its stored window is at least 1 by 1.
    bool isCalibrated() const { return window_width >= 1 && window_height >= 1; }
};

tEEPROM readEeprom(const unsigned char *p);           // 400 bytes
void writeEeprom(const tEEPROM &e, unsigned char *p); // 400 bytes, unused bytes zero

struct tCalibParameter
{
    double m_tp[13] = {};
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t ceiling = 0;
    uint8_t rear = 0;
    uint8_t lensCode = 0;
    uint8_t lensFlag = 0;
    int32_t tweakCount = 0;
    float tweak[25][2] = {};
    RegisterBlock pt_setting;
    RegisterBlock ft_setting;
};

void writeCalibParameter(const tCalibParameter &c, unsigned char *p); // 370 bytes
tCalibParameter readCalibParameter(const unsigned char *p);

// The payloads of the manual-calibration reports as sigMCNextStep carries them.
// The mark value of RES_MC_PATTERN_END (32-bit little-endian); 0 when shorter than 4 bytes.
int decodeMcPatternEnd(const QByteArray &payload);
// The 25 camera points of DAT_MC_INPUT_POINT (little-endian float pairs); empty unless 200 bytes.
QVector<QPointF> decodeMcInputPoints(const QByteArray &payload);
