/*
 * Feeds system and partner messages to a running main window and checks how the controller, the
 * tray and the stored settings respond. The messages enter through platform::windowMessageEntry()
 * or, in one test, directly through nativeEvent, and their effects are checked as soon as the call
 * returns. A shutdown asked for inside a message box or a nested event loop is different: it is
 * only marked as pending, and the controller is deleted once that loop has ended. Those tests
 * follow the controller with a QPointer, which turns null on deletion.
 */
#include "EventLoopWait.h"
#include "SkyloFixture.h"
#include "app/SkyloTray.h"
#include "control/InputTypes.h"
#include "control/skylomaincontrol.h"
#include "foundation/ConfigFileRW.h"
#include "platform/shell/WindowMessageEntry.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

using SkyloMessagesTest = SkyloFixture;

using testsupport::waitFor;

TEST_F(SkyloMessagesTest, SuspendStopsQuietlyAndResumeReconnects)
{
    camsim::CamSimModule &sModule = addModule("SIM-0001");
    Skylo &sWindow = start();
    ASSERT_TRUE(sWindow.mainControl()->isConnected());
    // The connection made by start() has already shown one balloon, so the count must stay at 1
    // through the suspend and reach 2 with the resume.
    ASSERT_EQ(balloons.m_sBalloons.size(), 1);

    platform::windowMessageEntry().sendPowerBroadcast(platform::PBT_APMSUSPEND);
    EXPECT_FALSE(sWindow.mainControl()->isConnected());
    EXPECT_EQ(sWindow.tray()->toolTip(), "Disconnection");
    EXPECT_TRUE(sWindow.tray()->isVisible());
    EXPECT_EQ(balloons.m_sBalloons.size(), 1);

    // A power event of another kind is not ours.
    platform::windowMessageEntry().sendPowerBroadcast(0x000A);
    EXPECT_EQ(balloons.m_sBalloons.size(), 1);

    // Cleared so that whatever the module has received afterwards proves the resume really talked
    // to it again.
    sModule.clearReceived();
    platform::windowMessageEntry().sendPowerBroadcast(platform::PBT_APMRESUMEAUTOMATIC);
    EXPECT_TRUE(sWindow.mainControl()->isConnected());
    EXPECT_FALSE(sModule.received().isEmpty());
    ASSERT_EQ(balloons.m_sBalloons.size(), 2);
    EXPECT_EQ(balloons.m_sBalloons[1].eIcon, QSystemTrayIcon::Information);
    EXPECT_EQ(sWindow.tray()->toolTip(), "Connection");
}

TEST_F(SkyloMessagesTest, ResumeWithUncalibratedModuleTurnsOnlyCeilingMountingOff)
{
    addModule("SIM-0001", false);
    Skylo &sWindow = start();
    ConfigFileRW &sStore = *sWindow.getConfigData();
    // Both are set after the start, because starting with an uncalibrated module turns both off,
    // as SkyloConnectTest shows. The resume may turn off only the first.
    sStore.setCheckCeiling(true);
    sStore.setStartProgram(true);
    platform::windowMessageEntry().sendPowerBroadcast(platform::PBT_APMSUSPEND);
    platform::windowMessageEntry().sendPowerBroadcast(platform::PBT_APMRESUMEAUTOMATIC);
    ASSERT_TRUE(sWindow.mainControl()->isCalibrationNeeded());
    EXPECT_FALSE(sStore.getCheckCeiling());
    EXPECT_TRUE(sStore.getStartProgram());
}

TEST_F(SkyloMessagesTest, DisplayChangeReachesTheController)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    platform::windowMessageEntry().sendDisplayChange();
    EXPECT_EQ(sWindow.mainControl()->getSystemState(), esysDISPLAY_CHANGE);
}

TEST_F(SkyloMessagesTest, PartnerMessagesChooseTheOutput)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    const InputInjector &sInjector = sWindow.mainControl()->touchPipeline().injector();
    struct Case
    {
        quint32 nMessage;
        quintptr wParam;
        qintptr lParam;
        bool bRaw;
        platform::WindowHandle hPartner; // WM_INTEL_APP names none and keeps the known one
    };
    // The rows run in order on one window, and each begins with the partner left by the row
    // before. The third names no window and so expects 0x4202 from the second; the last carries
    // 0x77, which must be ignored in favour of 0x4201. A non-zero lParam selects raw output.
    const Case sCases[] = {
        {platform::WM_RUNNING_APP, 0x4201, 1, true, 0x4201},
        {platform::WM_RUNNING_APP, 0x4202, 0, false, 0x4202},
        {platform::WM_INTEL_APP, 0, 1, true, 0x4202},
        {platform::WM_RUNNING_APP, 0x4201, 0, false, 0x4201},
        {platform::WM_INTEL_APP, 0x77, 0, false, 0x4201},
    };
    for (const Case &c : sCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.nMessage << " " << c.lParam);
        EXPECT_FALSE(platform::windowMessageEntry().send({c.nMessage, c.wParam, c.lParam}));
        EXPECT_EQ(sInjector.mode() == imRAW, c.bRaw);
        EXPECT_EQ(sWindow.mainControl()->partnerWindow(), c.hPartner);
    }
}

// The main window with its native-event handler in reach.
class OpenSkylo : public Skylo
{
public:
    using Skylo::nativeEvent;
};

TEST_F(SkyloMessagesTest, NativeEventsOfTheWindowSystemAreLeftToQt)
{
    addModule("SIM-0001");
    // Built directly because the fixture's create() makes a plain Skylo, whose handler cannot be
    // called from here.
    OpenSkylo sWindow;
    sWindow.initialStart();
    // Bytes that would read as an end of session if they were taken for one of ours.
    platform::WindowMessage sLookalike{platform::WM_ENDSESSION, 1, 0};
    // An arbitrary start value; finding it unchanged at the end shows that no path writes a
    // result.
    long nResult = 7;
    // The event type alone must decide. The bytes are the same each time, so a handler that looked
    // at them first would end the session and delete the controller.
    for (const char *pType : {"xcb_generic_event_t", "windows_generic_MSG", ""}) {
        EXPECT_FALSE(sWindow.nativeEvent(pType, &sLookalike, &nResult)) << pType;
        EXPECT_NE(sWindow.mainControl(), nullptr) << pType;
    }
    // The right type with no message behind it must be turned down without being read.
    EXPECT_FALSE(sWindow.nativeEvent(platform::WindowMessageEntry::eventType(), nullptr, &nResult));
    EXPECT_EQ(nResult, 7);
    // The same bytes through the door of ours do end the session.
    EXPECT_FALSE(sWindow.nativeEvent(platform::WindowMessageEntry::eventType(), &sLookalike, &nResult));
    EXPECT_EQ(sWindow.mainControl(), nullptr);
    EXPECT_EQ(nResult, 7);
}

TEST_F(SkyloMessagesTest, EndOfSessionShutsDownUnlessCancelled)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    // Drops the pauses made while connecting, leaving those of the shutdown.
    sleeper.clear();

    // False means that the session is not ending after all, so the controller and the tray must
    // stay.
    platform::windowMessageEntry().sendEndSession(false);
    EXPECT_NE(sWindow.mainControl(), nullptr);
    EXPECT_NE(sWindow.tray(), nullptr);

    platform::windowMessageEntry().sendEndSession(true);
    EXPECT_EQ(sWindow.mainControl(), nullptr);
    EXPECT_EQ(sWindow.tray(), nullptr);
    EXPECT_EQ(storedModuleCount(), 0);
    // Takes the last two pauses. An ordinary Exit finishes with the 100; the end of a session adds
    // 1000 after it.
    EXPECT_EQ(sleeper.pauses().mid(sleeper.pauses().size() - 2), QVector<int>({100, 1000}));
    // Nothing is served after the shutdown.
    EXPECT_FALSE(platform::windowMessageEntry().sendPowerBroadcast(platform::PBT_APMSUSPEND));
}

TEST_F(SkyloMessagesTest, ExitDuringAControllerMessageBoxWaitsForIt)
{
    // Two modules on one display: the controller asks for the monitors to be checked while
    // it connects, and the user chooses Exit meanwhile.
    addModule("SIM-0001");
    addModule("SIM-0002");
    // Uses create() and not start(), because the callback has to be in place before initialStart()
    // connects and opens the box.
    Skylo &sWindow = create();
    QPointer<skylomaincontrol> psControl = sWindow.mainControl();
    bool bPendingInside = false;
    // Runs while the box is open, with the controller's own code still on the call stack. Deleting
    // the controller here would return into a destroyed object, so Exit may only mark the close as
    // pending.
    prompt.m_whileOpen = [&] {
        sWindow.tray()->getAction(SkyloTray::eExit)->trigger();
        bPendingInside = sWindow.isClosePending() && !psControl.isNull();
    };
    sWindow.initialStart();
    ASSERT_EQ(prompt.m_shown.size(), 1);
    EXPECT_TRUE(bPendingInside);
    EXPECT_FALSE(psControl.isNull());
    // The deletion needs a turn of the event loop, which the wait provides.
    EXPECT_TRUE(waitFor([&] { return psControl.isNull(); }));
    EXPECT_EQ(sWindow.tray(), nullptr);
}

TEST_F(SkyloMessagesTest, EndOfSessionInsideANestedLoopWaitsForTheLoop)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    QPointer<skylomaincontrol> psControl = sWindow.mainControl();
    bool bAliveInside = false;
    // A modal box's loop inside the program's own loop.
    QEventLoop sMainLoop;
    QTimer::singleShot(0, &sMainLoop, [&] {
        QEventLoop sModalLoop;
        // The inner timer fires only once the modal loop runs, so the message arrives two loops
        // deep.
        QTimer::singleShot(0, &sModalLoop, [&] {
            platform::windowMessageEntry().sendEndSession(true);
            bAliveInside = !psControl.isNull() && sWindow.isClosePending();
            sModalLoop.quit();
        });
        sModalLoop.exec();
        QTimer::singleShot(2000, &sMainLoop, &QEventLoop::quit); // guard
        // The outer loop ends when the controller is destroyed. If that never happens, the guard
        // ends it after two seconds and the last check fails, so the test does not hang.
        QObject::connect(psControl.data(), &QObject::destroyed, &sMainLoop, &QEventLoop::quit);
    });
    sMainLoop.exec();
    EXPECT_TRUE(bAliveInside);
    EXPECT_TRUE(psControl.isNull());
}

} // namespace
