// The tray's actions and the slots for the dialogs' and the controller's signals. The
// dialogs behind them come later; until then each action only says that it was reached.
#include "app/Skylo.h"
#include "app/SkyloTray.h"
#include "control/skylomaincontrol.h"

#include <QCursor>
#include <QDebug>
#include <QMenu>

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
    qDebug() << "Skylo::StartPenMode(): not reached in this build yet";
    // The menu toggled the check mark by itself; the mode has not changed.
    if (m_psTray != nullptr)
        m_psTray->updatePenTouchMode();
}

void Skylo::StartLaserMode()
{
    qDebug() << "Skylo::StartLaserMode(): not reached in this build yet";
    if (m_psTray != nullptr)
        m_psTray->updatePenTouchMode();
}

void Skylo::StartVexlo()
{
}
void Skylo::StartSIPF()
{
}

void Skylo::StartAbout()
{
    qDebug() << "Skylo::StartAbout(): no About box in this build yet";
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
