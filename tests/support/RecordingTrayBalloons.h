/*
 * Takes the place of the tray icon as the target of showTrayBalloon and stores each balloon in the
 * order shown, for a test to compare.
 */
#pragma once

#include "platform/shell/TrayBalloons.h"

#include <QVector>

namespace platform {

// Keeps every balloon for a test to read; installs itself for its lifetime.
class RecordingTrayBalloons : public TrayBalloons
{
public:
    struct Balloon
    {
        QString sTitle;
        QString sText;
        QSystemTrayIcon::MessageIcon eIcon;
        int nMsecs;
    };

    RecordingTrayBalloons() : m_sInstall(trayBalloonSink.install(this)) {}
    // The installed pointer refers to this very object, so a copy would not be the one receiving
    // balloons.
    RecordingTrayBalloons(const RecordingTrayBalloons &) = delete;
    RecordingTrayBalloons &operator=(const RecordingTrayBalloons &) = delete;

    void showMessage(const QString &sTitle, const QString &sText, QSystemTrayIcon::MessageIcon eIcon,
                     int nMsecs) override
    {
        m_sBalloons.append({sTitle, sText, eIcon, nMsecs});
    }

    QVector<Balloon> m_sBalloons;

private:
    // Declared last, so it is destroyed first and the sink is withdrawn while the list still
    // exists.
    ServiceInstall<TrayBalloons> m_sInstall;
};

} // namespace platform
