// The tray's actions and the slots for the dialogs' and the controller's signals: the input
// modes, the About box, the engineer dialog and the start with the session.
#include "app/AboutDlg.h"
#include "app/EngineerMode.h"
#include "app/FirmwareText.h"
#include "app/Skylo.h"
#include "app/SkyloTray.h"
#include "control/skylomaincontrol.h"
#include "foundation/ConfigFileRW.h"
#include "foundation/Edition.h"
#include "foundation/LanguageData.h"
#include "platform/AutostartEntry.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QMenu>

namespace {
constexpr int kTrayTextAbout = 8; // T9
constexpr int kPenMode = 0;
constexpr int kFingerTouchMode = 1;
} // namespace

void Skylo::slotTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A right click opens the context menu through Qt; a left click or a double click opens
    // the same menu at the cursor.
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger)
        return;
    if (m_psTray == nullptr || m_psTray->menu() == nullptr)
        return;
    m_psTray->menu()->activateWindow();
    m_psTray->menu()->popup(QCursor::pos());
}

void Skylo::StartPenMode()
{
    switchInputMode(kPenMode);
}

void Skylo::StartLaserMode()
{
    switchInputMode(kFingerTouchMode);
}

void Skylo::switchInputMode(int nMode)
{
    qDebug() << "Skylo::switchInputMode()" << nMode;
    if (m_psTray == nullptr || m_psMainControl == nullptr)
        return;
    if (m_psDataMgr->getPenTouchMode() == nMode) {
        // The menu toggled the check mark by itself; the mode has not changed.
        m_psTray->updatePenTouchMode();
        return;
    }
    CallScope sScope(this);
    if (nMode == kPenMode)
        m_psMainControl->setPenMode();
    else
        m_psMainControl->setLaserMode();
    m_psTray->setVisible(false);
    m_psTray->updatePenTouchMode();
    m_psTray->updateConnect(m_psMainControl->isConnected(), false, QString());
    m_psTray->setVisible(true);
}

void Skylo::StartVexlo()
{
}
void Skylo::StartSIPF()
{
}

void Skylo::StartAbout()
{
    AboutDlg sAbout(nullptr);
    sAbout.setInfo(m_psLangData->getTrayText(kTrayTextAbout), firmwaretext::forAbout(*m_psDataMgr),
                   m_psLangData->getLanguageIndex());
    // An Exit or a session end meanwhile waits for this call to return: the box gives way.
    connect(&m_sCloseRetry, &QTimer::timeout, &sAbout, &QDialog::reject);
    qDebug() << "Skylo::StartAbout()";
    sAbout.exec();
}

void Skylo::setupEngineerMode(bool create, int nDevNum)
{
    qDebug() << "Skylo::setupEngineerMode()" << create << nDevNum;
    if (m_psEngineerDlg != nullptr) {
        disconnect(m_psEngineerDlg, &EngineerMode::engModeCamUpDate, this, &Skylo::engModeCamUpDate);
        disconnect(m_psEngineerDlg, &EngineerMode::engModeCamParamSend, this, &Skylo::engModeCamParamSend);
        m_psEngineerDlg->hide();
        delete m_psEngineerDlg;
        m_psEngineerDlg = nullptr;
    }
    if (!create)
        return;
    m_psEngineerDlg = new EngineerMode(nullptr, EngineerModeRecord{m_psDataMgr, nDevNum});
    connect(m_psEngineerDlg, &EngineerMode::engModeCamUpDate, this, &Skylo::engModeCamUpDate);
    connect(m_psEngineerDlg, &EngineerMode::engModeCamParamSend, this, &Skylo::engModeCamParamSend);
    m_psEngineerDlg->resetDisplayMode();
}

void Skylo::startEnginnerMode(int nDevNum)
{
    setupEngineerMode(true, nDevNum);
    m_psEngineerDlg->show();
}

void Skylo::engModeCamUpDate(int, ALIGNMENT_VIEW_MODE, bool)
{
}

void Skylo::engModeCamParamSend(int, QString, QString)
{
}

bool Skylo::updateProgramAutoRun()
{
    const QString sId = QString::fromLatin1(kAutostartId);
    QString sReason;
    if (!m_psDataMgr->getStartProgram()) {
        if (platform::removeAutostartEntry(sId, &sReason))
            return true;
        qDebug() << "Skylo::updateProgramAutoRun(): the autostart entry stays:" << sReason;
        return false;
    }
    if (platform::writeAutostartEntry(sId, QString::fromUtf8(edition::kProductTitle),
                                      QCoreApplication::applicationFilePath(), &sReason))
        return true;
    qDebug() << "Skylo::updateProgramAutoRun(): no autostart entry:" << sReason;
    return false;
}

void Skylo::resultKeySendToPJStart(bool)
{
}
void Skylo::resultKeySendToPJExecute()
{
}
void Skylo::TrayHide()
{
}
void Skylo::TrayUpdateConnect(bool, bool, QString)
{
}
void Skylo::HideDialogs()
{
}

void Skylo::handleEventData(platform::WindowHandle, bool)
{
}
void Skylo::keyActionReception(unsigned int)
{
}
