#include "EventLoopWait.h"
#include "LogCapture.h"
#include "SkyloFixture.h"
#include "app/AlignmentDlg.h"
#include "app/EngineerMode.h"
#include "app/FirmwareText.h"
#include "app/SkyloTray.h"
#include "app/WizardDlg.h"
#include "control/CalibDlg.h"
#include "control/skylomaincontrol.h"
#include "device/CamPacket.h"
#include "foundation/ConfigFileRW.h"
#include "platform/AutostartEntry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace {

using SkyloActionsTest = SkyloFixture;

TEST(FirmwareTextTest, ZeroToThreeModules)
{
    testsupport::TempDataFolder sFolder;
    ConfigFileRW sStore;
    sStore.setDeviceVersion(0, "51.10");
    sStore.setDeviceVersion(1, "51.12");
    const struct
    {
        int nCount;
        const char *pWizard;
        const char *pAbout;
    } sCases[] = {{0, "", ""}, {1, "51.10", "51.10"}, {2, "51.10 \n51.12", "51.10   51.12"}, {3, "", ""}};
    for (const auto &c : sCases) {
        SCOPED_TRACE(c.nCount);
        sStore.setNumOfCamDevice(c.nCount);
        EXPECT_EQ(firmwaretext::forWizard(sStore), c.pWizard);
        EXPECT_EQ(firmwaretext::forAbout(sStore), c.pAbout);
    }
}

TEST_F(SkyloActionsTest, InputModesReachTheModuleAndTheTray)
{
    camsim::CamSimModule &sModule = addModule("SIM-0001");
    Skylo &sWindow = start();
    ASSERT_TRUE(sWindow.mainControl()->isConnected());
    ASSERT_EQ(sModule.fingerTouchMode(), 0);
    QAction *pPen = sWindow.tray()->getAction(SkyloTray::ePenMode);
    QAction *pFinger = sWindow.tray()->getAction(SkyloTray::eFingerTouchMode);
    ASSERT_TRUE(pPen->isChecked());
    balloons.m_sBalloons.clear();

    const struct
    {
        QAction *pAction;
        int nMode; // what the settings, the file and the module hold afterwards
        bool bRestarts;
    } sSteps[] = {
        {pPen, 0, false},   // already pen mode: nothing changes, the mark stays
        {pFinger, 1, true}, // finger touch: stored, saved and sent, tracking again
        {pFinger, 1, false},
        {pPen, 0, true},
    };
    for (const auto &s : sSteps) {
        SCOPED_TRACE(s.pAction->text().toStdString());
        sModule.clearReceived();
        s.pAction->trigger();
        EXPECT_EQ(sWindow.getConfigData()->getPenTouchMode(), s.nMode);
        ConfigFileRW sStored;
        EXPECT_EQ(sStored.getPenTouchMode(), s.nMode);
        EXPECT_EQ(sModule.fingerTouchMode(), s.nMode);
        EXPECT_EQ(sModule.count(CMD_SET_FINGER_TOUCH_MODE), s.bRestarts ? 1 : 0);
        EXPECT_TRUE(sModule.tracking());
        EXPECT_EQ(pPen->isChecked(), s.nMode == 0);
        EXPECT_EQ(pFinger->isChecked(), s.nMode == 1);
        EXPECT_EQ(pPen->font().bold(), s.nMode == 0);
        EXPECT_EQ(sWindow.tray()->toolTip(), "Connection");
        EXPECT_TRUE(sWindow.tray()->isVisible());
    }
    // Switching refreshes the tooltip without a balloon.
    EXPECT_TRUE(balloons.m_sBalloons.isEmpty());
}

class SkyloAboutTest : public SkyloFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P(SkyloAboutTest, ShowsTheModulesFirmwareModally)
{
    const int nModules = GetParam();
    for (int i = 0; i < nModules; ++i)
        addModule("SIM-000" + QByteArray::number(i + 1)).setVersion(51, 10 + i);
    Skylo &sWindow = start();
    QApplication::setApplicationVersion("2.0.0.7");
    QString sTitle, sFirmware, sSoftware;
    bool bModal = false;
    QTimer::singleShot(0, [&] {
        QWidget *pBox = QApplication::activeModalWidget();
        ASSERT_NE(pBox, nullptr);
        bModal = pBox->objectName() == "AboutDlg" && pBox->parent() == nullptr;
        sTitle = pBox->windowTitle();
        sFirmware = pBox->findChild<QLabel *>("labelHardVer")->text();
        sSoftware = pBox->findChild<QLabel *>("labelSoftVer")->text();
        pBox->findChild<QPushButton *>("pushOk")->click();
    });
    QAction *pAbout = sWindow.tray()->getAction(SkyloTray::eAbout);
    EXPECT_TRUE(pAbout->isEnabled()); // with or without a module
    pAbout->trigger();
    EXPECT_TRUE(bModal);
    EXPECT_EQ(sTitle, "About Plenvar");
    EXPECT_EQ(sSoftware, "Driver Version : 2.0.0.7");
    const char *pExpected[] = {"Firmware Version : ", "Firmware Version : 51.10",
                               "Firmware Version : 51.10   51.11"};
    EXPECT_EQ(sFirmware, pExpected[nModules]);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_NE(sWindow.mainControl(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modules, SkyloAboutTest, ::testing::Values(0, 1, 2));

TEST_F(SkyloActionsTest, ExitWhileTheAboutBoxIsOpenShutsDown)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    bool bBoxWasOpen = false;
    bool bPendingAfterAbout = false;
    // As in the program: the tray action comes from the program's own event loop.
    QEventLoop sProgramLoop;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            bBoxWasOpen = QApplication::activeModalWidget() != nullptr;
            sWindow.tray()->getAction(SkyloTray::eExit)->trigger();
            EXPECT_NE(sWindow.mainControl(), nullptr); // not under the running About call
        });
        sWindow.tray()->getAction(SkyloTray::eAbout)->trigger();
        // The box gave way; the shutdown runs once the About call has returned.
        bPendingAfterAbout = sWindow.isClosePending();
        sProgramLoop.quit();
    });
    sProgramLoop.exec();
    EXPECT_TRUE(bBoxWasOpen);
    EXPECT_TRUE(bPendingAfterAbout);
    EXPECT_TRUE(testsupport::waitFor([&] { return sWindow.mainControl() == nullptr; }));
    EXPECT_EQ(log, QStringList({"KillHook", "shortcut deleted", "controller deleted", "tray deleted"}));
    EXPECT_EQ(bus.openHandles(), 0);
}

TEST_F(SkyloActionsTest, EngineerDialogIsMadeOnRequestReplacedAndDeletedAtShutdown)
{
    displays.setDisplays({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    camsim::CamSimModule &sModule = addModule("SIM-0001");
    Skylo &sWindow = start();
    // Nothing in the program requests it.
    EXPECT_EQ(sWindow.engineerDlg(), nullptr);

    // The alignment view's request (no control of it sends one) reaches the main window.
    ASSERT_NE(sWindow.alignmentDlg(), nullptr);
    emit sWindow.alignmentDlg()->startEnginnerMode(1);
    QPointer<EngineerMode> pFirst = sWindow.engineerDlg();
    ASSERT_FALSE(pFirst.isNull());
    EXPECT_TRUE(pFirst->isVisible());
    EXPECT_EQ(pFirst->devNum(), 1);
    EXPECT_EQ(pFirst->parent(), nullptr);
    EXPECT_EQ(pFirst->pos(), QPoint(3199 - 338 - 8, 1023 - 414 - 8));
    // Its signals reach the main window's slots, which leave the module alone.
    sModule.clearReceived();
    pFirst->findChild<QPushButton *>("pushButtonSend")->click();
    pFirst->findChild<QPushButton *>("pushButtonReset")->click();
    EXPECT_TRUE(sModule.received().isEmpty());
    EXPECT_TRUE(sModule.tracking());
    EXPECT_TRUE(
        QObject::disconnect(pFirst, &EngineerMode::engModeCamUpDate, &sWindow, &Skylo::engModeCamUpDate));
    EXPECT_TRUE(QObject::disconnect(pFirst, &EngineerMode::engModeCamParamSend, &sWindow,
                                    &Skylo::engModeCamParamSend));

    // A new request replaces it: at most one exists.
    sWindow.startEnginnerMode(0);
    EXPECT_TRUE(pFirst.isNull());
    QPointer<EngineerMode> pSecond = sWindow.engineerDlg();
    ASSERT_FALSE(pSecond.isNull());
    EXPECT_EQ(pSecond->devNum(), 0);
    EXPECT_EQ(pSecond->pos(), QPoint(1919 - 338 - 8, 1079 - 414 - 8));

    sWindow.callClose();
    EXPECT_TRUE(pSecond.isNull());
    EXPECT_EQ(sWindow.engineerDlg(), nullptr);
}

TEST_F(SkyloActionsTest, ProgramAutoRunFollowsTheStoredFlag)
{
    Skylo &sWindow = create();
    const QString sEntry = autostart.path() + "/Plenvar_Driver.desktop";
    ASSERT_EQ(platform::autostartEntryPath(Skylo::kAutostartId), sEntry);

    sWindow.getConfigData()->setStartProgram(true);
    ASSERT_TRUE(sWindow.updateProgramAutoRun());
    QSettings sDesktop(sEntry, QSettings::IniFormat);
    EXPECT_EQ(sDesktop.value("Desktop Entry/Type").toString(), "Application");
    EXPECT_EQ(sDesktop.value("Desktop Entry/Name").toString(), "Plenvar Driver");
    const QString sExec = sDesktop.value("Desktop Entry/Exec").toString();
    EXPECT_TRUE(sExec == QCoreApplication::applicationFilePath() ||
                sExec == '"' + QCoreApplication::applicationFilePath() + '"')
        << sExec.toStdString();
    EXPECT_TRUE(QFileInfo(QCoreApplication::applicationFilePath()).isAbsolute());
    // Set again: the one entry is rewritten.
    EXPECT_TRUE(sWindow.updateProgramAutoRun());
    EXPECT_EQ(QDir(autostart.path()).entryList(QDir::Files), QStringList{"Plenvar_Driver.desktop"});

    sWindow.getConfigData()->setStartProgram(false);
    EXPECT_TRUE(sWindow.updateProgramAutoRun());
    EXPECT_FALSE(QFile::exists(sEntry));
    EXPECT_TRUE(sWindow.updateProgramAutoRun()); // nothing left to remove

    // No autostart folder to be had: reported, nothing written anywhere.
    autostart.m_bNone = true;
    sWindow.getConfigData()->setStartProgram(true);
    EXPECT_FALSE(sWindow.updateProgramAutoRun());
}

TEST_F(SkyloActionsTest, FinishingTheWizardWritesOrRemovesTheAutostartEntry)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    const QString sEntry = autostart.path() + "/Plenvar_Driver.desktop";
    ASSERT_NE(sWindow.wizardDlg(), nullptr);
    for (bool bStart : {true, false, true}) {
        SCOPED_TRACE(bStart);
        sWindow.getConfigData()->setStartProgram(bStart);
        emit sWindow.wizardDlg()->workingDoneFile();
        EXPECT_EQ(QFile::exists(sEntry), bStart);
        ConfigFileRW sStored;
        EXPECT_EQ(sStored.getStartProgram(), bStart);
    }
}

TEST_F(SkyloActionsTest, FinishLogsWhyTheAutostartEntryCouldNotBeWrittenOrRemoved)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    // A file stands where the autostart folder belongs.
    QFile sBlocker(autostart.path());
    ASSERT_TRUE(sBlocker.open(QIODevice::WriteOnly));
    sBlocker.close();
    sWindow.getConfigData()->setStartProgram(true);
    {
        testsupport::LogCapture sLog;
        emit sWindow.wizardDlg()->workingDoneFile();
        const QString sLine = sLog.lineStartingWith("Skylo::updateProgramAutoRun(): no autostart entry:");
        EXPECT_TRUE(sLine.contains("cannot make the folder " + autostart.path())) << sLine.toStdString();
    }
    // A folder with contents stands where the entry is, and cannot be removed.
    ASSERT_TRUE(QFile::remove(autostart.path()));
    const QString sEntry = autostart.path() + "/Plenvar_Driver.desktop";
    ASSERT_TRUE(QDir().mkpath(sEntry + "/inside"));
    sWindow.getConfigData()->setStartProgram(false);
    {
        testsupport::LogCapture sLog;
        emit sWindow.wizardDlg()->workingDoneFile();
        const QString sLine =
            sLog.lineStartingWith("Skylo::updateProgramAutoRun(): the autostart entry stays:");
        EXPECT_TRUE(sLine.contains("cannot remove " + sEntry)) << sLine.toStdString();
    }
    // Saved all the same.
    ConfigFileRW sStored;
    EXPECT_FALSE(sStored.getStartProgram());
}

// Each entry of the tray menu, chosen in turn on one connected module, reaches its dialog or
// its effect; the About box and Exit have their own tests above.
TEST_F(SkyloActionsTest, EveryTrayEntryReachesItsDialogOrEffect)
{
    camsim::CamSimModule &sModule = addModule("SIM-0001");
    sModule.setHoldMarks(true); // a manual run waits at its first mark
    Skylo &sWindow = start();
    skylomaincontrol *c = sWindow.mainControl();
    ASSERT_EQ(c->getThreadState(), etaTRACKING);
    auto trigger = [&](int nAction) {
        sModule.clearReceived();
        sWindow.tray()->getAction(nAction)->trigger();
    };
    auto escapeCalibration = [&] {
        QKeyEvent sEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(c->m_psCalibDlg, &sEscape);
        return testsupport::waitFor([c] { return c->getThreadState() == etaTRACKING; });
    };

    // T1: the wizard, not in its first-run mode with a calibrated module.
    trigger(SkyloTray::eConfiguration);
    ASSERT_NE(sWindow.wizardDlg(), nullptr);
    EXPECT_TRUE(sWindow.wizardDlg()->isVisible());
    EXPECT_FALSE(sWindow.wizardDlg()->m_bForcedMode);
    sWindow.wizardDlg()->hide();

    // T2: the live view, the module sending frames.
    trigger(SkyloTray::eAlignment);
    ASSERT_NE(sWindow.alignmentDlg(), nullptr);
    EXPECT_TRUE(sWindow.alignmentDlg()->isVisible());
    EXPECT_EQ(c->getThreadState(), etaDISPLAY);
    EXPECT_GE(sModule.count(CMD_SENDFRM_MONO), 1);
    emit sWindow.alignmentDlg()->alignmentDisplayDone(0, false);
    EXPECT_EQ(c->getThreadState(), etaTRACKING);

    // T3: the automatic calibration starts with the black capture.
    trigger(SkyloTray::eAutoCalibration);
    EXPECT_EQ(sModule.count(CMD_AC_BLACK_START), 1);
    ASSERT_NE(c->m_psCalibDlg, nullptr);
    EXPECT_EQ(c->getThreadState(), etaAUTO_CALIBRATION);
    EXPECT_TRUE(c->m_psCalibDlg->isVisible());
    EXPECT_TRUE(escapeCalibration());

    // T4: the manual calibration shows its first mark.
    trigger(SkyloTray::eManualCalibration);
    EXPECT_EQ(c->getThreadState(), etaMANUAL_CALIBRATION);
    EXPECT_EQ(sModule.count(CMD_MC_START), 1);
    EXPECT_TRUE(c->m_psCalibDlg->isVisible());
    EXPECT_TRUE(escapeCalibration());

    // T6 and T5: the input modes reach the module.
    trigger(SkyloTray::eFingerTouchMode);
    EXPECT_EQ(sModule.fingerTouchMode(), 1);
    trigger(SkyloTray::ePenMode);
    EXPECT_EQ(sModule.fingerTouchMode(), 0);
    EXPECT_TRUE(sModule.tracking());

    // T10: the ordinary shutdown.
    trigger(SkyloTray::eExit);
    EXPECT_EQ(sWindow.mainControl(), nullptr);
    EXPECT_EQ(bus.openHandles(), 0);
}

} // namespace
