// Touches from the module to the injected contacts, leaving tracking, and the live view.
#include "ControllerFixture.h"

#include "device/CamDevCtrl.h"

#include <QCoreApplication>
#include <QImage>

using platform::kPointerDown;
using platform::kPointerUp;

TEST_F(ControllerFixture, TouchStreamFromTheModuleIsInjected)
{
    camsim::CamSimModule &m = addModule("SIM-0");
    // The point is the middle of the sensor's 4800 by 3000 units, which lands at (960, 540) on a
    // 1920 by 1080 display. The empty frame at the end lifts the contact again.
    m.setTouchStream({{{2400, 1500, 10}}, {{2400, 1500, 10}}, {}});
    connectModules();
    ASSERT_EQ(ctl->getThreadState(), etaTRACKING);

    // Searches the recorded injections from the oldest on and writes `where` on a match alone, so
    // waitFor can repeat the search until the press has arrived.
    auto downAt = [this](QPoint &where) {
        for (const auto &inj : touchPort.injections()) {
            for (int i = 0; i < inj.count; ++i) {
                if (inj.records[i].id == 0 && (inj.records[i].flags & kPointerDown)) {
                    where = QPoint(inj.records[i].x, inj.records[i].y);
                    return true;
                }
            }
        }
        return false;
    };
    QPoint where;
    ASSERT_TRUE(waitFor([&] { return downAt(where); }));
    EXPECT_NEAR(where.x(), 960, 2);
    EXPECT_NEAR(where.y(), 540, 2);
}

namespace {

struct LeaveCase
{
    const char *name;
    bool touchInjection;
    int mode; // 1 smoothed, 2 raw
};

class LeavingTracking : public ControllerFixture, public ::testing::WithParamInterface<LeaveCase>
{
};

const LeaveCase kLeaveCases[] = {
    {"touch_smoothed", true, 1},
    {"touch_raw", true, 2},
    {"mouse", false, 1},
};

} // namespace

TEST_P(LeavingTracking, LiftsEveryContact)
{
    touchPort.setAvailable(GetParam().touchInjection);
    addModule("SIM-0");
    connectModules();
    ASSERT_EQ(ctl->getThreadState(), etaTRACKING);
    // Window 0 leaves the partner window as it was; the flag picks the output, true for raw (mode
    // 2) and false for smoothed (mode 1).
    ctl->setHandleEventData(0, GetParam().mode == 2);
    InputInjector &injector = ctl->touchPipeline().injector();

    // Two contacts down, as a frame would leave them (no touch arrives from the module).
    const QPoint points[InputInjector::kContacts] = {QPoint(1000, 1000), QPoint(3000, 2000)};
    for (int frame = 0; frame < 3; ++frame) {
        if (GetParam().touchInjection) {
            injector.updateTouches(points, 0x3);
        } else {
            injector.penPoint(0, 1000, 1000);
            injector.penPoint(1, 3000, 2000);
        }
    }
    // Dropping what the presses recorded means that an up event found below was sent while
    // tracking was being left.
    touchPort.clear();
    mousePort.clear();

    ctl->startAlignmentView(0);
    EXPECT_EQ(ctl->getThreadState(), etaDISPLAY);

    if (GetParam().touchInjection) {
        // A smoothed contact needs two lift steps, from in contact to lifting to idle, so a single
        // step on leaving would stop at tcsLIFTING and fail here.
        for (int i = 0; i < InputInjector::kContacts; ++i)
            EXPECT_EQ(injector.touchState(i), tcsIDLE) << i;
        bool up[2] = {false, false};
        for (const auto &inj : touchPort.injections()) {
            for (int i = 0; i < inj.count; ++i) {
                if (inj.records[i].id < 2 && (inj.records[i].flags & kPointerUp))
                    up[inj.records[i].id] = true;
            }
        }
        EXPECT_TRUE(up[0]);
        EXPECT_TRUE(up[1]);
    } else {
        // The mouse has one left button for both contacts, so a single left-up among the events is
        // enough.
        bool leftUp = false;
        for (const platform::MouseEvent &e : mousePort.events())
            leftUp = leftUp || (e.flags & platform::kMouseLeftUp);
        EXPECT_TRUE(leftUp);
    }
}

INSTANTIATE_TEST_SUITE_P(Controller, LeavingTracking, ::testing::ValuesIn(kLeaveCases),
                         [](const ::testing::TestParamInfo<LeaveCase> &i) {
                             return std::string(i.param.name);
                         });

// With more than one display the mouse output spans module 0's display, not the primary one.
TEST_F(ControllerFixture, MouseOutputSizeIsModuleZerosDisplay)
{
    touchPort.setAvailable(false);
    displays.setDisplays({QRect(1280, 0, 1920, 1080), QRect(0, 0, 1280, 720)}); // primary on the right
    addModule("SIM-0");
    connectModules();
    ASSERT_EQ(ctl->getThreadState(), etaTRACKING);
    mousePort.clear();

    InputInjector &injector = ctl->touchPipeline().injector();
    for (int frame = 0; frame < 3; ++frame)
        injector.penPoint(0, 2400, 1500); // the middle of the sensor: (640, 360) on module 0's display
    // Guards against an event list without moves, on which the loop below would check nothing and
    // pass.
    bool moved = false;
    for (const platform::MouseEvent &e : mousePort.events()) {
        if (e.flags & platform::kMouseAbsolute) {
            moved = true;
            // Half of module 0's 1280 by 720 display normalises to 32767. Dividing by the width of
            // the primary display would give 640 * 65535 / 1920 = 21845 instead.
            EXPECT_NEAR(e.dx, 32767, 2);
            EXPECT_NEAR(e.dy, 32767, 2);
        }
    }
    EXPECT_TRUE(moved);
}

TEST_F(ControllerFixture, LiveFramesReachTheAlignmentViewAsRgb)
{
    camsim::CamSimModule &m = addModule("SIM-0");
    connectModules();
    QVector<QImage> images;
    QObject::connect(ctl.get(), &skylomaincontrol::updateAlignImage,
                     [&images](const QImage &image, int nDevNum) {
                         if (nDevNum == 0)
                             images.append(image.copy());
                     });
    // The command log must start with the live view, because the order check at the end searches
    // it for first occurrences.
    m.clearReceived();
    ctl->startAlignmentView(0);
    ASSERT_EQ(ctl->getThreadState(), etaDISPLAY);

    // Each frame that arrives asks for the next one.
    ASSERT_TRUE(waitFor([&] { return images.size() >= 2 && m.count(CMD_SENDFRM_MONO) >= 3; }));
    const QImage &image = images.first();
    EXPECT_EQ(image.size(), QSize(640, 360));
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    const QByteArray grey = m.liveFrame();
    // Three corners and an inner point catch a wrong row length or offset: (17, 200) is byte 200 *
    // 640 + 17 = 128017, and (639, 359) is the last one, 230399.
    for (const QPoint p : {QPoint(0, 0), QPoint(639, 0), QPoint(17, 200), QPoint(639, 359)}) {
        // The cast keeps grey values above 127 from turning negative where char is signed.
        const int g = static_cast<unsigned char>(grey[p.y() * 640 + p.x()]);
        EXPECT_EQ(image.pixel(p), qRgb(g, g, g)) << p.x() << "," << p.y();
    }
    // The live view starts with the image-reverse flag of the lens setting (2: reversed).
    const QVector<uint32_t> codes = m.receivedCodes();
    const int reverse = codes.indexOf(CMD_SET_IMAGE_REVERSE);
    // Stops the test on a missing command, as -1 would otherwise pass the order check below and
    // then be used as an index.
    ASSERT_NE(reverse, -1);
    EXPECT_LT(reverse, codes.indexOf(CMD_SENDFRM_MONO));
    // received() runs in step with receivedCodes(), so the same index finds the packet; the flag
    // is its byte 8.
    EXPECT_EQ(m.received()[reverse].bytes[8], 1);
}

namespace {

struct LateFrameCase
{
    const char *name;
    bool backToTracking; // the view closed and tracking runs again, else everything stopped
};

class LateLiveFrame : public ControllerFixture, public ::testing::WithParamInterface<LateFrameCase>
{
};

const LateFrameCase kLateFrameCases[] = {{"stopped", false}, {"back_to_tracking", true}};

} // namespace

// A frame still queued when the live view ends is shown, but asks the module for no next one;
// a frame of another size is dropped.
TEST_P(LateLiveFrame, AsksForNoNextFrame)
{
    camsim::CamSimModule &m = addModule("SIM-0");
    connectModules();
    int shown = 0;
    QObject::connect(ctl.get(), &skylomaincontrol::updateAlignImage,
                     [&shown](const QImage &, int) { ++shown; });
    ctl->startAlignmentView(0);
    if (GetParam().backToTracking) {
        ctl->returnToAnalysis();
        ASSERT_EQ(ctl->getThreadState(), etaTRACKING);
    } else {
        ctl->StopDevice();
    }
    // Handled now, so that neither these frames nor any commands they cause count in the checks
    // below.
    QCoreApplication::processEvents(); // frames of the view still queued
    m.clearReceived();
    shown = 0;

    QByteArray frame(kLiveFrameSize, 7);
    // Calling the slot directly delivers a frame after the view has ended, without having to win a
    // race against the module.
    ctl->slotNewFrameReceived(frame, 0);
    EXPECT_EQ(shown, 1);
    ctl->slotNewFrameReceived(frame.left(1000), 0);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(m.count(CMD_SENDFRM_MONO), 0);
}

INSTANTIATE_TEST_SUITE_P(Controller, LateLiveFrame, ::testing::ValuesIn(kLateFrameCases),
                         [](const ::testing::TestParamInfo<LateFrameCase> &i) {
                             return std::string(i.param.name);
                         });

TEST_F(ControllerFixture, PartnerWindowIsKeptWhenNoneIsGiven)
{
    create();
    ctl->setHandleEventData(42, false);
    EXPECT_EQ(ctl->touchPipeline().injector().mode(), 1);
    // A window of 0 must not overwrite 42, yet the mode given in the same call still changes from
    // 1 to 2.
    ctl->setHandleEventData(0, true);
    EXPECT_EQ(ctl->partnerWindow(), 42u);
    EXPECT_EQ(ctl->touchPipeline().injector().mode(), 2);
}

TEST_F(ControllerFixture, SensorRegisterWriteGoesToBothModules)
{
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    camsim::CamSimModule &a = addModule("SIM-0");
    camsim::CamSimModule &b = addModule("SIM-1");
    connectModules();
    ctl->startAlignmentView(0);
    // Clears the pauses recorded so far, so that the list holds those of the register write: one
    // pause of 50 for both modules together, not one each.
    sleeper.clear();
    // The view was started for module 0, but the write has to reach module 1 as well.
    ctl->slotCamParamSend(0x350B, 0x40);
    const QVector<QPair<uint16_t, uint8_t>> expected = {{0x350B, 0x40}};
    EXPECT_EQ(a.registerWrites(), expected);
    EXPECT_EQ(b.registerWrites(), expected);
    EXPECT_EQ(sleeper.pauses(), QVector<int>{50});
}

TEST_F(ControllerFixture, PenAndFingerModeRestartTrackingWithTheMode)
{
    camsim::CamSimModule &m = addModule("SIM-0");
    connectModules();
    for (const int mode : {1, 0}) {
        // Each round must see its own commands, or the finger mode command of the first would be
        // found again in the second.
        m.clearReceived();
        if (mode == 1)
            ctl->setLaserMode();
        else
            ctl->setPenMode();
        const QVector<uint32_t> codes = m.receivedCodes();
        const int finger = codes.indexOf(CMD_SET_FINGER_TOUCH_MODE);
        ASSERT_NE(finger, -1) << mode;
        EXPECT_EQ(m.received()[finger].bytes[8], mode);
        // The module must have the mode before tracking runs again, so the start command has to be
        // the last one sent.
        EXPECT_EQ(codes.last(), CMD_START_TRACKING);
        EXPECT_NE(folder.readFile("config.ini").indexOf("Pen_Touch_Mode=" + QByteArray::number(mode)), -1);
    }
}
