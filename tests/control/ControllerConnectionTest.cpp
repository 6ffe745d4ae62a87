// Connecting, reconnecting and the displays of the modules.
#include "ControllerFixture.h"

#include "control/WaitDlg.h"
#include "device/CamDevCtrl.h"

#include <QEvent>

namespace {

// The firmware version decides the module type and with it the device name: the table expects Elto
// for 40.7, Dovo for 30.5 and Device for 51.10.
struct ModuleSetup
{
    bool calibrated;
    int major;
    int minor;
};

// connectionStatus and connected are separate answers of the controller. They differ for unknown
// firmware, where the module is opened and counted but isConnected() is false.
struct ConnectionCase
{
    const char *name;
    QVector<ModuleSetup> modules;
    bool connectionStatus;
    bool connected; // isConnected()
    bool calibrationNeeded;
    THREAD_STATE activity;
    bool overlayShown;
    int counted;
    const char *deviceName;
};

class ConnectionTable : public ControllerFixture, public ::testing::WithParamInterface<ConnectionCase>
{
};

// One uncalibrated module of two is enough to hold tracking back and show the overlay. Three
// modules are refused as a whole, and the controller then looks as it does with none: nothing
// counted and no overlay.
const ConnectionCase kConnectionCases[] = {
    {"none", {}, false, false, false, etaNULL, false, 0, "Device"},
    {"one_calibrated", {{true, 51, 10}}, true, true, false, etaTRACKING, false, 1, "Device"},
    {"one_uncalibrated", {{false, 51, 10}}, true, true, true, etaNULL, true, 1, "Device"},
    {"two_calibrated", {{true, 40, 7}, {true, 40, 7}}, true, true, false, etaTRACKING, false, 2, "Elto"},
    {"two_one_uncalibrated", {{true, 30, 5}, {false, 30, 5}}, true, true, true, etaNULL, true, 2, "Dovo"},
    {"three",
     {{true, 51, 10}, {true, 51, 10}, {true, 51, 10}},
     false,
     false,
     false,
     etaNULL,
     false,
     0,
     "Device"},
    // Tracking does not start for a module of unknown type: its branch only hides the overlay.
    {"unknown_firmware", {{true, 60, 1}}, true, false, false, etaNULL, false, 1, "Device"},
};

} // namespace

TEST_P(ConnectionTable, ConnectsAndStartsTrackingOnlyWhenItCan)
{
    const ConnectionCase &c = GetParam();
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    for (int i = 0; i < c.modules.size(); ++i)
        addModule("SIM-" + QByteArray::number(i), c.modules[i].calibrated, c.modules[i].major,
                  c.modules[i].minor);

    connectModules();

    EXPECT_EQ(ctl->getConnectionStatus(), c.connectionStatus);
    EXPECT_EQ(ctl->isConnected(), c.connected);
    EXPECT_EQ(ctl->isCalibrationNeeded(), c.calibrationNeeded);
    EXPECT_EQ(ctl->getThreadState(), c.activity);
    EXPECT_EQ(waitVisible(), c.overlayShown);
    EXPECT_EQ(config->getNumOfCamDevice(), c.counted);
    EXPECT_EQ(ctl->getDeviceName(), c.deviceName);
    EXPECT_TRUE(prompt.m_shown.isEmpty());
    // The loop runs to the expected count and not to the number of modules added, so with three
    // modules no serial is looked for.
    for (int i = 0; i < c.counted; ++i)
        EXPECT_EQ(config->getDeviceSerial(i), "SIM-" + QByteArray::number(i));
    // Device notifications are registered on the main window at the first connection.
    EXPECT_TRUE(notifier.isMonitoring());
}

INSTANTIATE_TEST_SUITE_P(Controller, ConnectionTable, ::testing::ValuesIn(kConnectionCases),
                         [](const ::testing::TestParamInfo<ConnectionCase> &i) {
                             return std::string(i.param.name);
                         });

// The module is on the bus but silent from the start, so its version request gets no answer. It is
// then neither counted nor marked as connected, and no overlay stays up.
TEST_F(ControllerFixture, ModuleThatNeverAnswersItsVersionIsNotConnected)
{
    addModule("SIM-0").setSilent(true);
    connectModules();
    EXPECT_FALSE(ctl->getConnectionStatus());
    EXPECT_FALSE(ctl->isConnected());
    EXPECT_EQ(config->getNumOfCamDevice(), 0);
    EXPECT_FALSE(config->getDeviceConnected(0));
    EXPECT_EQ(ctl->getThreadState(), etaNULL);
    EXPECT_FALSE(waitVisible());
}

TEST_F(ControllerFixture, TrackingStartsEachModuleInTurnWithItsCommandsAndPauses)
{
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    camsim::CamSimModule &a = addModule("SIM-0");
    camsim::CamSimModule &b = addModule("SIM-1");
    config->setPenTouchMode(1);
    connectModules();
    ASSERT_EQ(ctl->getThreadState(), etaTRACKING);

    // This is the complete exchange from opening to tracking. The list is compared as a whole, so
    // one more or one less command fails the test, including the repeated stops.
    const QVector<uint32_t> expected = {
        CMD_STOP_TRACKING, CMD_SENDVERSION,   CMD_SEND_OPTION,           CMD_GET_EEPROM,
        CMD_STOP_TRACKING, CMD_STOP_TRACKING, CMD_SET_FINGER_TOUCH_MODE, CMD_SET_TRANSFER_MODE,
        CMD_START_TRACKING};
    // The index is 6, so the transfer mode is packet 7 and the tracking start packet 8. The time
    // checks rely on these places, which is why the order is asserted first.
    const int finger = expected.indexOf(CMD_SET_FINGER_TOUCH_MODE);
    for (camsim::CamSimModule *m : {&a, &b}) {
        const QVector<camsim::ReceivedPacket> got = m->received();
        ASSERT_EQ(m->receivedCodes(), expected);
        EXPECT_EQ(got[finger].bytes[8], 1); // finger-touch mode from the settings
        EXPECT_EQ(got[finger + 1].timeMs - got[finger].timeMs, 200);
        EXPECT_EQ(got[finger + 2].timeMs - got[finger + 1].timeMs, 200);
        EXPECT_EQ(m->transferMode(), 2);
        EXPECT_TRUE(m->tracking());
    }
    // Module 1 follows only after module 0's start and its pause.
    EXPECT_EQ(b.received()[finger].timeMs - a.received()[finger + 2].timeMs, 200);
}

// The settings name SIM-B first while the bus lists SIM-A first. The saved order wins: the
// controller exchanges the modules so that the device at index 0 is again the one the settings
// expect there.
TEST_F(ControllerFixture, CrossedSerialsAreExchangedAndReopened)
{
    folder.writeFile("param.ini", "[Configuration]\nSerialNumber1=SIM-B\nSerialNumber2=SIM-A\n");
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    camsim::CamSimModule &a = addModule("SIM-A");
    camsim::CamSimModule &b = addModule("SIM-B");
    connectModules();

    EXPECT_EQ(QByteArray(ctl->camDevCtrl()->getDeviceSerial(0)), "SIM-B");
    EXPECT_EQ(config->getDeviceSerial(0), "SIM-B");
    EXPECT_EQ(config->getDeviceSerial(1), "SIM-A");
    // Reopened in the new order: each module answered a second version check.
    EXPECT_EQ(a.count(CMD_SENDVERSION), 2);
    EXPECT_EQ(b.count(CMD_SENDVERSION), 2);
    const QByteArray param = folder.readFile("param.ini");
    EXPECT_LT(param.indexOf("SerialNumber1=SIM-B"), param.indexOf("SerialNumber2=SIM-A"));
    // indexOf gives -1 for a missing entry, which would also pass the comparison above, so the
    // presence of the first serial is checked on its own.
    EXPECT_NE(param.indexOf("SerialNumber1=SIM-B"), -1);
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
}

// The first notification comes with the same single module and must not send it anything. The
// second comes after another module was added, and then both are opened.
TEST_F(ControllerFixture, DeviceChangeReconnectsOnlyWhenTheCountChanged)
{
    camsim::CamSimModule &first = addModule("SIM-0");
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    connectModules();
    ASSERT_EQ(ctl->getThreadState(), etaTRACKING);

    first.clearReceived();
    ctl->systemStateChange(esysDEVICE_FOUND_OR_REMOVE, -1);
    EXPECT_TRUE(first.received().isEmpty());
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
    EXPECT_FALSE(waitVisible());

    camsim::CamSimModule &second = addModule("SIM-1");
    ctl->systemStateChange(esysDEVICE_FOUND_OR_REMOVE, -1);
    EXPECT_EQ(config->getNumOfCamDevice(), 2);
    // The log was cleared before the first notification, so this one version check shows that the
    // known module was opened again together with the new one.
    EXPECT_EQ(first.count(CMD_SENDVERSION), 1);
    EXPECT_TRUE(second.tracking());
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
    EXPECT_TRUE(ctl->isConnected());
}

// Sleep drops the connection although the module stays on the bus. A comparison of counts would
// see one module before and after, so waking up has to reopen without it.
TEST_F(ControllerFixture, WakeUpReopensEvenWithTheSameCount)
{
    camsim::CamSimModule &m = addModule("SIM-0");
    connectModules();
    ctl->systemStateChange(esysCHANGE_TO_SLEEP, -1);
    EXPECT_FALSE(ctl->getConnectionStatus());
    EXPECT_EQ(ctl->getThreadState(), etaNULL);

    m.clearReceived();
    ctl->systemStateChange(esysCHANGE_WAKE_UP, -1);
    EXPECT_EQ(m.count(CMD_SENDVERSION), 1);
    EXPECT_TRUE(ctl->getConnectionStatus());
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
    EXPECT_TRUE(m.tracking());
}

// Everything learned from the module has to go: type, version, connected flag and the count in the
// settings file. The controller must not go on answering with the values of a device that was
// removed.
TEST_F(ControllerFixture, RemovalToZeroForgetsTheModule)
{
    camsim::CamSimModule &m = addModule("SIM-0", true, 51, 12);
    connectModules();
    ASSERT_EQ(ctl->getDeviceType(0), 3);
    // Revision 12 differs from the 10 reported once the module is gone, so the return to the
    // default can be seen below.
    ASSERT_EQ(ctl->getFwRevision(), 12);

    m.clearReceived();
    bus.setEnumerationFailure(-1); // nothing on the bus any more
    ctl->systemStateChange(esysDEVICE_FOUND_OR_REMOVE, -1);
    // A module that is gone is not closed: nothing is sent to it.
    EXPECT_FALSE(m.receivedCodes().contains(CMD_SET_TRANSFER_MODE));
    EXPECT_FALSE(ctl->getConnectionStatus());
    EXPECT_FALSE(ctl->isConnected());
    EXPECT_EQ(ctl->getDeviceType(0), 0);
    EXPECT_EQ(ctl->getFwRevision(), 10);
    EXPECT_TRUE(config->getDeviceVersion(0).isEmpty());
    EXPECT_FALSE(config->getDeviceConnected(0));
    EXPECT_EQ(config->getNumOfCamDevice(), 0);
    EXPECT_EQ(ctl->getThreadState(), etaNULL);
    EXPECT_FALSE(waitVisible());
    EXPECT_NE(folder.readFile("config.ini").indexOf("Count=0"), -1);
}

namespace {

struct MonitorCase
{
    const char *name;
    QRect second;
    bool message;
};

class MonitorCheck : public ControllerFixture, public ::testing::WithParamInterface<MonitorCase>
{
};

// The first display is always 1920 by 1080 at the origin, and each failing row breaks one
// condition. In the gap row, for example, the second display starts at 1930 although the first one
// ends at 1920.
const MonitorCase kMonitorCases[] = {
    {"adjoining", QRect(1920, 0, 1920, 1080), false},  {"other_height", QRect(1920, 0, 1920, 1200), true},
    {"other_top", QRect(1920, 10, 1920, 1080), true},  {"gap", QRect(1930, 0, 1920, 1080), true},
    {"other_width", QRect(1920, 0, 1280, 1080), true},
};

} // namespace

TEST_P(MonitorCheck, TwoModulesNeedTwoEqualAdjoiningDisplays)
{
    // The right-hand display is listed first on purpose, so the rectangles checked at the end also
    // show that displays are sorted by their left edge.
    displays.setDisplays({GetParam().second, QRect(0, 0, 1920, 1080)});
    addModule("SIM-0");
    addModule("SIM-1");
    connectModules();

    ASSERT_EQ(prompt.m_shown.size(), GetParam().message ? 1 : 0);
    if (GetParam().message) {
        EXPECT_EQ(prompt.m_shown[0].text, "Please check monitor resolution and alignment.");
        EXPECT_EQ(prompt.m_shown[0].title, "Plenvar Driver");
        EXPECT_EQ(prompt.m_shown[0].button, lang.getConfigText(13));
    }
    // The connection goes on either way, with module i on display i by left edge.
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
    // displayInfo gives null for a display it does not know, so this is asserted before the
    // pointer is used.
    ASSERT_NE(ctl->displayInfo(1), nullptr);
    EXPECT_EQ(ctl->displayInfo(0)->sDisplayRect, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(ctl->displayInfo(1)->sDisplayRect, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Controller, MonitorCheck, ::testing::ValuesIn(kMonitorCases),
                         [](const ::testing::TestParamInfo<MonitorCase> &i) {
                             return std::string(i.param.name);
                         });

// The displays differ in size, which two modules would be warned about, but with one module no
// message appears. The module takes the display at x = 0 although it is listed second and the
// monitor setting is 1.
TEST_F(ControllerFixture, OneModuleTakesTheLeftmostDisplayWithoutACheck)
{
    displays.setDisplays({QRect(1920, 0, 1280, 720), QRect(0, 0, 1920, 1080)});
    config->setMonitor(1);
    addModule("SIM-0");
    connectModules();
    EXPECT_TRUE(prompt.m_shown.isEmpty());
    EXPECT_EQ(ctl->displayInfo(0)->sDisplayRect, QRect(0, 0, 1920, 1080));
}

namespace {

// waits is expected when the module's own display has changed, and topLeftTo shows which display
// the touch output uses afterwards.
struct DisplayChangeCase
{
    const char *name;
    QVector<QRect> after;
    bool waits;       // 4000 ms before tracking restarts
    QPoint topLeftTo; // where the sensor's top-left corner lands afterwards
};

class DisplayChange : public ControllerFixture, public ::testing::WithParamInterface<DisplayChangeCase>
{
};

// The monitor setting is 1 in both rows. With two displays the output goes to the second one, so
// the corner lands at (1920, 0). With only one left it falls back to that one and lands at (0, 0).
const DisplayChangeCase kDisplayChangeCases[] = {
    // Module 0 keeps its display; the touch output moves to the added display on the right.
    {"same_edges", {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 720)}, false, QPoint(1920, 0)},
    {"moved_edges", {QRect(0, 0, 1280, 720)}, true, QPoint(0, 0)},
};

} // namespace

TEST_P(DisplayChange, StopsTrackingAppliesTheDisplaysAndRestarts)
{
    const DisplayChangeCase &c = GetParam();
    camsim::CamSimModule &m = addModule("SIM-0");
    config->setMonitor(1);
    connectModules();
    ASSERT_EQ(ctl->getThreadState(), etaTRACKING);
    m.clearReceived();
    // Pauses made while connecting are dropped, so those checked below come from the display
    // change alone.
    sleeper.clear();

    displays.setDisplays(c.after);
    ctl->systemStateChange(esysDISPLAY_CHANGE, -1);

    EXPECT_EQ(sleeper.pauses().contains(4000), c.waits);
    if (c.waits) {
        // An index above 0 means that at least one shorter pause came before the long one, and
        // that is the mark left by stopping the tracking.
        EXPECT_GT(sleeper.pauses().indexOf(4000), 0); // tracking stopped first
    }
    // Tracking was stopped before the rectangles were replaced, and started again.
    const QVector<uint32_t> codes = m.receivedCodes();
    // first() and last() need a list that is not empty.
    ASSERT_FALSE(codes.isEmpty());
    EXPECT_EQ(codes.first(), CMD_STOP_TRACKING);
    EXPECT_EQ(codes.last(), CMD_START_TRACKING);
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
    EXPECT_EQ(ctl->touchPipeline().injector().toScreen(0, 0), c.topLeftTo);
    EXPECT_EQ(ctl->displayInfo(0)->sDisplayRect, c.after.first());
}

INSTANTIATE_TEST_SUITE_P(Controller, DisplayChange, ::testing::ValuesIn(kDisplayChangeCases),
                         [](const ::testing::TestParamInfo<DisplayChangeCase> &i) {
                             return std::string(i.param.name);
                         });

// The displays adjoin while connecting, so the single message counted at the end comes from the
// change. The check is made again for the new layout, and the connection goes on with the gap in
// place.
TEST_F(ControllerFixture, DisplayChangeChecksTheNewDisplaysWithTrackingStopped)
{
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    addModule("SIM-0");
    addModule("SIM-1");
    connectModules();
    ASSERT_EQ(ctl->getThreadState(), etaTRACKING);

    bool stopped = false;
    // The hook runs while the message is open, the only moment at which the stopped state can be
    // seen, because tracking runs again once the change is done. The flag starts as false, so a
    // hook that is not called fails the test too.
    prompt.m_whileOpen = [this, &stopped] {
        stopped = ctl->getThreadState() == etaNULL && ctl->camDevCtrl()->isRecvStopped();
    };
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1930, 0, 1920, 1080)}); // now a gap
    ctl->systemStateChange(esysDISPLAY_CHANGE, -1);

    ASSERT_EQ(prompt.m_shown.size(), 1);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
    EXPECT_EQ(ctl->displayInfo(1)->sDisplayRect, QRect(1930, 0, 1920, 1080));
}

namespace {

struct TouchSettingsCase
{
    const char *name;
    bool liveView; // the alignment view is open, else tracking runs
};

// Both cases make the same change of setting. What differs is the activity it meets, and that
// activity has to be the one running afterwards.
class TouchSettings : public ControllerFixture, public ::testing::WithParamInterface<TouchSettingsCase>
{
};

const TouchSettingsCase kTouchSettingsCases[] = {
    {"while_tracking", false},
    {"while_live_view", true},
};

} // namespace

// A display chosen for the touch output (the set-up wizard) reaches the touch output, and
// never under a running tracking loop.
TEST_P(TouchSettings, ApplyTheChosenDisplayWithTrackingStopped)
{
    const TouchSettingsCase &c = GetParam();
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 720)});
    camsim::CamSimModule &m = addModule("SIM-0");
    connectModules();
    // The alignment view takes the place of tracking, so in this case no tracking loop is using
    // the touch output when the display changes.
    if (c.liveView)
        ctl->startAlignmentView(0);
    m.clearReceived();

    config->setMonitor(1);
    ctl->applyTouchSettings();

    // Monitor 1 is the display that starts at x = 1920, so the sensor's top-left corner has to
    // land there in both cases.
    EXPECT_EQ(ctl->touchPipeline().injector().toScreen(0, 0), QPoint(1920, 0));
    const QVector<uint32_t> codes = m.receivedCodes();
    if (!c.liveView) {
        ASSERT_FALSE(codes.isEmpty());
        EXPECT_EQ(codes.first(), CMD_STOP_TRACKING);
        EXPECT_EQ(codes.last(), CMD_START_TRACKING);
        EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
        EXPECT_FALSE(waitVisible());
    } else {
        // With no tracking to stop, the module gets no stop command and the view stays open.
        EXPECT_FALSE(codes.contains(CMD_STOP_TRACKING));
        EXPECT_EQ(ctl->getThreadState(), etaDISPLAY);
    }
}

INSTANTIATE_TEST_SUITE_P(Controller, TouchSettings, ::testing::ValuesIn(kTouchSettingsCases),
                         [](const ::testing::TestParamInfo<TouchSettingsCase> &i) {
                             return std::string(i.param.name);
                         });

// The controller exists but was not connected, so the display change must not pause or build a
// display list. Asking for display 0 then gives null.
TEST_F(ControllerFixture, DisplayChangeWithoutConnectionDoesNothing)
{
    create();
    ctl->systemStateChange(esysDISPLAY_CHANGE, -1);
    EXPECT_TRUE(sleeper.pauses().isEmpty());
    EXPECT_EQ(ctl->displayInfo(0), nullptr);
}

namespace {

// The parameter says whether both modules are calibrated.
class CameraExchange : public ControllerFixture, public ::testing::WithParamInterface<bool>
{
};

} // namespace

// The alignment view's camera exchange: the records are swapped by the main window, the
// modules reopened in the new order, and the view's close returns to tracking.
TEST_P(CameraExchange, ReopensSwappedAndLeavesNoOverlayBehind)
{
    const bool calibrated = GetParam();
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
    addModule("SIM-A", calibrated);
    addModule("SIM-B", calibrated);
    connectModules();
    // Uncalibrated modules leave the overlay up after connecting. It is taken down here, so an
    // overlay found at the end can only come from the exchange.
    ctl->NotifyWait(false); // the set-up wizard's part when uncalibrated
    ctl->startAlignmentView(0);
    ASSERT_EQ(ctl->getThreadState(), etaDISPLAY);

    // The records have to be swapped before the modules are reopened, because the reopening takes
    // its order from them. Closing the view comes last and decides what runs next.
    config->swapDevice();
    ctl->reopenDevicesAfterSwap();
    ctl->returnToAnalysis();

    EXPECT_EQ(QByteArray(ctl->camDevCtrl()->getDeviceSerial(0)), "SIM-B");
    EXPECT_EQ(config->getDeviceSerial(0), "SIM-B");
    // The saved serial is checked along with the current one, so that the exchange is not undone
    // by the old saved order.
    EXPECT_EQ(config->getSavedSerial(0), "SIM-B");
    if (calibrated) {
        EXPECT_EQ(ctl->getThreadState(), etaTRACKING);
    } else {
        // Modules without a calibration cannot track, so receiving has to be stopped once the view
        // is closed.
        EXPECT_TRUE(ctl->camDevCtrl()->isRecvStopped());
    }
    EXPECT_FALSE(waitVisible());
}

INSTANTIATE_TEST_SUITE_P(Controller, CameraExchange, ::testing::Bool());
