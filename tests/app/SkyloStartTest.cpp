/*
 * Starts the main window under different conditions and checks what it reports, stores and leaves
 * behind: partner window found or not, modules absent or uncalibrated, hook library missing, and
 * the order of the shutdown. Tests use start() when only the running state matters, and create()
 * followed by initialStart() when the state before the connection is checked too. Teardown is read
 * from the fixture's log, to which the hook, the hot key, the controller and the tray each add a
 * line.
 */
#include "SkyloFixture.h"
#include "app/SkyloTray.h"
#include "control/WaitDlg.h"
#include "control/skylomaincontrol.h"
#include "foundation/ConfigFileRW.h"

#include <QAction>

namespace {

using SkyloStartTest = SkyloFixture;
using Try = QPair<QByteArray, QByteArray>;

TEST_F(SkyloStartTest, PartnerWindowIsSearchedInOrderAndTold)
{
    // The window is found on the try given (0: never).
    const QVector<Try> sTries = {
        {"TfrmCanvas", QByteArray()}, {"Qt5QWindowIcon", "Dialog6601"}, {"Qt5QWindowIcon", "  Velmora-Pen"}};
    for (int nFoundOnTry : {3, 1, 0}) {
        SCOPED_TRACE(nFoundOnTry);
        finder.m_sTries.clear();
        finder.m_sWindows.clear();
        windowPort.clear();
        if (nFoundOnTry > 0)
            finder.m_sWindows[sTries[nFoundOnTry - 1]] = 0x5A5A;
        Skylo &sWindow = start();
        // The search must stop at the first hit: found on try 1, only the first pair is asked for;
        // found on try 3 or never, all three are.
        EXPECT_EQ(finder.m_sTries, sTries.mid(0, nFoundOnTry > 0 ? nFoundOnTry : 3));
        const std::vector<testsupport::RecordingWindowPort::Message> sPosted = windowPort.messages();
        // The controller works with the window found, smoothed until the partner asks otherwise.
        EXPECT_EQ(sWindow.mainControl()->partnerWindow(), nFoundOnTry > 0 ? 0x5A5Au : 0u);
        if (nFoundOnTry == 0) {
            EXPECT_TRUE(sPosted.empty());
        } else {
            ASSERT_EQ(sPosted.size(), 1u);
            EXPECT_EQ(sPosted[0].window, 0x5A5Au);
            EXPECT_EQ(sPosted[0].message, platform::WM_RUNNING_APP);
            // The announcement has the same layout as the one the partner sends: the sender's
            // window in wParam and the output mode in lParam, where 0 means smoothed.
            EXPECT_EQ(sPosted[0].wParam, quintptr(sWindow.winId()));
            EXPECT_EQ(sPosted[0].lParam, 0);
        }
        // create() builds the new window before the assignment drops the old one, so without this
        // reset two main windows would exist at once in the next round.
        window.reset();
    }
    EXPECT_EQ(Skylo::getPartnerAppTitle(), "  Velmora-Pen");
}

struct ConnectCase
{
    int nModules;
    bool bCalibrated;
    bool bConnected;
    QSystemTrayIcon::MessageIcon eIcon;
    int nStoredCount;
    // True when the start is expected to turn off the ceiling and start-program settings that the
    // test has saved as on.
    bool bFirstRunDefaults;
};

class SkyloConnectTest : public SkyloFixture, public ::testing::WithParamInterface<ConnectCase>
{
};

TEST_P(SkyloConnectTest, ConnectsAndReportsTheState)
{
    const ConnectCase &c = GetParam();
    for (int i = 0; i < c.nModules; ++i)
        addModule("SIM-000" + QByteArray::number(i + 1), c.bCalibrated);
    {
        // Saved before the window is built and reads its settings, so a value found off afterwards
        // was turned off by the start.
        ConfigFileRW sStore;
        sStore.setCheckCeiling(true);
        sStore.setStartProgram(true);
        sStore.saveConfig();
    }
    Skylo &sWindow = create();
    ASSERT_EQ(sWindow.tray()->toolTip(), "Disconnection");
    ASSERT_TRUE(balloons.m_sBalloons.isEmpty());
    sWindow.initialStart();
    EXPECT_EQ(sWindow.mainControl()->isConnected(), c.bConnected);
    ASSERT_EQ(balloons.m_sBalloons.size(), 1);
    EXPECT_EQ(balloons.m_sBalloons[0].eIcon, c.eIcon);
    EXPECT_EQ(sWindow.tray()->getAction(SkyloTray::eAlignment)->isEnabled(), c.bConnected);
    EXPECT_EQ(storedModuleCount(), c.nStoredCount);
    EXPECT_EQ(sWindow.getConfigData()->getCheckCeiling(), !c.bFirstRunDefaults);
    EXPECT_EQ(sWindow.getConfigData()->getStartProgram(), !c.bFirstRunDefaults);
    EXPECT_FALSE(sWindow.isVisible());
    // The window stays hidden but must have a native handle, since the partner and the keyboard
    // hook are given its id.
    EXPECT_NE(sWindow.windowHandle(), nullptr);
    // No white overlay is left over the desktop, uncalibrated modules or not.
    EXPECT_FALSE(sWindow.mainControl()->waitDlg()->isVisible());
}

// Without a module the start fails with a critical balloon and leaves the settings alone. An
// uncalibrated module still connects and is counted, but brings back the first-run settings.
INSTANTIATE_TEST_SUITE_P(Modules, SkyloConnectTest,
                         ::testing::Values(ConnectCase{0, true, false, QSystemTrayIcon::Critical, 0, false},
                                           ConnectCase{1, true, true, QSystemTrayIcon::Information, 1, false},
                                           ConnectCase{1, false, true, QSystemTrayIcon::Information, 1,
                                                       true}));

TEST_F(SkyloStartTest, HookLibraryAndHotKeyAreOptional)
{
    for (bool bPresent : {true, false}) {
        SCOPED_TRACE(bPresent);
        hookPresent = bPresent;
        Skylo &sWindow = start();
        ASSERT_NE(hook, nullptr);
        EXPECT_EQ(hook->m_sRunWindows,
                  bPresent ? QVector<quintptr>{quintptr(sWindow.winId())} : QVector<quintptr>{});
        ASSERT_FALSE(shortcut.isNull());
        EXPECT_EQ(shortcut->shortcut(), QKeySequence("Ctrl+Alt+Shift+F12"));
        EXPECT_TRUE(shortcut->isRegistered());
        shortcut->press(); // reserved, and nothing else
        EXPECT_NE(sWindow.mainControl(), nullptr);
        sWindow.callClose();
        // The hook is a plain pointer to an object handed over to the window, so its counter is
        // read before the window is reset.
        EXPECT_EQ(hook->m_nKills, bPresent ? 1 : 0);
        EXPECT_TRUE(shortcut.isNull());
        window.reset();
    }
}

TEST_F(SkyloStartTest, ExitShutsDownInOrder)
{
    camsim::CamSimModule &sModule = addModule("SIM-0001");
    Skylo &sWindow = start();
    ASSERT_EQ(bus.openHandles(), 1);
    sleeper.clear();
    sWindow.tray()->getAction(SkyloTray::eExit)->trigger();
    // The hook has to stop first and the tray goes last; the controller is deleted while the tray
    // still exists.
    EXPECT_EQ(log, QStringList({"KillHook", "shortcut deleted", "controller deleted", "tray deleted"}));
    EXPECT_EQ(bus.openHandles(), 0);
    EXPECT_EQ(sModule.transferMode(), 0);
    EXPECT_EQ(storedModuleCount(), 0);
    ASSERT_FALSE(sleeper.pauses().isEmpty());
    EXPECT_EQ(sleeper.pauses().last(), 100);
    // A second Exit and the destructor find everything cleared.
    sWindow.callClose();
    window.reset();
    // Four entries, as after the first Exit: nothing was stopped or deleted a second time.
    EXPECT_EQ(log.size(), 4);
}

} // namespace
