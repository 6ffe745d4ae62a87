// Calibration images with lost packets, the calibration commands and the exclusion mask.
#include "CamDevFixture.h"
#include "LogCapture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

using camsim::CamSimModule;

namespace {

// One resend request: the image code and the first and last packet index, both inclusive.
struct Part
{
    int code, first, last;
    bool operator==(const Part &o) const { return code == o.code && first == o.first && last == o.last; }
};

// Lets GoogleTest print the parts in failure messages. It is found through the namespace of Part,
// so it has to stay beside it.
std::ostream &operator<<(std::ostream &os, const Part &p)
{
    return os << "(" << p.code << ", " << p.first << ", " << p.last << ")";
}

// The resend requests in the order the module received them, repeats included. The three values
// are 32-bit integers at bytes 8, 12 and 16.
QVector<Part> partRequests(const CamSimModule &m)
{
    QVector<Part> parts;
    for (const auto &p : m.received()) {
        if (p.code != CMD_AC_SENDIMG_PART)
            continue;
        const auto *b = reinterpret_cast<const unsigned char *>(p.bytes.constData());
        parts.append({le::i32(b + 8), le::i32(b + 12), le::i32(b + 16)});
    }
    return parts;
}

// A linear congruential generator, so a seed gives the same image on every run. The top byte is
// taken because the low byte of such a sequence repeats after at most 256 steps, which could hide
// packets stored in the wrong place.
QByteArray randomImage(int seed)
{
    QByteArray image(kCalibImageSize, 0);
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (int i = 0; i < image.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        image[i] = static_cast<char>(x >> 24);
    }
    return image;
}

} // namespace

class CamTransferTest : public CamDevFixture
{
protected:
    // Fetches one image through the receive loop; returns the bytes signalled.
    QByteArray fetch(int imageCode, int *signalledSize = nullptr)
    {
        QByteArray got;
        // Queued to this thread through the context object, so got is written only while waitFor
        // runs the event loop.
        QMetaObject::Connection c = QObject::connect(link.get(), &CamDevCtrl::sigACNewFrame, link.get(),
                                                     [&](const QByteArray &f, int) {
                                                         got = f;
                                                         if (signalledSize)
                                                             *signalledSize = f.size();
                                                     });
        link->StartRecvThread(false, 0);
        link->send_ac_sendimg(imageCode, 0, 0);
        const bool ok = waitFor([&] { return !got.isEmpty(); });
        link->StopRecvThread();
        // The slot refers to local variables, so it must be gone before they are. The result of
        // the wait is checked only after the stop and the disconnect, so a failed fetch cleans up
        // as well.
        QObject::disconnect(c);
        EXPECT_TRUE(ok);
        return got;
    }
};

TEST_F(CamTransferTest, LosslessImageTakes81GroupRequests)
{
    CamSimModule &m = addModule("A");
    m.setCalibImage(103, randomImage(3));
    bus.setTimeoutHook([this](int ms) { clock.advance(ms); });
    open();
    m.clearReceived();
    int size = 0;
    EXPECT_EQ(fetch(103, &size), m.calibImage(103));
    EXPECT_EQ(size, kCalibImageSize);
    // Group requests carry the image code and the group number as single bytes at 8 and 9, unlike
    // the 32-bit fields of a resend request. Groups 0 to 79 bring 24 packets each, 1920 in all;
    // the request for group 80 brings none and its end completes the image.
    QVector<int> groups;
    for (const auto &p : m.received()) {
        if (p.code == CMD_AC_SENDIMG) {
            EXPECT_EQ(static_cast<unsigned char>(p.bytes[8]), 103);
            groups.append(static_cast<unsigned char>(p.bytes[9]));
        }
    }
    QVector<int> expected;
    for (int g = 0; g <= 80; ++g)
        expected.append(g);
    EXPECT_EQ(groups, expected);
    EXPECT_TRUE(partRequests(m).isEmpty());
}

TEST_F(CamTransferTest, LostPacketsAreAskedForRunByRunUntilTheImageIsWhole)
{
    struct Case
    {
        const char *name;
        QSet<int> dropped;
        QMap<int, int> droppedOnResend;
        QSet<int> shortTransfers;
        QVector<Part> parts;
    };
    // Indices count through the whole image: group 3 holds packets 72 to 95, so losing 77 to 81
    // and 92 gives two runs, each asked for separately. A packet lost again on its resend is asked
    // for a second time. One that arrives short counts as lost. Packet 1919 is slot 23 of group
    // 79.
    const Case cases[] = {
        {"two runs in group 3", {77, 78, 79, 80, 81, 92}, {}, {}, {{102, 77, 81}, {102, 92, 92}}},
        {"resend still lacking a packet", {77}, {{77, 1}}, {}, {{102, 77, 77}, {102, 77, 77}}},
        {"short transfer is not kept", {}, {}, {5}, {{102, 5, 5}}},
        {"whole first group",
         QSet<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
         {},
         {},
         {{102, 0, 23}}},
        {"last packet of the image", {1919}, {}, {}, {{102, 1919, 1919}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        camsim::CamSimBus localBus;
        localBus.setTimeoutHook([this](int ms) { clock.advance(ms); });
        CamSimModule m("A");
        m.setCalibImage(102, randomImage(2));
        m.dropImagePackets(c.dropped);
        for (auto it = c.droppedOnResend.begin(); it != c.droppedOnResend.end(); ++it)
            m.dropOnResend(it.key(), it.value());
        m.setShortImagePackets(c.shortTransfers);
        localBus.addModule(&m);
        link = std::make_unique<CamDevCtrl>(&config);
        link->UpdateCameraInfo();
        link->openDevices();
        EXPECT_EQ(fetch(102), m.calibImage(102));
        EXPECT_EQ(partRequests(m), c.parts);
        // Lost packets add resend requests but no group requests: the next group is asked for once
        // the current one is whole, and no group is fetched twice.
        EXPECT_EQ(m.count(CMD_AC_SENDIMG), 81);
        // The link must go before the local module and bus it was opened on.
        link.reset();
    }
}

TEST_F(CamTransferTest, ResentPacketsCountOnlyWhenStoredInTheRunBeingResent)
{
    CamSimModule &m = addModule("A");
    open();
    m.setSilent(true); // the test plays the module
    link->send_ac_sendimg(101, 0, 0);
    // Builds a valid packet together with the number of bytes to report as read. A length of 504
    // covers 8 bytes of fields and 496 of data. The last slot of each group has 120, so 112 of
    // data, and would be refused with 504.
    auto image = [](uint32_t code, int index, char fill, int bytesRead = 512) {
        QByteArray b = CamSimModule::makePacket(code, 504);
        le::put32(reinterpret_cast<unsigned char *>(b.data()) + 8, static_cast<uint32_t>(index));
        le::put32(reinterpret_cast<unsigned char *>(b.data()) + 12, kCalibImageSize);
        std::memset(b.data() + 16, fill, 496);
        if (index % 24 == 23)
            le::put32(reinterpret_cast<unsigned char *>(b.data()) + 4, 120);
        return std::make_pair(packetOf(b), bytesRead);
    };
    // Packets 3 and 4 are left out, so the group end finds a single run to ask for.
    for (int i = 0; i < 24; ++i) {
        if (i == 3 || i == 4)
            continue;
        const auto p = image(DAT_AC_IMAGE, i, 'a');
        link->ReceiveACProcHID(&p.first, p.second, 0);
    }
    const CamPacket end = packetOf(CamSimModule::makePacket(DAT_AC_IMGEND, 0));
    const CamPacket partEnd = packetOf(CamSimModule::makePacket(DAT_AC_IMAGE_PART_END, 0));
    link->ReceiveACProcHID(&end, 512, 0);
    EXPECT_EQ(partRequests(m), (QVector<Part>{{101, 3, 4}}));

    // Packet 10 was stored before and lies outside the run 3 to 4, so its X must not replace the
    // a. Packet 3 is stored. Packet 4 is in the run, but only 300 of its 512 bytes were read, so
    // it stays missing and the next request names it alone.
    const auto outside = image(DAT_AC_IMAGE_PART, 10, 'X');
    const auto inside = image(DAT_AC_IMAGE_PART, 3, 'b');
    const auto insideShort = image(DAT_AC_IMAGE_PART, 4, 'c', 300);
    link->ReceiveACProcHID(&outside.first, 512, 0);
    link->ReceiveACProcHID(&inside.first, 512, 0);
    link->ReceiveACProcHID(&insideShort.first, 300, 0);
    link->ReceiveACProcHID(&partEnd, 512, 0);
    EXPECT_EQ(partRequests(m), (QVector<Part>{{101, 3, 4}, {101, 4, 4}}));
    const unsigned char *fb = link->frameBuffer(0);
    EXPECT_EQ(fb[imagePacketOffset(10)], 'a');
    EXPECT_EQ(fb[imagePacketOffset(3)], 'b');
    // Still zero from the clearing at the start of the fetch, so not even the part of packet 4
    // that did arrive was copied.
    EXPECT_EQ(fb[imagePacketOffset(4)], 0);

    // A second fetch starts from an empty map and a cleared buffer.
    link->send_ac_sendimg(101, 0, 0);
    EXPECT_EQ(fb[imagePacketOffset(10)], 0);
    // Nothing has arrived in the second fetch, so the whole group is asked for. Marks left from
    // the first fetch would have shortened the run.
    link->ReceiveACProcHID(&end, 512, 0);
    EXPECT_EQ(partRequests(m).last(), (Part{101, 0, 23}));
}

// A packet that never comes, not even resent: the image is given up after its resends, whose
// log lines are rate-limited; the next image's first resends are logged in full again.
TEST_F(CamTransferTest, ImagePartThatNeverComesIsGivenUpAfterItsResends)
{
    CamSimModule &m = addModule("A");
    open();
    m.loseImagePacket(77);
    QSignalSpy frames(link.get(), &CamDevCtrl::sigACNewFrame);
    testsupport::LogCapture log;
    link->StartRecvThread(false, 0);
    // The second round shows that both the resend count and the log burst start afresh for each
    // image. The log is not cleared in between, so the expected line counts grow with the image
    // number.
    for (int image = 1; image <= 2; ++image) {
        SCOPED_TRACE(image);
        m.clearReceived();
        link->send_ac_sendimg(101, 0, 0);
        // Giving up signals no frame, so the end of the transfer has to be read from the link's
        // state.
        ASSERT_TRUE(waitFor([&] { return !link->isImageTransferActive(); }));
        EXPECT_EQ(m.count(CMD_AC_SENDIMG_PART), CamDevCtrl::kMaxResendRounds);
        EXPECT_EQ(partRequests(m).last(), (Part{101, 77, 77}));
        EXPECT_EQ(log.linesWith("missed seq: num = 1, num_run = 1"), image * DropLog::kBurst);
        EXPECT_EQ(log.linesWith("CMD_AC_SENDIMG_PART"), image * DropLog::kBurst);
        EXPECT_EQ(log.linesWith("image 101 given up"), image);
    }
    link->StopRecvThread();
    EXPECT_EQ(frames.size(), 0);
}

// The receive threads stop (the run was given up): the transfer ends with them, and what the
// module still sends for it asks for nothing more.
TEST_F(CamTransferTest, StoppingTheReceiveThreadsEndsAnUnfinishedTransfer)
{
    CamSimModule &m = addModule("A");
    open();
    m.setSilent(true); // the test plays the module
    link->send_ac_sendimg(101, 0, 0);
    const CamPacket end = packetOf(CamSimModule::makePacket(DAT_AC_IMGEND, 0));
    const CamPacket partEnd = packetOf(CamSimModule::makePacket(DAT_AC_IMAGE_PART_END, 0));
    link->ReceiveACProcHID(&end, 512, 0); // nothing of group 0 came: all of it is asked for
    ASSERT_EQ(partRequests(m).size(), 1);
    ASSERT_TRUE(link->isImageTransferActive());
    link->StopRecvThread();
    EXPECT_FALSE(link->isImageTransferActive());
    // Starting the loops again must not revive the transfer. The two late ends would otherwise ask
    // for packets 0 to 23 once more or move on to group 1.
    link->StartRecvThread(false, 0);
    link->dispatchPacket(&partEnd, 512, 0);
    link->dispatchPacket(&end, 512, 0);
    link->StopRecvThread();
    EXPECT_EQ(partRequests(m).size(), 1);
    EXPECT_EQ(m.count(CMD_AC_SENDIMG), 1);
}

TEST_F(CamTransferTest, ReportsWithoutAnAwaitedImageAreIgnored)
{
    CamSimModule &m = addModule("A");
    open();
    QSignalSpy frames(link.get(), &CamDevCtrl::sigACNewFrame);
    // Opening the link sends commands of its own; they are cleared so that any command found below
    // was caused by these reports.
    m.clearReceived();
    for (uint32_t code : {DAT_AC_IMAGE_PART_END, DAT_AC_IMGEND, DAT_AC_IMAGE_PART}) {
        const CamPacket p = packetOf(CamSimModule::makePacket(code, 0));
        link->dispatchPacket(&p, 512, 0);
    }
    EXPECT_TRUE(m.received().isEmpty());
    EXPECT_EQ(frames.size(), 0);
}

TEST_F(CamTransferTest, ImageWithoutFrameSizeIsReportedFull)
{
    CamSimModule &m = addModule("A");
    open();
    m.setSilent(true);
    QSignalSpy frames(link.get(), &CamDevCtrl::sigACNewFrame);
    link->send_ac_sendimg(101, 80, 0); // as after group 79, without any packet carrying a size
    link->send_ac_sendimg(101, 0, 0);
    link->send_ac_sendimg(101, 80, 0);
    // The end of group 80 completes the image instead of looking for lost packets. No packet has
    // given a frame size, so the full image size is reported.
    const CamPacket end = packetOf(CamSimModule::makePacket(DAT_AC_IMGEND, 0));
    link->ReceiveACProcHID(&end, 512, 0);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0][0].toByteArray().size(), kCalibImageSize);
    link->ReceiveACProcHID(&end, 512, 0); // a repeated end signals nothing more
    EXPECT_EQ(frames.size(), 1);
}

TEST_F(CamTransferTest, BlackLevelByLensAndRevision)
{
    CamSimModule &m = addModule("A");
    open();
    struct Case
    {
        int lens, fw, level;
    };
    // Lens 3 changes its level at revision 10: 96 below it, 64 from there on. Revisions 9, 10 and
    // 11 cover both sides of that limit. Lens 0 gets the same 128 as lens 2.
    for (const Case &c : {Case{3, 9, 96}, Case{3, 10, 64}, Case{3, 11, 64}, Case{1, 10, 112},
                          Case{2, 10, 128}, Case{0, 10, 128}}) {
        m.clearReceived();
        link->send_ac_black_start(c.lens, 0, c.fw);
        ASSERT_EQ(m.received().size(), 1);
        // A length of 3 in four bytes, two zero bytes, and the level as the last byte. A level of
        // 128 does not fit a signed char but compares correctly as the byte 0x80.
        EXPECT_EQ(m.received()[0].bytes.mid(4, 7), QByteArray::fromHex("030000000000") + char(c.level))
            << c.lens << " " << c.fw;
    }
}

TEST_F(CamTransferTest, CalibParameterFollowsTheFixCoordCommand)
{
    CamSimModule &m = addModule("A");
    open();
    struct Case
    {
        bool tweak;
        bool settings;
    };
    const double tp[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const float tweaks[6] = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f};
    for (const Case &c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        m.clearReceived();
        sleeper.clear();
        link->send_set_calib_parameter(tp, 1, 0, 1920, 1080, 2, 1, c.tweak, 3, tweaks, c.settings, 719, -1, 0,
                                       10);
        // The ratio command goes first with 12 zero bytes, then the parameter record. The whole
        // sequence contains a single pause of 500 ms.
        ASSERT_EQ(m.receivedCodes(), (QVector<uint32_t>{CMD_SET_FIX_COORD_RATIO, CMD_SET_CALIB_PARAMETER}));
        EXPECT_EQ(m.received()[0].bytes.mid(4, 16), QByteArray::fromHex("0c000000") + QByteArray(12, 0));
        EXPECT_EQ(sleeper.pauses(), QVector<int>{500});
        const QByteArray rec = m.lastCalibParameter();
        ASSERT_EQ(rec.size(), kCalibParameterSize);
        EXPECT_EQ(m.received()[1].length, kCalibParameterSize);
        tCalibParameter expected;
        std::copy(tp, tp + 13, expected.m_tp);
        expected.width = 1920, expected.height = 1080, expected.ceiling = 1, expected.lensCode = 2;
        expected.lensFlag = 1;
        // The tweak values are passed in every round but belong in the record only when the flag
        // is set. They are read in pairs: (1.5, 2.5), (3.5, 4.5), (5.5, 6.5).
        if (c.tweak) {
            expected.tweakCount = 3;
            for (int i = 0; i < 3; ++i)
                expected.tweak[i][0] = tweaks[2 * i], expected.tweak[i][1] = tweaks[2 * i + 1];
        }
        if (c.settings) {
            expected.pt_setting = penTrackingPreset(2, 10);
            expected.ft_setting = fingerTrackingPreset(2, 10, 719, -1);
        }
        // Starts as zeros, so bytes the writer leaves alone have to be zero in the sent record
        // too.
        QByteArray golden(kCalibParameterSize, 0);
        writeCalibParameter(expected, reinterpret_cast<unsigned char *>(golden.data()));
        EXPECT_EQ(rec, golden);
        if (!c.tweak && !c.settings) {
            // Checked without the help of writeCalibParameter: when tweaks and settings are both
            // off, everything from byte 112 on is zero.
            EXPECT_EQ(rec.mid(112), QByteArray(kCalibParameterSize - 112, 0));
        }
    }
}

TEST_F(CamTransferTest, ModuleResultsBecomeSignals)
{
    CamSimModule &m = addModule("A");
    m.setInputPoints({{1.25, 2.5}, {100.0, 200.0}});
    open();
    int acSteps = 0, mcDone = 0, ready = 0;
    QVector<QPair<int, int>> mcSteps; // (first value, len)
    // As context object it brings the slots to this thread, so plain counters are enough although
    // the signals come from the receive thread.
    QObject *ctx = link.get();
    QObject::connect(link.get(), &CamDevCtrl::sigACNextStep, ctx, [&](int) { ++acSteps; });
    QObject::connect(link.get(), &CamDevCtrl::sigMCDone, ctx, [&] { ++mcDone; });
    QObject::connect(link.get(), &CamDevCtrl::sigCalibReadyEnd, ctx, [&](int) { ++ready; });
    QObject::connect(link.get(), &CamDevCtrl::sigMCNextStep, ctx,
                     [&](const QByteArray &payload, int len, int) {
                         // The length tells the two replies apart: 200 bytes are input points, and
                         // the 4-byte pattern end holds the number given to send_mc_pattern_start.
                         mcSteps.append({len == 200 ? 0 : decodeMcPatternEnd(payload), len});
                         if (len == 200) {
                             const QVector<QPointF> points = decodeMcInputPoints(payload);
                             // The report has a fixed size of 25 points, 8 bytes each, even though
                             // only two were set. A failed ASSERT here leaves the lambda, not the
                             // test.
                             ASSERT_EQ(points.size(), 25);
                             EXPECT_EQ(points[0], QPointF(1.25, 2.5));
                             EXPECT_EQ(points[1], QPointF(100.0, 200.0));
                         }
                     });
    link->StartRecvThread(false, 0);
    link->send_ac_black_start(1, 0, 10);
    link->send_ac_white_start(300, 0);
    link->send_ac_pattern_start(300, 0);
    link->send_mc_start(0);
    link->send_mc_pattern_start(7, 0);
    link->send_mc_get_input_point(0);
    const double tp[13] = {};
    link->send_set_calib_parameter(tp, 0, 0, 800, 600, 1, 1, false, 0, nullptr, false, 0, 0, 0, 10);
    // The calibration parameter is sent last and replies are handled in order, so once its ready
    // signal is in, the counts of the earlier steps are final.
    ASSERT_TRUE(waitFor([&] { return ready == 1 && mcSteps.size() == 2; }));
    link->StopRecvThread();
    // One step signal for each of the black, white and pattern starts.
    EXPECT_EQ(acSteps, 3);
    EXPECT_EQ(mcDone, 1);
    EXPECT_EQ(mcSteps[0], qMakePair(7, 4));
    EXPECT_EQ(mcSteps[1].second, 200);
}

namespace {

// Fifty consecutive floats read as 25 points: point k is (base + 2k, base + 2k + 1), so with base
// 10 the last one is (58, 59).
QByteArray inputPointPacket(float base)
{
    QByteArray payload(200, 0);
    auto *p = reinterpret_cast<unsigned char *>(payload.data());
    for (int i = 0; i < 50; ++i)
        le::putF32(p + 4 * i, base + static_cast<float>(i));
    return CamSimModule::makePacket(DAT_MC_INPUT_POINT, 200, payload);
}

QByteArray patternEndPacket(int32_t value)
{
    QByteArray payload(4, 0);
    le::put32(reinterpret_cast<unsigned char *>(payload.data()), static_cast<uint32_t>(value));
    return CamSimModule::makePacket(RES_MC_PATTERN_END, 4, payload);
}

} // namespace

// Replies queued to the GUI thread one right after the other: each slot call sees its own
// reply, though the receive thread has already handled the next one.
TEST_F(CamTransferTest, RepliesBackToBackReachTheirSlotsEachWithItsOwnData)
{
    CamSimModule &m = addModule("A");
    open();
    drainIn(m);
    std::atomic<int> emitted{0};
    // Counts on the receive thread itself, while the second connection below queues its calls to
    // this thread. The difference shows that all four replies were handled before any slot ran.
    QObject::connect(
        link.get(), &CamDevCtrl::sigMCNextStep, link.get(), [&](const QByteArray &, int, int) { ++emitted; },
        Qt::DirectConnection);
    QVector<QPair<QByteArray, int>> seen;
    QObject::connect(link.get(), &CamDevCtrl::sigMCNextStep, link.get(),
                     [&](const QByteArray &payload, int len, int) {
                         seen.append({payload, len});
                     });
    m.pushPacket(kEpIn, patternEndPacket(3));
    m.pushPacket(kEpIn, patternEndPacket(4));
    m.pushPacket(kEpIn, inputPointPacket(10.0f));
    m.pushPacket(kEpIn, inputPointPacket(500.0f));
    link->StartRecvThread(false, 0);
    // No event is handled before the receive thread is through all four.
    QElapsedTimer guard;
    guard.start();
    // Sleeps instead of calling waitFor, which would run the event loop and deliver the replies
    // one at a time.
    while (emitted.load() < 4 && guard.elapsed() < 10000)
        QThread::msleep(1);
    ASSERT_EQ(emitted.load(), 4);
    ASSERT_TRUE(waitFor([&] { return seen.size() == 4; }));
    link->StopRecvThread();
    EXPECT_EQ(decodeMcPatternEnd(seen[0].first), 3);
    EXPECT_EQ(seen[0].second, 4);
    EXPECT_EQ(decodeMcPatternEnd(seen[1].first), 4);
    // The two point reports are entries 2 and 3, with bases 10 and 500. A buffer shared between
    // signals would show base 500 in both.
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const float base = k == 0 ? 10.0f : 500.0f;
        EXPECT_EQ(seen[2 + k].second, 200);
        const QVector<QPointF> points = decodeMcInputPoints(seen[2 + k].first);
        ASSERT_EQ(points.size(), 25);
        EXPECT_EQ(points[0], QPointF(base, base + 1));
        EXPECT_EQ(points[24], QPointF(base + 48, base + 49));
    }
}

TEST_F(CamTransferTest, ReportPayloadDecoding)
{
    // Fewer than four bytes decode to 0, which a caller cannot tell from a real 0. The four-byte
    // value is signed: fe ff ff ff is -2.
    EXPECT_EQ(decodeMcPatternEnd(QByteArray()), 0);
    EXPECT_EQ(decodeMcPatternEnd(QByteArray("\x01\x02\x03", 3)), 0);
    EXPECT_EQ(decodeMcPatternEnd(QByteArray("\xfe\xff\xff\xff", 4)), -2);
    // Input points need exactly 200 bytes; one more or one less gives an empty list, not a
    // shortened one.
    EXPECT_TRUE(decodeMcInputPoints(QByteArray(199, 0)).isEmpty());
    EXPECT_TRUE(decodeMcInputPoints(QByteArray(201, 0)).isEmpty());
    EXPECT_EQ(decodeMcInputPoints(QByteArray(200, 0)).size(), 25);
}

// A finished image queued to the GUI thread keeps its bytes when a new transfer clears the
// frame buffer before the slot runs.
TEST_F(CamTransferTest, QueuedImageOutlivesTheNextTransfer)
{
    CamSimModule &m = addModule("A");
    open();
    QByteArray image(kCalibImageSize, 0);
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 7 + i / 1280) & 0xFF);
    m.setCalibImage(101, image);
    std::atomic<bool> done{false};
    // The direct slot reports that the image was signalled while the queued copy still waits for
    // the event loop, which the sleeping loop below does not run.
    QObject::connect(
        link.get(), &CamDevCtrl::sigACNewFrame, link.get(),
        [&](const QByteArray &, int) { done.store(true); }, Qt::DirectConnection);
    QByteArray got;
    QObject::connect(link.get(), &CamDevCtrl::sigACNewFrame, link.get(),
                     [&](const QByteArray &f, int) { got = f; });
    link->StartRecvThread(false, 0);
    link->send_ac_sendimg(101, 0, 0);
    QElapsedTimer guard;
    guard.start();
    while (!done.load() && guard.elapsed() < 20000)
        QThread::msleep(1);
    ASSERT_TRUE(done.load());
    link->StopRecvThread();
    // The module must not answer the next request, so the buffer holds cleared bytes and no second
    // image can reach got.
    m.setSilent(true);
    link->send_ac_sendimg(102, 0, 0); // clears the frame buffer
    ASSERT_TRUE(waitFor([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, image);
}

TEST_F(CamTransferTest, MaskReadIsBoundedAndStopsAtTheFirstBadChunk)
{
    using Fault = CamSimModule::MaskFault;
    struct Case
    {
        const char *name;
        Fault fault;
        int chunk;
        int shortLength; // Short only
        int requests;
        int maskLen;
        bool signalled;
    };
    // Chunks hold 503 mask bytes and are asked for one at a time. A fault at chunk n therefore
    // ends the read after n + 1 requests with n * 503 bytes stored: 21 requests and 10060 bytes
    // for chunk 20. The faulty chunk is not asked for again, and only a complete mask is
    // signalled.
    const Case cases[] = {
        {"complete", Fault::None, -1, 0, 58, kCameraMaskSize, true},
        {"no answer to chunk 20", Fault::Silent, 20, 0, 21, 10060, false},
        {"chunk 19 again", Fault::Repeat, 20, 0, 21, 10060, false},
        {"chunk 21 too early", Fault::Skip, 20, 0, 21, 10060, false},
        {"chunk number out of range", Fault::OutOfRange, 57, 0, 58, 57 * 503, false},
        // A short transfer lacks mask bytes: the read ends with none of the chunk stored.
        {"chunk 0 short", Fault::Short, 0, 100, 1, 0, false},
        {"chunk 20 one byte short", Fault::Short, 20, 511, 21, 20 * 503, false},
        {"last chunk one byte short", Fault::Short, 57, 138, 58, 57 * 503, false},
    };
    CamSimModule &m = addModule("A");
    open();
    int seed = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new mask per case, so what an earlier read stored cannot pass for this one.
        QByteArray mask(kCameraMaskSize, 0);
        for (int i = 0; i < mask.size(); ++i)
            mask[i] = static_cast<char>((i * 31 + ++seed) & 0xFF);
        m.setMask(mask);
        m.setMaskFault(c.fault, c.chunk, c.shortLength);
        m.clearReceived();
        QSignalSpy masks(link.get(), &CamDevCtrl::sigReceiveMask);
        // The stored length runs on from one read to the next unless it is cleared, so each case
        // has to start from 0.
        link->clearMaskLen();
        link->request_get_mask(0);
        EXPECT_EQ(m.count(CMD_GET_MASK), c.requests);
        EXPECT_EQ(link->getMaskLen(), c.maskLen);
        ASSERT_EQ(masks.size(), c.signalled ? 1 : 0);
        if (c.signalled) {
            EXPECT_EQ(masks[0][0].toByteArray(), mask);
        }
        // What came before the fault is kept and must match the mask up to there.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(link->cameraMask()), c.maskLen),
                  mask.left(c.maskLen));
        // A faulty answer can leave packets queued, which the next case would take for its own
        // reply.
        drainIn(m);
    }
    // Reading again without clearing never counts past the record.
    m.setMaskFault(Fault::None, -1);
    // The last case left 57 * 503 bytes counted, so adding a whole mask to that would go far
    // beyond the record without the limit.
    link->request_get_mask(0);
    EXPECT_EQ(link->getMaskLen(), kCameraMaskSize);
}

TEST_F(CamTransferTest, MaskUploadGoesAs58Chunks)
{
    CamSimModule &m = addModule("A");
    open();
    QByteArray mask(kCameraMaskSize, 0);
    // 503 is 2 * 251 + 1, so each chunk starts one value higher than the one before it: chunk 0
    // with 0, chunk 1 with 1. Swapped or repeated chunks therefore change the mask.
    for (int i = 0; i < mask.size(); ++i)
        mask[i] = static_cast<char>(i % 251);
    // A last byte that is not zero cannot be mistaken for an end that was left out and stayed
    // zero.
    mask[kCameraMaskSize - 1] = 1;
    m.clearReceived();
    link->send_mask(reinterpret_cast<const unsigned char *>(mask.constData()), mask.size());
    EXPECT_EQ(m.count(CMD_SET_MASK), 58);
    EXPECT_EQ(m.receivedMaskChunks(), 58);
    EXPECT_EQ(m.receivedMask(), mask);
}
