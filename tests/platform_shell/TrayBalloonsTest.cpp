/*
 * Checks where showTrayBalloon sends a balloon: to the recording sink while one is alive, and to
 * the tray icon once the inner scope has destroyed it.
 */
#include "RecordingTrayBalloons.h"

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(TrayBalloons, InstalledSinkTakesTheBalloonsWhileItLives)
{
    QSystemTrayIcon sIcon;
    {
        RecordingTrayBalloons sBalloons;
        showTrayBalloon(&sIcon, QStringLiteral("Plenvar Status"), QStringLiteral("\r\nconnected"),
                        QSystemTrayIcon::Information, 10000);
        showTrayBalloon(&sIcon, QStringLiteral("Plenvar Status"), QStringLiteral("\r\ndisconnected"),
                        QSystemTrayIcon::Critical, 10000);
        // This must be an ASSERT, because the lines below index both entries.
        ASSERT_EQ(sBalloons.m_sBalloons.size(), 2);
        EXPECT_EQ(sBalloons.m_sBalloons[0].sText, QStringLiteral("\r\nconnected"));
        EXPECT_EQ(sBalloons.m_sBalloons[1].eIcon, QSystemTrayIcon::Critical);
        EXPECT_EQ(sBalloons.m_sBalloons[1].nMsecs, 10000);
    }
    // Back to the icon itself, which shows nothing here and must not fail.
    showTrayBalloon(&sIcon, QStringLiteral("t"), QStringLiteral("x"), QSystemTrayIcon::Information, 1);
    // With no sink installed a null icon must be tolerated as well. Neither call has a result to
    // compare, so getting past them is the check.
    showTrayBalloon(nullptr, QStringLiteral("t"), QStringLiteral("x"), QSystemTrayIcon::Information, 1);
}

} // namespace
