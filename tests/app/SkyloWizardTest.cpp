// The set-up wizard from the main window's side: when it opens, in which mode, and where its
// answers go.
#include "EventLoopWait.h"
#include "SkyloFixture.h"
#include "app/SkyloTray.h"
#include "app/WizardDlg.h"
#include "control/WaitDlg.h"
#include "control/skylomaincontrol.h"
#include "foundation/ConfigFileRW.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

using SkyloWizardTest = SkyloFixture;

// sendEvent delivers the key synchronously, so the dialog has already handled it when this
// returns. The event may therefore live on the stack.
void pressEscape(QWidget *w)
{
    QKeyEvent sEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &sEvent);
}

// Settings page, alignment page, calibration page, Finish.
void finish(WizardDlg &w)
{
    // Expects the wizard on its settings page. The three clicks go from settings to alignment, on
    // to calibration, and then finish. Both callers run in first-run mode, where leaving the
    // settings page brings up no question box that would need an answer.
    for (int i = 0; i < 3; ++i)
        w.pushNext->click();
}

TEST_F(SkyloWizardTest, FirstStartWithUncalibratedModuleOpensTheWizardInFirstRunMode)
{
    // The second argument leaves the module without a calibration, which is what makes this start
    // a first run.
    addModule("SIM-0001", false).setVersion(50, 7);
    Skylo &sWindow = start();
    ConfigFileRW &sStore = *sWindow.getConfigData();
    WizardDlg *pWizard = sWindow.wizardDlg();
    ASSERT_NE(pWizard, nullptr);
    EXPECT_TRUE(pWizard->isVisible());
    EXPECT_TRUE(pWizard->m_bForcedMode);
    EXPECT_EQ(pWizard->currentPage(), WizardDlg::ePageSettings);
    EXPECT_EQ(pWizard->windowTitle(), "Plenvar Configuration");
    // First-run defaults, shown as the wizard opens.
    EXPECT_FALSE(sStore.getCheckCeiling());
    EXPECT_FALSE(sStore.getStartProgram());
    EXPECT_FALSE(pWizard->checkCelling->isChecked());
    EXPECT_FALSE(pWizard->checkAutoStart->isChecked());
    // The white overlay is taken down for the wizard.
    EXPECT_FALSE(sWindow.mainControl()->waitDlg()->isVisible());
    // The minor number is padded to two digits, so version 50 and 7 reads 50.07. The label puts a
    // caption before the number, hence the check of the ending alone.
    EXPECT_TRUE(pWizard->labelHWVersion->text().endsWith("50.07"));
}

TEST_F(SkyloWizardTest, CalibratedStartOpensNothingAndTheTrayOpensTheNormalWizard)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    WizardDlg *pWizard = sWindow.wizardDlg();
    ASSERT_NE(pWizard, nullptr);
    // The wizard exists from the start of the window and is merely hidden, so opening it later
    // shows this same object.
    EXPECT_FALSE(pWizard->isVisible());

    sWindow.tray()->getAction(SkyloTray::eConfiguration)->trigger();
    EXPECT_TRUE(pWizard->isVisible());
    EXPECT_FALSE(pWizard->m_bForcedMode);
    EXPECT_EQ(pWizard->currentPage(), WizardDlg::ePageSettings);

    // Opening it again while it is up starts over on the settings page.
    pWizard->pushNext->click();
    // Without proof that the wizard really left the settings page, the check after the second
    // opening would pass even if nothing had been reset.
    ASSERT_EQ(pWizard->currentPage(), WizardDlg::ePageAlignment);
    sWindow.tray()->getAction(SkyloTray::eConfiguration)->trigger();
    EXPECT_EQ(pWizard->currentPage(), WizardDlg::ePageSettings);
    EXPECT_FALSE(pWizard->pushPre->isEnabled());
}

TEST_F(SkyloWizardTest, EverySignalOfTheWizardIsWired)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    WizardDlg *w = sWindow.wizardDlg();
    ASSERT_NE(w, nullptr);
    // A disconnect succeeds only where a connection was made.
    EXPECT_TRUE(QObject::disconnect(w, &WizardDlg::workingDoneFirm, &sWindow, &Skylo::updateConfigFirm));
    // Each successful disconnect also removes the connection it proves, so nothing added after
    // these lines may count on the wizard reaching the window.
    EXPECT_TRUE(QObject::disconnect(w, &WizardDlg::workingDoneFile, &sWindow, &Skylo::updateConfigFile));
    EXPECT_TRUE(QObject::disconnect(w, &WizardDlg::reStartDisplay, &sWindow, &Skylo::StartAlignmentDisplay));
    EXPECT_TRUE(QObject::disconnect(w, &WizardDlg::reStartACalibration, &sWindow, &Skylo::StartACalibration));
    EXPECT_TRUE(QObject::disconnect(w, &WizardDlg::reStartMCalibration, &sWindow, &Skylo::StartMCalibration));
    EXPECT_TRUE(QObject::disconnect(w, &WizardDlg::callClose, &sWindow, &Skylo::callClose));
}

TEST_F(SkyloWizardTest, TwoModulesShowBothFirmwareVersionsOnTwoLines)
{
    addModule("SIM-0001").setVersion(50, 7);
    addModule("SIM-0002").setVersion(50, 8);
    Skylo &sWindow = start();
    sWindow.tray()->getAction(SkyloTray::eConfiguration)->trigger();
    // The whole text is compared, including the blank that stands between the first version and
    // the line break.
    EXPECT_EQ(sWindow.wizardDlg()->labelHWVersion->text(), "Firmware Version : 50.07 \n50.08");
}

TEST_F(SkyloWizardTest, LeavingTheSettingsPageSavesTheInstallationSettings)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    sWindow.tray()->getAction(SkyloTray::eConfiguration)->trigger();
    WizardDlg &w = *sWindow.wizardDlg();
    // Picks a lens that differs from the stored one, so that the click counts as a change: a
    // stored 0 gives 1, any other value gives 0.
    const int nOther = sWindow.getConfigData()->getLensSelect() == 0 ? 1 : 0;
    (nOther == 0 ? w.radioTBLens : w.radioTALens)->click();
    // Must be set before the click on Next, because the question is asked and answered inside that
    // click.
    prompt.m_nAnswer = 0; // the question box's first button: store
    w.pushNext->click();
    ASSERT_EQ(w.currentPage(), WizardDlg::ePageAlignment);
    // Reads the settings back through a second object, so the check does not rest on the values
    // the window holds in memory.
    ConfigFileRW sFiles;
    sFiles.loadParam();
    EXPECT_EQ(sFiles.getLensSelect(), nOther);
}

TEST_F(SkyloWizardTest, FinishSavesTheUserChoicesAndEndsTheFirstRunAlsoWithAnUncalibratedModule)
{
    addModule("SIM-0001", false);
    Skylo &sWindow = start();
    WizardDlg &w = *sWindow.wizardDlg();
    ASSERT_TRUE(w.m_bForcedMode);
    w.radioPlus->click();
    finish(w);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.m_bForcedMode);
    EXPECT_FALSE(sWindow.mainControl()->isCalibrationNeeded());
    ConfigFileRW sFiles;
    EXPECT_EQ(sFiles.getPenSelect(), 1);
    EXPECT_FALSE(sFiles.getStartProgram());
    // The next opening is a normal one, though the module still holds no calibration: its
    // Cancel only hides it.
    sWindow.tray()->getAction(SkyloTray::eConfiguration)->trigger();
    ASSERT_TRUE(w.isVisible());
    EXPECT_FALSE(w.m_bForcedMode);
    w.pushCancel->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
    EXPECT_NE(sWindow.mainControl(), nullptr);
}

TEST_F(SkyloWizardTest, FinishWithCalibratedModulesClearsTheFirstRunFlag)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    // A first run that the user left open while the module got its calibration.
    sWindow.mainControl()->setCalibrationNeeded(true);
    sWindow.tray()->getAction(SkyloTray::eConfiguration)->trigger();
    WizardDlg &w = *sWindow.wizardDlg();
    ASSERT_TRUE(w.m_bForcedMode);
    finish(w);
    // Finish clears the flag here because the module is calibrated. In the test before, the same
    // clicks leave it set.
    EXPECT_FALSE(sWindow.mainControl()->isCalibrationNeeded());
}

TEST_F(SkyloWizardTest, CancelOfTheFirstRunEndsTheProgram)
{
    addModule("SIM-0001", false);
    for (bool bEscape : {false, true}) {
        SCOPED_TRACE(bEscape);
        Skylo &sWindow = start();
        WizardDlg *pWizard = sWindow.wizardDlg();
        ASSERT_TRUE(pWizard != nullptr && pWizard->isVisible());
        if (bEscape)
            pressEscape(pWizard);
        else
            pWizard->pushCancel->click();
        EXPECT_FALSE(pWizard->isVisible());
        // The program ends once the wizard's own event has returned.
        EXPECT_TRUE(testsupport::waitFor([&] { return sWindow.mainControl() == nullptr; }));
        EXPECT_EQ(sWindow.wizardDlg(), nullptr);
        EXPECT_EQ(storedModuleCount(), 0);
        window.reset();
        // The shutdown ended the event loop; the next start needs one that runs.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
}

TEST_F(SkyloWizardTest, CloseOfTheFirstRunOnlyHidesItAndTheNextOpeningIsAFirstRunAgain)
{
    addModule("SIM-0001", false);
    Skylo &sWindow = start();
    WizardDlg *pWizard = sWindow.wizardDlg();
    ASSERT_TRUE(pWizard->isVisible() && pWizard->m_bForcedMode);
    pWizard->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(pWizard->isVisible());
    EXPECT_NE(sWindow.mainControl(), nullptr);
    EXPECT_EQ(sWindow.wizardDlg(), pWizard);
    EXPECT_TRUE(sWindow.mainControl()->isCalibrationNeeded());
    sWindow.tray()->getAction(SkyloTray::eConfiguration)->trigger();
    EXPECT_TRUE(pWizard->isVisible());
    EXPECT_TRUE(pWizard->m_bForcedMode);
}

TEST_F(SkyloWizardTest, CancelOfTheNormalWizardOnlyHidesIt)
{
    addModule("SIM-0001");
    Skylo &sWindow = start();
    // Here one window serves all three passes, since none of the ways out may end it: 0 is Cancel,
    // 1 is Escape, 2 is the window's close.
    for (int nWay = 0; nWay < 3; ++nWay) {
        SCOPED_TRACE(nWay);
        sWindow.tray()->getAction(SkyloTray::eConfiguration)->trigger();
        WizardDlg *pWizard = sWindow.wizardDlg();
        ASSERT_TRUE(pWizard->isVisible());
        if (nWay == 0)
            pWizard->pushCancel->click();
        else if (nWay == 1)
            pressEscape(pWizard);
        else
            pWizard->close();
        EXPECT_FALSE(pWizard->isVisible());
        // Gives a queued end of the program the chance to arrive. Without it the next check would
        // pass too early to mean anything.
        QCoreApplication::processEvents();
        EXPECT_NE(sWindow.mainControl(), nullptr);
        EXPECT_EQ(sWindow.wizardDlg(), pWizard);
    }
    // Closed from the title bar, it opens again with a new native window.
    sWindow.tray()->getAction(SkyloTray::eConfiguration)->trigger();
    EXPECT_TRUE(sWindow.wizardDlg()->isVisible());
}

} // namespace
