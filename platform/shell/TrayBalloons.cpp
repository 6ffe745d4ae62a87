/*
 * Chooses the receiver anew for each balloon, so installing or removing a sink takes effect from
 * the next one. An installed sink gets no hint of which icon the balloon was for.
 */
#include "platform/shell/TrayBalloons.h"

namespace platform {

Service<TrayBalloons> trayBalloonSink;

void SystemTrayBalloons::showMessage(const QString &sTitle, const QString &sText,
                                     QSystemTrayIcon::MessageIcon eIcon, int nMsecs)
{
    // A null icon drops the balloon silently.
    if (m_pIcon != nullptr)
        m_pIcon->showMessage(sTitle, sText, eIcon, nMsecs);
}

void showTrayBalloon(QSystemTrayIcon *pIcon, const QString &sTitle, const QString &sText,
                     QSystemTrayIcon::MessageIcon eIcon, int nMsecs)
{
    if (TrayBalloons *pSink = trayBalloonSink.current())
        pSink->showMessage(sTitle, sText, eIcon, nMsecs);
    else
        SystemTrayBalloons(pIcon).showMessage(sTitle, sText, eIcon, nMsecs);
}

} // namespace platform
