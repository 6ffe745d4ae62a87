// Firmware versions, state names and the controller's message boxes.
#include "ControllerFixture.h"

#include "control/WaitDlg.h"
#include "device/CamDevCtrl.h"

#include <QMessageBox>
#include <QTimer>

namespace {

// A version string and what the controller must derive from it.
struct VersionCase
{
    const char *version;
    int deviceType;
    int fwRevision; // 10 when left at its start value
};

class FirmwareVersion : public ControllerFixture, public ::testing::WithParamInterface<VersionCase>
{
};

const VersionCase kVersionCases[] = {
    {"51.05", 3, 0},  {"51.12", 3, 12},  {"40.07", 1, 10}, {"30.05", 2, 10},
    {"60.01", 0, 10}, {"100.02", 3, 10}, {"50.01", 3, 10}, {"5.01", 0, 10},
};

} // namespace

TEST_P(FirmwareVersion, GivesTypeAndRevision)
{
    create();
    ctl->slotSetFWVersion(GetParam().version, 1);
    EXPECT_EQ(ctl->getDeviceType(1), GetParam().deviceType);
    // Only device 1 was given a version, so device 0 must keep type 0.
    EXPECT_EQ(ctl->getDeviceType(0), 0);
    EXPECT_EQ(ctl->getFwRevision(), GetParam().fwRevision);
    EXPECT_EQ(config->getDeviceVersion(1), GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(Controller, FirmwareVersion, ::testing::ValuesIn(kVersionCases));

TEST(ControllerStates, LogNames)
{
    EXPECT_EQ(systemStateName(esysCHANGE_WAKE_UP), "esysCHANGE_WAKE_UP");
    EXPECT_EQ(systemStateName(esysINVALID), "esysINVALID");
    // 18 here and 6 below match no named state, so they check the fallback text.
    EXPECT_EQ(systemStateName(18), "INVALID");
    // Only some calibration states have a logged name.
    EXPECT_EQ(calibrationStateName(ecsAUTO_CAL_CAPTURE_WHITE_IMAGE), "ecsAUTO_CAL_CAPTURE_WHITE_IMAGE");
    for (int unnamed : {2, 3, 5, 7, 9, 10, 13, -1})
        EXPECT_EQ(calibrationStateName(unnamed), "INVALID") << unnamed;
    EXPECT_EQ(threadStateName(etaTRACKING), "etaTRACKING");
    EXPECT_EQ(threadStateName(6), "INVALID");
}

TEST_F(ControllerFixture, UnconnectedControllerAnswersNothingConnected)
{
    create();
    EXPECT_FALSE(ctl->isConnected());
    EXPECT_EQ(ctl->getConnectedDeviceType(), 0);
    EXPECT_EQ(ctl->getDeviceName(), "Device");
    EXPECT_FALSE(ctl->isDeviceCalibrated(0));
    EXPECT_FALSE(ctl->isDeviceCalibrated(1));
    EXPECT_EQ(ctl->getThreadState(), etaNULL);
    EXPECT_EQ(ctl->getFwRevision(), 10);
}

TEST_F(ControllerFixture, MessageBoxCarriesTitleAndButtonAndHidesTheMainWindow)
{
    create();
    mainWindow.show();
    prompt.m_nAnswer = QMessageBox::Ok;
    EXPECT_EQ(ctl->showMessageBox("text"), QMessageBox::Ok);
    ASSERT_EQ(prompt.m_shown.size(), 1);
    EXPECT_EQ(prompt.m_shown[0].title, "Plenvar Driver");
    EXPECT_EQ(prompt.m_shown[0].button, lang.getConfigText(13));
    // Answering the box does not bring the window back: it is still hidden after showMessageBox()
    // returns.
    EXPECT_FALSE(mainWindow.isVisible());
}

TEST_F(ControllerFixture, BoxClosedWhileOpenLeavesTheMainWindowAlone)
{
    create();
    mainWindow.show();
    // Runs while the box is open, so the close happens inside showMessageBox(). Unlike in the test
    // above, the window must then stay visible.
    prompt.m_whileOpen = [this] { ctl->closeMessageBox(); };
    ctl->showMessageBox("text");
    EXPECT_TRUE(mainWindow.isVisible());
    ctl->closeMessageBox(); // nothing pending any more
}

namespace {

struct ReentryCase
{
    const char *name;
    bool fromMessageBox; // else from the wait overlay's event loop
};

class EventsWhileWaiting : public ControllerFixture, public ::testing::WithParamInterface<ReentryCase>
{
};

} // namespace

// A suspend that arrives while the connection waits runs after it, not in the middle of it:
// the connection ends stopped and disconnected rather than tracking a module it let go.
TEST_P(EventsWhileWaiting, AreDeferredUntilTheWaitingSequenceReturns)
{
    addModule("SIM-0");
    addModule("SIM-1");
    create();
    bool ranInside = false;
    // Reads the state straight after the nested call: had the suspend run at once, the state would
    // already be esysCHANGE_TO_SLEEP and ranInside true.
    auto sleep = [this, &ranInside] {
        ctl->systemStateChange(esysCHANGE_TO_SLEEP, -1);
        ranInside = ctl->getSystemState() == esysCHANGE_TO_SLEEP;
    };
    if (GetParam().fromMessageBox) {
        displays.setDisplays({QRect(0, 0, 1920, 1080)}); // two modules, one display: the box
        prompt.m_whileOpen = sleep;
    } else {
        displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)});
        // Queued before the connection starts, so it can fire only once the connection itself runs
        // an event loop. With a display for each module, that loop is the wait overlay's and not a
        // box's.
        QTimer::singleShot(0, sleep);
    }
    ctl->systemStateChange(esysCONNECTION_START, -1);

    // This would also hold if the suspend had never been requested; the next check rules that out.
    // No event loop runs in between, so the deferred suspend must be finished by the time the
    // outer systemStateChange() returns.
    EXPECT_FALSE(ranInside);
    EXPECT_EQ(ctl->getSystemState(), esysCHANGE_TO_SLEEP);
    EXPECT_FALSE(ctl->getConnectionStatus());
    EXPECT_EQ(ctl->getThreadState(), etaNULL);
}

INSTANTIATE_TEST_SUITE_P(Controller, EventsWhileWaiting,
                         ::testing::Values(ReentryCase{"message_box", true},
                                           ReentryCase{"wait_overlay", false}),
                         [](const ::testing::TestParamInfo<ReentryCase> &i) {
                             // Becomes the last part of the test's name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(i.param.name);
                         });
