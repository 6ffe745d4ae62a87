// Wire layouts: packet framing and chunking, the two records, the register presets, the trace.
#include "CamDevFixture.h"
#include "device/CamRecords.h"

#include <cstring>

using camsim::CamSimModule;

namespace {

// Starts 7, 38, 69 and repeats after 256 bytes, because 31 is odd. Chunks of 503 bytes therefore
// begin at different points of the pattern, and a swapped or shifted chunk shows up in the joined
// data.
QByteArray pattern(int n)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return b;
}

} // namespace

class CamFramingTest : public CamDevFixture
{
};

struct FramingCase
{
    int len;
    uint32_t code;
    // One entry for each expected packet. A single packet carries the payload length; in a chunked
    // transfer a full chunk carries 512 and the last one its payload plus 8.
    QVector<int> lengthFields;
};

TEST_F(CamFramingTest, PayloadsGoAsOnePacketOrAsNumberedChunks)
{
    // The cases sit on the borders. 504 bytes still fit one packet, while 505 are split into 503 +
    // 2, giving 512 and 10. 1006 is exactly two chunks, yet the last says 503 + 8 = 511, not 512.
    // 28801 is 57 * 503 + 130, so the last field is 138.
    const FramingCase cases[] = {
        {0, CMD_START_TRACKING, {0}},          {1, CMD_GET_MASK, {1}},
        {504, CMD_SET_CALIB_PARAMETER, {504}}, {505, CMD_SET_MASK, {512, 10}},
        {1006, CMD_SET_MASK, {512, 511}},      {28801, CMD_SET_MASK, QVector<int>(57, 512) << 138},
    };
    CamSimModule &m = addModule("A");
    open();
    for (const FramingCase &c : cases) {
        SCOPED_TRACE(c.len);
        m.clearReceived();
        sleeper.clear();
        const QByteArray data = pattern(c.len);
        // The result is false although the packets arrive, and also false for a closed module
        // below, so it does not tell whether anything was sent. What the module received has to be
        // checked instead.
        EXPECT_FALSE(link->hid_SendPacket(c.len ? data.constData() : nullptr, c.code, c.len, 0, false));
        const auto got = m.received();
        ASSERT_EQ(got.size(), c.lengthFields.size());
        QByteArray joined;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].code, c.code);
            EXPECT_EQ(got[i].length, c.lengthFields[i]);
            if (c.lengthFields.size() == 1) {
                joined = got[i].bytes.mid(8, c.len);
                EXPECT_EQ(got[i].bytes.mid(8 + c.len), QByteArray(504 - c.len, 0)); // zeros behind
            } else {
                // The chunk number takes the first byte behind the 8-byte header, which leaves 503
                // bytes for data instead of 504.
                EXPECT_EQ(static_cast<unsigned char>(got[i].bytes[8]), i);
                // Undoes the two meanings of the length field: 512 stands for 503 data bytes, 10
                // for 2 and 511 for 503.
                const int n = got[i].length == 512 ? 503 : got[i].length - 8;
                joined += got[i].bytes.mid(9, n);
            }
        }
        EXPECT_EQ(joined, data);
        // Chunks are paced at 10 ms; a single packet is not.
        const int chunks = c.lengthFields.size() > 1 ? c.lengthFields.size() : 0;
        // The last chunk is followed or preceded by a pause like the others: 505 bytes give two
        // chunks and two pauses.
        EXPECT_EQ(sleeper.pauses(), QVector<int>(chunks, 10));
    }
}

// With one module open, index 1 has no device. 600 bytes would need two chunks, so both the single
// and the chunked path are tried, and neither may send or pause.
TEST_F(CamFramingTest, CommandForClosedModuleIsDropped)
{
    CamSimModule &m = addModule("A");
    open();
    m.clearReceived();
    sleeper.clear();
    EXPECT_FALSE(link->hid_SendPacket(nullptr, CMD_START_TRACKING, 0, 1, false));
    EXPECT_FALSE(link->hid_SendPacket(pattern(600).constData(), CMD_SET_MASK, 600, 1, false));
    EXPECT_TRUE(m.received().isEmpty());
    EXPECT_TRUE(sleeper.pauses().isEmpty());
}

TEST(CamRecordsTest, EepromFieldsAtTheirOffsets)
{
    unsigned char p[kEepromSize] = {};
    le::put16(p + 0, 400);
    le::put16(p + 2, 3);
    le::put16(p + 4, 1920);
    le::put16(p + 6, 1080);
    // Thirteen doubles fill bytes 8 to 111, right up to the single-byte fields at 112. The values
    // differ and are exact in binary, so an index that is off by one is noticed.
    for (int i = 0; i < 13; ++i)
        le::putF64(p + 8 + 8 * i, 0.5 + i);
    p[112] = 1, p[113] = 0, p[114] = 1, p[115] = 3;
    le::put32(p + 116, 2);
    le::putF32(p + 120, 1.25f);
    le::putF32(p + 124, -2.5f);
    le::putF32(p + 128, 3.0f);
    le::putF32(p + 132, 4.0f);
    le::put16(p + 320, 1280);
    le::put16(p + 322, 800);
    p[324] = 0, p[325] = 1, p[327] = 2, p[328] = 1, p[329] = 0;
    p[330] = 1, p[331] = 1, le::put16(p + 332, 0x5000), p[336] = 0x27, p[339] = 0x18, p[340] = 7;
    // The finger block starts at the odd offset 357, and its 16-bit values are moved to even ones:
    // reg1 is at 360 instead of 359, and option[16] ends up at 384. The pen block at 330 needs no
    // such gap.
    p[357] = 1, p[358] = 1, le::put16(p + 360, 0x5000), p[364] = 0xA7, p[384] = 5;
    p[385] = 1;
    le::putF64(p + 392, 0.75);

    const tEEPROM e = readEeprom(p);
    EXPECT_EQ(e.length, 400);
    EXPECT_EQ(e.version, 3);
    EXPECT_EQ(e.window_width, 1920);
    EXPECT_EQ(e.window_height, 1080);
    EXPECT_DOUBLE_EQ(e.m_tp[0], 0.5);
    EXPECT_DOUBLE_EQ(e.m_tp[12], 12.5);
    EXPECT_EQ(e.Ceiling, 1);
    EXPECT_EQ(e.modeFT, 1);
    EXPECT_EQ(e.lens, 3);
    EXPECT_EQ(e.ac_tweak_num, 2);
    // Tweaks are stored pair by pair: offset 124 is the second value of pair 0, and 128 the first
    // of pair 1.
    EXPECT_FLOAT_EQ(e.ac_tweak[0][1], -2.5f);
    EXPECT_FLOAT_EQ(e.ac_tweak[1][0], 3.0f);
    EXPECT_EQ(e.window_width2, 1280);
    EXPECT_EQ(e.window_height2, 800);
    EXPECT_EQ(e.Rear2, 1);
    EXPECT_EQ(e.lens2, 2);
    EXPECT_EQ(e.imageReverse, 1);
    EXPECT_EQ(e.pt_setting.reg1, 0x5000);
    EXPECT_EQ(e.pt_setting.val1, 0x27);
    EXPECT_EQ(e.pt_setting.gain[1], 0x18);
    EXPECT_EQ(e.pt_setting.option[0], 7);
    EXPECT_EQ(e.ft_setting.reg1, 0x5000); // behind the finger block's unused byte
    EXPECT_EQ(e.ft_setting.val1, 0xA7);
    EXPECT_EQ(e.ft_setting.option[16], 5);
    EXPECT_EQ(e.fix_coord, 1);
    EXPECT_DOUBLE_EQ(e.fix_coord_ratio, 0.75);
    EXPECT_TRUE(e.isCalibrated());

    // Deliberately not zeroed here: the comparison covers the full record, so writeEeprom() has to
    // fill the unused bytes as well.
    unsigned char back[kEepromSize];
    writeEeprom(e, back);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(back), kEepromSize),
              QByteArray(reinterpret_cast<char *>(p), kEepromSize));
}

// Compares with fixed bytes, because a reader and a writer that share the same mistake would still
// pass a round trip.
TEST(CamRecordsTest, CalibParameterGoldenBytes)
{
    tCalibParameter c;
    c.m_tp[0] = 1.0;
    c.m_tp[12] = -2.0;
    c.width = 1920;
    c.height = 1080;
    c.ceiling = 1;
    c.rear = 0;
    c.lensCode = 2;
    c.lensFlag = 1;
    c.tweakCount = 3;
    for (int i = 0; i < 3; ++i)
        c.tweak[i][0] = 1.0f + i, c.tweak[i][1] = -1.0f;
    c.pt_setting = penTrackingPreset(2, 10);
    c.ft_setting = fingerTrackingPreset(2, 10, 719, -1);
    QByteArray b(kCalibParameterSize, 0);
    auto *p = reinterpret_cast<unsigned char *>(b.data());
    writeCalibParameter(c, p);

    EXPECT_EQ(b.mid(0, 8), QByteArray::fromHex("000000000000f03f"));
    EXPECT_EQ(b.mid(96, 8), QByteArray::fromHex("00000000000000c0"));
    // 1920 is 0x0780 and goes out as 80 07, 1080 is 0x0438 and goes out as 38 04. Ceiling, rear,
    // lens code and lens flag follow with one byte each.
    EXPECT_EQ(b.mid(104, 8), QByteArray::fromHex("8007380401000201"));
    EXPECT_EQ(b.mid(112, 4), QByteArray::fromHex("03000000"));
    EXPECT_EQ(b.mid(116, 8), QByteArray::fromHex("0000803f000080bf"));
    // The third pair lies at 116 + 2 * 8 = 132 and holds 3.0 and -1.0.
    EXPECT_EQ(b.mid(132, 8), QByteArray::fromHex("00004040000080bf"));
    // Bytes 140 to 315 lie behind the three pairs in use and must be zero up to the pen block at
    // 316.
    EXPECT_EQ(b.mid(140, 176), QByteArray(176, 0));
    EXPECT_EQ(b.mid(316, 10), QByteArray::fromHex("01010050000027000020"));
    EXPECT_EQ(b.mid(326, 17), QByteArray::fromHex("080b2805001e00001e00000501000019"
                                                  "00"));
    // 316 + 27 = 343: unlike in the EEPROM record, the finger block follows directly and has no
    // gap inside, so its reg1 is at the odd offset 345.
    EXPECT_EQ(b.mid(343, 10), QByteArray::fromHex("010100500000a7000020"));
    // The arguments 719 and -1 can be found here: 719 is 0x02CF, stored as cf 02 in option[6] and
    // option[7], and -1 is the ff in option[9].
    EXPECT_EQ(b.mid(353, 17), QByteArray::fromHex("04051405001ecf0214ff000501000"
                                                  "50a05"));
    EXPECT_EQ(readCalibParameter(p).ft_setting, c.ft_setting);
}

struct PresetCase
{
    int lens;
    int fw;
    int gain;
    // Expected option values; the number in the name is the index.
    int o0, o1, o2, o15;
};

// Lens 2 changes its values at revision 11, and lens 3 has different ones for 9, 10 and 11. Codes
// 0 and 4 share one set, the fallback for lenses without their own.
TEST(CamRecordsTest, PenTrackingPresetsByLensAndRevision)
{
    const PresetCase cases[] = {
        {1, 10, 0x18, 7, 12, 80, 25}, {2, 10, 0x20, 8, 11, 40, 25}, {2, 11, 0x20, 11, 12, 20, 25},
        {3, 9, 0x10, 7, 12, 80, 25},  {3, 10, 0x18, 8, 11, 40, 25}, {3, 11, 0x18, 4, 5, 50, 25},
        {0, 10, 0x20, 3, 4, 30, 30},  {4, 10, 0x20, 3, 4, 30, 30},
    };
    for (const PresetCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "lens " << c.lens << " fw " << c.fw);
        const RegisterBlock b = penTrackingPreset(c.lens, c.fw);
        EXPECT_EQ(b.gain[1], c.gain);
        EXPECT_EQ(b.option[0], c.o0);
        EXPECT_EQ(b.option[1], c.o1);
        EXPECT_EQ(b.option[2], c.o2);
        EXPECT_EQ(b.option[15], c.o15);
    }
}

struct FingerCase
{
    int lens;
    int fw;
    QByteArray bytes; // gain low byte and option[0..16]
};

// Lenses 1 and 3 carry 719 as cf 02 and -1 as ff among their options. Lens 0 gets the same two
// arguments, but they do not appear in its bytes.
TEST(CamRecordsTest, FingerTrackingPresetsCarryTheRowThresholds)
{
    const FingerCase cases[] = {
        {1, 10,
         QByteArray::fromHex("18070c5005181ecf021eff000501000"
                             "50a05")},
        {3, 10,
         QByteArray::fromHex("200203"
                             "0c04181ecf0207ff000201000"
                             "50a05")},
        {3, 11,
         QByteArray::fromHex("180506"
                             "2805001ecf021eff000501000"
                             "50a05")},
        // Other lens codes: no thresholds, a short fixed tail.
        {0, 10, QByteArray::fromHex("0100050a05") + QByteArray(13, 0)},
    };
    for (const FingerCase &c : cases) {
        SCOPED_TRACE(c.lens);
        // Not initialized, so the thirteen zeros expected for lens 0 have to be written by
        // writeRegisterBlock().
        unsigned char b[kRegisterBlockSize];
        writeRegisterBlock(fingerTrackingPreset(c.lens, c.fw, 719, -1), b);
        // The first nine bytes are the same for each lens and revision tested; the differences
        // begin with the byte behind them.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(b), 9),
                  QByteArray::fromHex("010100500000a70000"));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(b + 9), 18), c.bytes);
    }
}

struct TraceCase
{
    QByteArray packet;
    QString text;
};

TEST(CamTraceTest, TraceLines)
{
    // The length field is given apart from the payload, so a case can claim a length without data,
    // or even -5.
    auto pkt = [](uint32_t code, int len, const QByteArray &payload = QByteArray()) {
        return CamSimModule::makePacket(code, len, payload);
    };
    // Values are read low byte first: 0a 35 is shown as address 0x350A, and 33 0e as version
    // 51.14. A NAK names the refused command, so 03 10 gives CMD_SENDVERSION, while 0x1108 has no
    // name to show. An empty text means no trace line, as for an ACK of length 7 or image data.
    // Codes the trace does not know, DAT_MASK among them, still give a line with code and length.
    const TraceCase cases[] = {
        {pkt(CMD_SENDVERSION, 0), "[0x1003]CMD_SENDVERSION : Len[0]"},
        {pkt(CMD_START_TRACKING, 0), "[0x110F]CMD_START_TRACKING : Data[0]"},
        {pkt(CMD_SET_TRANSFER_MODE, 4, QByteArray::fromHex("02000000")),
         "[0x1117]CMD_SET_TRANSFER_MODE : Len[4], Data[2]"},
        {pkt(DAT_VERSION, 2, QByteArray::fromHex("330e")), "[0x1004]DAT_VERSION : Len[2], Vers[51.14]"},
        {pkt(CMD_IIC_WR, 3, QByteArray::fromHex("0a3512")),
         "[0x1006]CMD_IIC_WR : RegAddr[0x350A], Data[0x12]"},
        {pkt(CMD_AC_SENDIMG, 2, QByteArray::fromHex("6703")),
         "[0x1013]CMD_AC_SENDIMG : Len[2], Data[103, 3]"},
        {pkt(RES_NAK, 4, QByteArray::fromHex("03100000")), "[0x100D]RES_NAK : Len[4],Data[CMD_SENDVERSION]"},
        {pkt(RES_NAK, 4, QByteArray::fromHex("08110000")), "[0x100D]RES_NAK : Len[4],Data[Invalid Command]"},
        {pkt(RES_ACK, 4, QByteArray::fromHex("ff000000")), "[0x100C]RES_ACK : Len[4], Data[255 = 0xFF]"},
        {pkt(RES_ACK, 7), ""},
        {pkt(DAT_AC_IMAGE, 504), ""},
        {pkt(DAT_MASK, 504), "[0x112D]Invalid Cmd : Len[504]"},
        {pkt(0xDEAD, -5), "[0xDEAD]Invalid Cmd : Len[-5]"},
    };
    for (const TraceCase &c : cases) {
        CamPacket p;
        // Copies a whole packet whatever the length field says, so makePacket() has to return the
        // full size.
        std::memcpy(p.bytes, c.packet.constData(), kCamPacketSize);
        EXPECT_EQ(CamDevCtrl::packetTraceText(&p), c.text);
    }
}
