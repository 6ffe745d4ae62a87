// The set-up wizard on the main window's side: creating and wiring it, opening it, and what
// its settings lead to.
#include "app/FirmwareText.h"
#include "app/Skylo.h"
#include "app/WizardDlg.h"
#include "control/skylomaincontrol.h"
#include "foundation/ConfigFileRW.h"

#include <QDebug>

WizardDlg *Skylo::wizardDlg() const
{
    // Only setupWizardDlg fills the pointer, always with a wizard.
    return static_cast<WizardDlg *>(m_psWizardDlg);
}

void Skylo::setupWizardDlg(bool create)
{
    if (create) {
        if (m_psWizardDlg != nullptr)
            return;
        WizardDlg *pWizard = new WizardDlg(nullptr, WizardDlg::Record{m_psDataMgr, m_psLangData});
        m_psWizardDlg = pWizard;
        connect(pWizard, &WizardDlg::workingDoneFirm, this, &Skylo::updateConfigFirm);
        connect(pWizard, &WizardDlg::workingDoneFile, this, &Skylo::updateConfigFile);
        connect(pWizard, &WizardDlg::reStartDisplay, this, &Skylo::StartAlignmentDisplay);
        connect(pWizard, &WizardDlg::reStartACalibration, this, &Skylo::StartACalibration);
        connect(pWizard, &WizardDlg::reStartMCalibration, this, &Skylo::StartMCalibration);
        connect(pWizard, &WizardDlg::callClose, this, &Skylo::callClose);
        return;
    }
    WizardDlg *pWizard = wizardDlg();
    if (pWizard == nullptr)
        return;
    disconnect(pWizard, nullptr, this, nullptr);
    pWizard->hide();
    m_psWizardDlg = nullptr;
    delete pWizard;
}

void Skylo::StartWizardMenu()
{
    // An uncalibrated module leaves the white overlay up for the wizard to take down.
    if (m_psMainControl != nullptr) {
        m_psMainControl->NotifyWait(false);
        m_psMainControl->closeMessageBox();
    }
    WizardDlg *pWizard = wizardDlg();
    if (pWizard == nullptr)
        return;
    const bool bForced = m_psMainControl != nullptr && m_psMainControl->isCalibrationNeeded();
    qDebug() << "Skylo::StartWizardMenu(): forced" << bForced;
    pWizard->initialize(bForced, firmwaretext::forWizard(*m_psDataMgr));
    pWizard->show();
    pWizard->raise();
    pWizard->activateWindow();
}

void Skylo::updateConfigFirm()
{
    if (m_psMainControl == nullptr || m_psDataMgr->getNumOfCamDevice() == 0)
        return;
    CallScope sScope(this);
    m_psMainControl->FirmwareSave_Param();
    m_psMainControl->applyTouchSettings();
}

void Skylo::updateConfigFile()
{
    WizardDlg *pWizard = wizardDlg();
    if (m_psMainControl != nullptr && pWizard != nullptr) {
        // Cleared by Finish: the next opening is a normal one.
        qDebug() << "Skylo::updateConfigFile(): forced" << pWizard->m_bForcedMode;
        m_psMainControl->setCalibrationNeeded(pWizard->m_bForcedMode);
    }
    m_psDataMgr->saveConfig();
    // The session starts the program as the stored flag says.
    updateProgramAutoRun();
}
