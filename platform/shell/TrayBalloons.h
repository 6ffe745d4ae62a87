#pragma once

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

// Shows a balloon of pIcon: on the installed sink when there is one, else on the icon.
void showTrayBalloon(QSystemTrayIcon *pIcon, const QString &sTitle, const QString &sText,
                     QSystemTrayIcon::MessageIcon eIcon, int nMsecs);
// Installs a sink (not owned) that takes every tray's balloons; nullptr restores the icons.
void setTrayBalloons(TrayBalloons *pBalloons);

} // namespace platform
