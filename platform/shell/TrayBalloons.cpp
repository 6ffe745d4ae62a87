#include "platform/shell/TrayBalloons.h"

namespace platform {

namespace {
TrayBalloons *g_pInstalled = nullptr;
} // namespace

void SystemTrayBalloons::showMessage(const QString &sTitle, const QString &sText,
                                     QSystemTrayIcon::MessageIcon eIcon, int nMsecs)
{
    if (m_pIcon != nullptr)
        m_pIcon->showMessage(sTitle, sText, eIcon, nMsecs);
}

void showTrayBalloon(QSystemTrayIcon *pIcon, const QString &sTitle, const QString &sText,
                     QSystemTrayIcon::MessageIcon eIcon, int nMsecs)
{
    if (g_pInstalled != nullptr)
        g_pInstalled->showMessage(sTitle, sText, eIcon, nMsecs);
    else
        SystemTrayBalloons(pIcon).showMessage(sTitle, sText, eIcon, nMsecs);
}

void setTrayBalloons(TrayBalloons *pBalloons)
{
    g_pInstalled = pBalloons;
}

} // namespace platform
