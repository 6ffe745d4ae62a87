// Receive loops: live frames, the gain queue, touch packets, start and stop, hostile packets.
#include "CamDevFixture.h"
#include "LogCapture.h"

#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <cstdio>
#include <cstdlib>
#include <future>

using camsim::CamSimModule;

namespace {

// One callback call as the receive thread made it. The payload is copied into a QByteArray of its
// own, so the record does not depend on the packet buffer afterwards. The length is kept beside it
// to check the value exactly as it was passed, including 0 for an empty frame.
struct TouchCall
{
    QByteArray payload;
    int length;
    int nDevNum;
};

// Guards g_touchCalls, which the receive threads append to while the test thread polls its size.
// Both are globals because the callback is a plain function pointer and cannot carry a context.
// QMutex is not recursive, so touchCallCount() must not be called while the lock is held.
QMutex g_touchMutex;
QVector<TouchCall> g_touchCalls;

void recordTouch(const unsigned char *payload, int length, int nDevNum)
{
    QMutexLocker lock(&g_touchMutex);
    g_touchCalls.append({QByteArray(reinterpret_cast<const char *>(payload), length), length, nDevNum});
}

int touchCallCount()
{
    QMutexLocker lock(&g_touchMutex);
    return g_touchCalls.size();
}

// Takes any field values, valid or not. The code is at byte 0, the length at 4, the packet index
// at 8, the frame size at 12 and the data from 16 to the end. The length counts the two 4-byte
// fields as well as the data, so a full packet has 504 = 8 + 496.
QByteArray imagePacket(uint32_t code, int index, int length, int frameSize, char fill)
{
    QByteArray b = CamSimModule::makePacket(code, length);
    le::put32(reinterpret_cast<unsigned char *>(b.data()) + 8, static_cast<uint32_t>(index));
    le::put32(reinterpret_cast<unsigned char *>(b.data()) + 12, static_cast<uint32_t>(frameSize));
    std::memset(b.data() + 16, fill, kCamPacketSize - 16);
    return b;
}

} // namespace

class CamReceiveTest : public CamDevFixture
{
};

TEST_F(CamReceiveTest, LiveFramesArriveByteExactOnTheLiveEndpoint)
{
    CamSimModule &m = addModule("A");
    QByteArray frame(kLiveFrameSize, 0);
    // The row term breaks the 256-byte period of the first term. Data stored one 496-byte slot off
    // differs by 208 or 209 modulo 256, so a misplaced packet cannot compare equal.
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<char>((i * 131 + i / 640) & 0xFF);
    m.setLiveFrame(frame);
    open();
    m.clearReceived();
    QVector<QByteArray> frames;
    // With the link as context the slot is queued to this thread, so frames needs no lock. Each
    // frame asks for the next until three are in; the isRecvStopped() check keeps a late queued
    // call from sending a request after the stop.
    QObject::connect(link.get(), &CamDevCtrl::sigNewFrame, link.get(), [&](const QByteArray &f, int n) {
        EXPECT_EQ(n, 0);
        frames.append(f);
        if (frames.size() < 3 && !link->isRecvStopped())
            link->send_frame_mono(n);
    });
    link->StartRecvThread(true, 1);
    ASSERT_TRUE(waitFor([&] { return frames.size() == 3; }));
    link->StopRecvThread();
    for (const QByteArray &f : frames)
        EXPECT_EQ(f, frame);
    // Starting in display mode sends two commands itself, in this order: the image reverse
    // setting, carrying the second argument of StartRecvThread at byte 8, and then the first frame
    // request.
    const auto codes = m.receivedCodes();
    ASSERT_GE(codes.size(), 2);
    EXPECT_EQ(codes[0], CMD_SET_IMAGE_REVERSE);
    EXPECT_EQ(le::i32(reinterpret_cast<const unsigned char *>(m.received()[0].bytes.constData()) + 8), 1);
    EXPECT_EQ(codes[1], CMD_SENDFRM_MONO);
    EXPECT_EQ(m.count(CMD_STOP_TRACKING), 0); // display mode stops without it
}

// The module leaves out every frame end, so no frame completes and each further request has to
// come from the receive loop's own time-out. Three requests give at least two gaps to measure, in
// simulated time. Only a lower bound is checked.
TEST_F(CamReceiveTest, LostFrameEndIsRequestedAgainAfterTwoSeconds)
{
    CamSimModule &m = addModule("A");
    m.setDropLiveFrameEnd(true);
    open();
    m.clearReceived();
    link->StartRecvThread(true, 0);
    ASSERT_TRUE(waitFor([&] { return m.count(CMD_SENDFRM_MONO) >= 3; }));
    link->StopRecvThread();
    QVector<int64_t> times;
    for (const auto &p : m.received()) {
        if (p.code == CMD_SENDFRM_MONO)
            times.append(p.timeMs);
    }
    for (int i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 2000);
}

namespace {

// Lets a test act between a frame request's write and the return to its caller.
class HeldFrameRequestBus : public camsim::CamSimBus
{
public:
    // Runs on whichever thread wrote the request, so it has to be set before the receive loops
    // start.
    std::function<void()> afterFrameRequest;

    int bulkTransfer(platform::UsbHandle *handle, unsigned char endpoint, unsigned char *data, int length,
                     int *transferred, unsigned int timeoutMs) override
    {
        // The transfer comes first: the module has the request and can answer it while the hook
        // still holds back the return to the sender.
        const int r = CamSimBus::bulkTransfer(handle, endpoint, data, length, transferred, timeoutMs);
        if (le::u32(data) == CMD_SENDFRM_MONO && afterFrameRequest)
            afterFrameRequest();
        return r;
    }
};

} // namespace

// The request time is written by the GUI thread's request and by the receive thread's frame
// end; whichever comes first, a frame still awaited is asked for again and none other is.
TEST_F(CamReceiveTest, FrameRequestTimeHoldsWhicheverThreadComesFirst)
{
    // In the first case the slot runs inside the frame end handling and asks for a frame that
    // never ends. That frame is still awaited, so finishing the earlier end must not wipe its
    // request time. In the second case the frame has ended before the write returns, so recording
    // the request afterwards must not make it look awaited.
    struct Case
    {
        const char *name;
        bool nextFromSignal; // the frame's slot asks for the next one, which never ends
        bool slowWrite;      // the frame ends before the request's write has returned
        bool resent;
    };
    const Case cases[] = {
        {"next frame asked for before the end is done", true, false, true},
        {"frame ends before its request returns", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeldFrameRequestBus localBus;
        localBus.setTimeoutHook([this](int ms) { clock.advance(ms); });
        CamSimModule m("A");
        localBus.addModule(&m);
        link = std::make_unique<CamDevCtrl>(&config);
        link->UpdateCameraInfo();
        link->openDevices();
        std::atomic<bool> ended{false};
        // The direct connection runs the slot on the receive thread, in the middle of the frame
        // end handling; a queued one would run after it and miss the overlap. That is why ended is
        // atomic.
        QObject::connect(
            link.get(), &CamDevCtrl::sigNewFrame, link.get(),
            [&](const QByteArray &, int n) {
                if (c.nextFromSignal && !ended.load()) {
                    // Has to come before the request, because the simulated module queues its
                    // answer as soon as the request is written.
                    m.setDropLiveFrameEnd(true);
                    link->send_frame_mono(n);
                }
                ended.store(true);
            },
            Qt::DirectConnection);
        if (c.slowWrite) {
            localBus.afterFrameRequest = [&] {
                // Real time, unlike the test's clock: if the loop does not deliver the frame, the
                // write returns after 5 seconds instead of hanging.
                QElapsedTimer guard;
                guard.start();
                while (!ended.load() && guard.elapsed() < 5000)
                    QThread::msleep(1);
            };
        }
        m.clearReceived();
        link->StartRecvThread(true, 0);
        ASSERT_TRUE(waitFor([&] { return ended.load(); }));
        const int64_t t0 = clock.nowMs();
        // Five simulated seconds leave room for two re-requests at 2-second intervals. The first
        // case then counts the start's request, the slot's request and at least one repeat, so 3
        // or more; the second stays at 1.
        ASSERT_TRUE(waitFor([&] { return clock.nowMs() >= t0 + 5000; }));
        link->StopRecvThread();
        const int requests = m.count(CMD_SENDFRM_MONO);
        if (c.resent)
            EXPECT_GE(requests, 3);
        else
            EXPECT_EQ(requests, 1);
        // The link is a fixture member and would outlive this round's bus and module, so it has to
        // go before they do.
        link.reset();
    }
}

TEST_F(CamReceiveTest, StopPausesAndStopCommandsByMode)
{
    CamSimModule &a = addModule("A");
    CamSimModule &b = addModule("B");
    bus.setTimeoutHook([this](int ms) { clock.advance(ms); }); // keep read time-outs out of the pauses
    open();
    struct Case
    {
        bool display;
        QVector<int> pauses;
        int stopCommands;
    };
    // Leaving tracking mode sends each module one stop command, and the whole stop with both
    // modules pauses for 200, 200 and 500 ms. Display mode has neither.
    for (const Case &c : {Case{false, {200, 200, 500}, 1}, Case{true, {}, 0}}) {
        SCOPED_TRACE(c.display);
        link->StartRecvThread(c.display, 0);
        // Cleared after the start, so that only what the stop sends and waits for is counted.
        a.clearReceived();
        b.clearReceived();
        sleeper.clear();
        link->StopRecvThread();
        EXPECT_TRUE(link->isRecvStopped());
        QVector<int> pauses = sleeper.pauses();
        pauses.removeAll(100); // DeleteThread's waits
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(a.count(CMD_STOP_TRACKING), c.stopCommands);
        EXPECT_EQ(b.count(CMD_STOP_TRACKING), c.stopCommands);
    }
}

TEST_F(CamReceiveTest, StartAndStopNeverOverlapReads)
{
    CamSimModule &a = addModule("A");
    CamSimModule &b = addModule("B");
    bus.setTimeoutHook([this](int ms) { clock.advance(ms); });
    open();
    for (int i = 0; i < 5; ++i) {
        link->StartRecvThread(i % 2 == 1, 0);
        link->StartRecvThread(false, 0); // a second start replaces the loops, never adds to them
        link->StopRecvThread();
        EXPECT_TRUE(link->send_get_eeprom(0)); // reply wait on the endpoint the loop read
    }
    // The highest number of simultaneous reads over all five rounds. A loop that outlived its
    // stop, or a second one beside it, would overlap with another loop or with the EEPROM reply
    // wait and raise it to 2.
    EXPECT_EQ(a.maxConcurrentReads(), 1);
    EXPECT_EQ(b.maxConcurrentReads(), 1);
}

// A loop that gets going only after the next start has changed the mode still reads in the
// mode it was started for: the display loop takes the live frame it asked for.
TEST_F(CamReceiveTest, LoopKeepsTheModeItWasStartedWith)
{
    CamSimModule &m = addModule("A");
    open();
    drainIn(m);
    QThreadPool *pool = QThreadPool::globalInstance();
    const int oldMax = pool->maxThreadCount();
    // With a single pool thread, the first start's loop stays queued behind the blocker while the
    // second start goes on. The limit belongs to the whole process, so the old value is put back
    // below.
    pool->setMaxThreadCount(1);
    // Holds the one pool thread until the second start has set its mode (its first pause).
    std::atomic<int64_t> releaseAt{INT64_MAX};
    QFuture<void> blocker = QtConcurrent::run(pool, [&] {
        while (clock.nowMs() < releaseAt.load())
            QThread::msleep(1);
    });
    link->StartRecvThread(true, 0);
    ASSERT_TRUE(m.hasIn(kEpLive)); // the frame asked for
    // The clock is simulated, so these 500 ms pass only through pauses made by the code under
    // test. The blocker therefore lets go during the second start, not before it.
    releaseAt.store(clock.nowMs() + 500);
    link->StartRecvThread(false, 0);
    link->StopRecvThread();
    blocker.waitForFinished();
    pool->setMaxThreadCount(oldMax);
    // A loop that looked up the current mode when it got going would read the other endpoint and
    // leave this frame queued.
    EXPECT_FALSE(m.hasIn(kEpLive));
}

// A module sending bad packets without end logs the first few of each kind in full, then one
// count line per second.
TEST_F(CamReceiveTest, DropLogsAreRateLimitedPerModuleAndKind)
{
    addModule("A");
    addModule("B");
    open();
    // Each of these packets is refused for a different reason: 600 bytes do not fit in a packet, a
    // length and an index are negative, and the last code is unknown. They are dispatched on this
    // thread without loops, so the counts are exact.
    const CamPacket badTouch = packetOf(CamSimModule::makePacket(DAT_TC_DUAL_MODE, 600));
    const CamPacket badEnd = packetOf(CamSimModule::makePacket(RES_MC_PATTERN_END, -1));
    const CamPacket badImage = packetOf(imagePacket(DAT_IMG, -1, 504, kLiveFrameSize, 1));
    const CamPacket unknown = packetOf(CamSimModule::makePacket(0x7777, 0));
    testsupport::LogCapture log;
    for (int i = 0; i < 50; ++i)
        link->dispatchPacket(&badTouch, kCamPacketSize, 0);
    for (int i = 0; i < 3; ++i)
        link->dispatchPacket(&badTouch, kCamPacketSize, 1);
    for (int i = 0; i < 7; ++i) {
        link->dispatchPacket(&badEnd, kCamPacketSize, 0);
        link->dispatchPacket(&badImage, kCamPacketSize, 1);
        link->dispatchPacket(&unknown, kCamPacketSize, 1);
    }
    clock.advance(DropLog::kSummaryMs);
    // The summary line is written by the next dropped packet once the interval has passed. Of the
    // 50 earlier packets 5 were logged in full and 45 counted; this one makes 46, and 51 in all.
    link->dispatchPacket(&badTouch, kCamPacketSize, 0);
    EXPECT_EQ(log.linesWith("DAT_TC_DUAL_MODE dropped"), 5 + 3);
    EXPECT_EQ(log.linesWith("RES_MC_PATTERN_END dropped"), 5);
    EXPECT_EQ(log.linesWith("image packet dropped"), 5);
    EXPECT_EQ(log.linesWith("[0x7777]"), 5);
    EXPECT_EQ(log.linesWith("module 0 drops more DAT_TC_DUAL_MODE packets; from now on counted"), 1);
    EXPECT_EQ(log.linesWith("module 1 drops more DAT_TC_DUAL_MODE packets"), 0);
    EXPECT_EQ(log.linesWith("module 0 dropped 46 more DAT_TC_DUAL_MODE packets (51 in all)"), 1);
    EXPECT_EQ(link->dropLog().total(0, DropLog::eTouchPacket), 51);
    EXPECT_EQ(link->dropLog().total(1, DropLog::eTouchPacket), 3);
    EXPECT_EQ(link->dropLog().total(1, DropLog::eImagePacket), 7);
    // Known packets are traced every time.
    log.clear();
    const CamPacket ack = packetOf(CamSimModule::makePacket(RES_ACK, 0));
    // Eight is more than the burst of 5, so a limit applied to known packets as well would show
    // here.
    for (int i = 0; i < 8; ++i)
        link->dispatchPacket(&ack, kCamPacketSize, 0);
    EXPECT_EQ(log.linesWith("RES_ACK"), 8);
}

TEST_F(CamReceiveTest, TouchPacketsReachTheCallbackOnlyWithSaneLengths)
{
    CamSimModule &a = addModule("A");
    CamSimModule &b = addModule("B");
    open();
    {
        // The calls are global and outlast a test, so they are emptied first. The inner block
        // releases the lock before the receive threads need it in recordTouch.
        QMutexLocker lock(&g_touchMutex);
        g_touchCalls.clear();
    }
    link->setTouchPointsCallback(&recordTouch);
    link->StartRecvThread(false, 0);
    b.sendTouchFrame({{100, 200, 3}, {4799, 2999, 9}});
    // 505 is one byte more than fits behind the 8-byte header, and -6 is negative. Both are queued
    // ahead of the valid empty frame on the same endpoint, so once that frame arrives they have
    // been handled already.
    a.pushPacket(kEpIn, CamSimModule::makePacket(DAT_TC_DUAL_MODE, 505));
    a.pushPacket(kEpIn, CamSimModule::makePacket(DAT_TC_DUAL_MODE, -6));
    a.sendTouchFrame({});
    ASSERT_TRUE(waitFor([] { return touchCallCount() == 2; }));
    link->setTouchPointsCallback(nullptr);
    a.sendTouchFrame({{1, 1, 1}});
    link->StopRecvThread();
    QMutexLocker lock(&g_touchMutex);
    ASSERT_EQ(g_touchCalls.size(), 2);
    for (const TouchCall &c : g_touchCalls) {
        if (c.nDevNum == 1) {
            EXPECT_EQ(c.length, 12);
            // Two records of three 16-bit little-endian values: 6400 c800 0300 is 100, 200, 3 and
            // bf12 b70b 0900 is 4799, 2999, 9.
            EXPECT_EQ(c.payload, QByteArray::fromHex("6400c8000300bf12b70b0900"));
        } else {
            EXPECT_EQ(c.nDevNum, 0);
            EXPECT_EQ(c.length, 0);
        }
    }
}

TEST_F(CamReceiveTest, OnlyTheLastGainBeforeAFrameEndIsWritten)
{
    CamSimModule &m = addModule("A");
    open();
    m.clearReceived();
    sleeper.clear();
    link->queueCamGain(0x0123, 99, 0);
    link->queueCamGain(0x0456, 99, 0);
    const CamPacket end = packetOf(CamSimModule::makePacket(DAT_IMGEND, 0));
    link->dispatchPacket(&end, kCamPacketSize, 0);
    link->dispatchPacket(&end, kCamPacketSize, 0);
    // The gain 0x0456 is split into its high byte for 0x350A and its low byte for 0x350B. Nothing
    // of 0x0123 is written, and the second frame end finds the queue empty, so it neither writes
    // nor pauses.
    const QVector<QPair<uint16_t, uint8_t>> expected{{0x350A, 0x04}, {0x350B, 0x56}};
    EXPECT_EQ(m.registerWrites(), expected);
    EXPECT_EQ(sleeper.pauses(), (QVector<int>{100, 100}));
}

TEST_F(CamReceiveTest, HostilePacketsAreDroppedWithoutTouchingMemory)
{
    CamSimModule &m = addModule("A");
    open();
    m.setSilent(true);
    QVector<int> nextSteps;
    int frames = 0;
    QObject::connect(link.get(), &CamDevCtrl::sigMCNextStep,
                     [&](const QByteArray &, int len, int) { nextSteps.append(len); });
    QObject::connect(link.get(), &CamDevCtrl::sigNewFrame, [&](const QByteArray &f, int) {
        EXPECT_LE(f.size(), kCalibImageSize);
        ++frames;
    });
    // A calibration image is awaited and group 0 is being resent whole, so image packets reach
    // every place that stores them.
    link->send_ac_sendimg(101, 0, 0);
    const CamPacket groupEnd = packetOf(CamSimModule::makePacket(DAT_AC_IMGEND, 0));
    link->dispatchPacket(&groupEnd, kCamPacketSize, 0);
    unsigned char *fb = link->frameBuffer(0);
    // Filled after the request, because requesting group 0 clears the buffer. Any byte that is no
    // longer 0x11 was written by a packet that should have been dropped.
    std::memset(fb, 0x11, kFrameBufferSize);
    struct Case
    {
        const char *name;
        QByteArray packet;
        int bytesRead;
    };
    // The limits are tried from both sides. Index 1920 is one past the last packet, 1919. Length 7
    // does not cover the 8 bytes of index and frame size, and 505 exceeds the packet. Slot 23 of a
    // group holds 112 bytes, so 496 would run 384 bytes into the next group. A short transfer has
    // sound fields but only 100 bytes behind them.
    const Case cases[] = {
        {"negative index", imagePacket(DAT_IMG, -1, 504, kLiveFrameSize, 1), 512},
        {"index past the frame", imagePacket(DAT_IMG, 1920, 504, kLiveFrameSize, 1), 512},
        {"huge index", imagePacket(DAT_IMG, 0x7fffffff, 504, kLiveFrameSize, 1), 512},
        {"length below the fields", imagePacket(DAT_IMG, 0, 7, kLiveFrameSize, 1), 512},
        {"length past the packet", imagePacket(DAT_IMG, 0, 505, kLiveFrameSize, 1), 512},
        {"negative length", imagePacket(DAT_IMG, 0, -100, kLiveFrameSize, 1), 512},
        {"most negative length", imagePacket(DAT_IMG, 0, INT32_MIN, kLiveFrameSize, 1), 512},
        {"last slot spilling into the next group", imagePacket(DAT_IMG, 23, 504, kLiveFrameSize, 1), 512},
        {"frame size too big", imagePacket(DAT_IMG, 0, 504, 0x7fffffff, 1), 512},
        {"negative frame size", imagePacket(DAT_IMG, 0, 504, -1, 1), 512},
        {"short transfer", imagePacket(DAT_IMG, 0, 504, kLiveFrameSize, 1), 100},
        {"input points of the wrong length", CamSimModule::makePacket(DAT_MC_INPUT_POINT, 199), 512},
        {"pattern end with a wild length", CamSimModule::makePacket(RES_MC_PATTERN_END, 100000), 512},
        {"unknown code", CamSimModule::makePacket(0xFFFFFFFF, 0x7fffffff), 512},
        {"empty read", QByteArray(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CamPacket p = packetOf(c.packet);
        const bool image = p.code() == DAT_IMG;
        // Each bad image packet is sent under all three image codes, since each code has its own
        // way into the buffer. Other packets go through once with their own code.
        for (uint32_t code : {DAT_IMG, DAT_AC_IMAGE, DAT_AC_IMAGE_PART}) {
            if (image)
                le::put32(p.bytes, code);
            link->dispatchPacket(&p, c.bytesRead, 0);
            if (!image)
                break;
        }
    }
    const CamPacket end = packetOf(CamSimModule::makePacket(DAT_IMGEND, 0));
    link->dispatchPacket(&end, kCamPacketSize, 0);
    // A frame end is reported even though every packet of the frame was dropped. The slot's size
    // check then shows that neither 0x7fffffff nor -1 was taken over as the frame size.
    EXPECT_EQ(frames, 1);
    EXPECT_TRUE(nextSteps.isEmpty());
    for (int i = 0; i < kFrameBufferSize; ++i) {
        if (fb[i] != 0x11) {
            ADD_FAILURE() << "frame buffer written at " << i;
            break;
        }
    }
    // Nothing dropped counts as received: the whole group is asked for again.
    m.clearReceived();
    const CamPacket partEnd = packetOf(CamSimModule::makePacket(DAT_AC_IMAGE_PART_END, 0));
    link->dispatchPacket(&partEnd, kCamPacketSize, 0);
    ASSERT_EQ(m.receivedCodes(), QVector<uint32_t>{CMD_AC_SENDIMG_PART});
    // Image 101 (0x65), first packet 0, last packet 23 (0x17).
    EXPECT_EQ(m.received()[0].bytes.mid(8, 12), QByteArray::fromHex("650000000000000017000000"));
    link->dispatchPacket(&end, kCamPacketSize, 7); // no module 7
}

// Packets met inside a reply wait whose handling sends to the same module must not deadlock.
TEST_F(CamReceiveTest, ReplyWaitMeetingPacketsThatSendDoesNotDeadlock)
{
    CamSimModule &m = addModule("A");
    open();
    link->send_ac_sendimg(101, 0, 0); // group 0 and its end now wait on the endpoint
    link->queueCamGain(0x0080, 0, 0);
    m.pushPacket(kEpIn, CamSimModule::makePacket(DAT_IMGEND, 0));
    // The wait runs on a second thread so that this one can notice a deadlock after 20 real
    // seconds.
    auto done = std::async(std::launch::async, [this] { return link->send_get_eeprom(0); });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "reply wait deadlocked";
        std::fflush(stdout);
        // Returning is no way out here: the future from std::async waits for its thread when
        // destroyed, so a deadlocked wait would hang the whole test program.
        std::abort();
    }
    EXPECT_TRUE(done.get());
    // The EEPROM reply was queued before group 1's packets, so the wait ends without reaching that
    // group's end and asking for group 2.
    EXPECT_EQ(m.count(CMD_AC_SENDIMG), 2); // group 1 was asked for from inside the wait
    EXPECT_EQ(m.registerWrites().size(), 2);
}
