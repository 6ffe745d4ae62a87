// The built program for real: on a virtual X display with a notification area, against the
// simulated module behind the real libusb, refusing a second start, ended by the end of the
// session.
#include "CamSimModule.h"
#include "CamSimUmockdev.h"
#include "VirtualDisplay.h"
#include "XTrayHost.h"
#include "device/CamRecords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(RealRunTest, StartsDocksConnectsAndEndsWithTheSession)
{
    camsim::CamSimModule sModule("SIM-REAL-1"); // calibrated for the whole display
    tEEPROM sEeprom;
    sEeprom.window_width = 1280;
    sEeprom.window_height = 800;
    sModule.setEeprom(sEeprom);
    camsim::CamSimUmockdev sHost; // the testbed, before the check that looks for it
    if (!camsim::CamSimUmockdev::available())
        GTEST_SKIP() << "not run under umockdev-wrapper";
    VirtualDisplay sDisplay;
    if (!sDisplay.start())
        GTEST_SKIP() << "no Xvfb";
    XTrayHost sTray(sDisplay.name());
    ASSERT_TRUE(sTray.isReady());

    sHost.addModule(&sModule);

    QTemporaryDir sTemp;
    const QString sData = sTemp.filePath(QStringLiteral("data"));
    const QString sLockSpace = sTemp.filePath(QStringLiteral("tmp"));
    const QString sRuntime = sTemp.filePath(QStringLiteral("xdg"));
    for (const QString &sFolder : {sData, sLockSpace, sRuntime})
        ASSERT_TRUE(QDir().mkpath(sFolder));
    QFile::setPermissions(sRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment sEnv = QProcessEnvironment::systemEnvironment();
    sEnv.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(sDisplay.name()));
    sEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    sEnv.insert(QStringLiteral("PLENVAR_DATA_DIR"), sData);
    sEnv.insert(QStringLiteral("TMPDIR"), sLockSpace); // the lock's key space of this run
    sEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), sRuntime);
    sEnv.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    // An instance killed earlier left its lock behind; the program must start all the same.
    {
        QProcess sCrashed;
        sCrashed.setProcessEnvironment(sEnv);
        sCrashed.start(QStringLiteral(SHELL_LOCK_HELPER),
                       {QStringLiteral("Plenvar Driver"), QStringLiteral("hold")});
        ASSERT_TRUE(sCrashed.waitForReadyRead(5000));
        ASSERT_EQ(sCrashed.readLine().trimmed(), "0");
        sCrashed.kill();
        sCrashed.waitForFinished(2000);
    }

    QProcess sProgram;
    sProgram.setProcessEnvironment(sEnv);
    sProgram.setProcessChannelMode(QProcess::MergedChannels);
    sProgram.start(QStringLiteral(PLENVAR_DRIVER), QStringList());
    ASSERT_TRUE(sProgram.waitForStarted(5000));
    QByteArray sLog;
    auto readLog = [&] {
        sProgram.waitForReadyRead(20);
        sLog += sProgram.readAll();
        sTray.poll();
    };
    const QByteArray sConnected = "SkyloTray::updateConnect(): true true";
    EXPECT_TRUE(waitUntil(
        [&] {
            readLog();
            return (sLog.contains(sConnected) && sTray.dockedIcon() != 0) ||
                   sProgram.state() != QProcess::Running;
        },
        12000));
    EXPECT_TRUE(sLog.contains("Skylo::initialStart() - 1"));
    EXPECT_FALSE(sLog.contains("already"));
    EXPECT_TRUE(sLog.contains(sConnected)) << sLog.right(3000).constData();
    EXPECT_NE(sTray.dockedIcon(), 0u);
    EXPECT_TRUE(sModule.tracking());

    // A second start: the critical box, answered with Return, then exit code 1; the first
    // instance goes on undisturbed.
    QProcess sSecond;
    sSecond.setProcessEnvironment(sEnv);
    sSecond.setProcessChannelMode(QProcess::MergedChannels);
    sSecond.start(QStringLiteral(PLENVAR_DRIVER), QStringList());
    QProcessEnvironment sKeyEnv = sEnv;
    sKeyEnv.remove(QStringLiteral("LD_PRELOAD"));
    EXPECT_TRUE(waitUntil(
        [&] {
            readLog();
            QProcess sKey;
            sKey.setProcessEnvironment(sKeyEnv);
            sKey.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
            sKey.waitForFinished(2000);
            return sSecond.waitForFinished(300);
        },
        10000));
    EXPECT_EQ(sSecond.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sSecond.exitCode(), 1);
    EXPECT_FALSE(sSecond.readAll().contains("Skylo::initialStart()"));
    EXPECT_EQ(sProgram.state(), QProcess::Running);
    EXPECT_TRUE(sModule.tracking());

    sProgram.terminate(); // SIGTERM: the session ends
    EXPECT_TRUE(waitUntil(
        [&] {
            readLog();
            return sProgram.state() == QProcess::NotRunning;
        },
        8000));
    sLog += sProgram.readAll();
    EXPECT_EQ(sProgram.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sProgram.exitCode(), 0);
    EXPECT_TRUE(sLog.contains("WM_ENDSESSION: after callClose()")) << sLog.right(3000).constData();
    QSettings sConfig(sData + QStringLiteral("/VELMORA/Plenvar Driver/config.ini"), QSettings::IniFormat);
    EXPECT_EQ(sConfig.value(QStringLiteral("Device/Count")).toString(), QStringLiteral("0"));
    EXPECT_EQ(sModule.transferMode(), 0);
    if (sProgram.state() != QProcess::NotRunning) {
        sProgram.kill();
        sProgram.waitForFinished(2000);
    }
}

} // namespace
