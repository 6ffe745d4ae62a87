#pragma once

#include "platform/Service.h"

#include <QString>
#include <QSystemTrayIcon>

// The tray's balloon messages, behind a seam: the desktop's notification area shows them, and
// tests, which have no notification area, read them from a recording sink instead.
namespace platform {

class TrayBalloons
{
public:
    virtual ~TrayBalloons() = default;
    virtual void showMessage(const QString &sTitle, const QString &sText, QSystemTrayIcon::MessageIcon eIcon,
                             int nMsecs) = 0;
};

// Balloons of one tray icon.
class SystemTrayBalloons : public TrayBalloons
{
public:
    explicit SystemTrayBalloons(QSystemTrayIcon *pIcon) : m_pIcon(pIcon) {}
    void showMessage(const QString &sTitle, const QString &sText, QSystemTrayIcon::MessageIcon eIcon,
                     int nMsecs) override;

private:
    QSystemTrayIcon *m_pIcon;
};

// A sink that takes every tray's balloons while it is installed (see Service.h); none by
// default, and then each icon shows its own.
extern Service<TrayBalloons> trayBalloonSink;
// Shows a balloon of pIcon: on the installed sink when there is one, else on the icon.
void showTrayBalloon(QSystemTrayIcon *pIcon, const QString &sTitle, const QString &sText,
                     QSystemTrayIcon::MessageIcon eIcon, int nMsecs);

} // namespace platform
