// The built program for real: on a virtual X display with a notification area, against the
// simulated module behind the real libusb, refusing a second start, ended by the end of the
// session.
#include "CamSimCalibration.h"
#include "CamSimModule.h"
#include "CamSimUmockdev.h"
#include "PollWait.h"
#include "VirtualDisplay.h"
#include "XScreen.h"
#include "XTrayHost.h"
#include "device/CamPacket.h"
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

using testsupport::VirtualDisplay;
using testsupport::waitUntil;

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
    testsupport::VirtualDisplay sDisplay;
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
    EXPECT_TRUE(testsupport::waitUntil(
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
    EXPECT_TRUE(testsupport::waitUntil(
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
    EXPECT_TRUE(testsupport::waitUntil(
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

// The running program on one module, driven through its tray menu as a user would: the
// menu, finger-touch and pen mode, the About box and Exit, with screenshots to look at.
class ProgramWalk
{
public:
    ProgramWalk(const QByteArray &sDisplay, const QString &sTemp) : m_sDisplay(sDisplay)
    {
        m_sData = sTemp + QStringLiteral("/data");
        const QString sLockSpace = sTemp + QStringLiteral("/tmp");
        const QString sRuntime = sTemp + QStringLiteral("/xdg");
        m_sConfigHome = sTemp + QStringLiteral("/config");
        for (const QString &sFolder : {m_sData, sLockSpace, sRuntime, m_sConfigHome})
            QDir().mkpath(sFolder);
        QFile::setPermissions(sRuntime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_sEnv = QProcessEnvironment::systemEnvironment();
        m_sEnv.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(sDisplay));
        m_sEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_sEnv.remove(QStringLiteral("QT_FONT_DPI"));
        m_sEnv.insert(QStringLiteral("PLENVAR_DATA_DIR"), m_sData);
        m_sEnv.insert(QStringLiteral("TMPDIR"), sLockSpace);
        m_sEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), sRuntime);
        m_sEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), m_sConfigHome); // the session's autostart folder
        m_sEnv.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_sProgram.setProcessEnvironment(m_sEnv);
        m_sProgram.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~ProgramWalk()
    {
        if (m_sProgram.state() != QProcess::NotRunning) {
            m_sProgram.kill();
            m_sProgram.waitForFinished(2000);
        }
    }

    void start() { m_sProgram.start(QStringLiteral(PLENVAR_DRIVER), QStringList()); }
    // The installation's lens as a previous set-up left it, then the start on a module that holds
    // no calibration: the wizard opens by itself in its first-run mode.
    bool startToTheFirstRunWizard(XTrayHost &sTray, int nLensSelect)
    {
        {
            QSettings sParam(m_sData + QStringLiteral("/VELMORA/Plenvar Driver/param.ini"),
                             QSettings::IniFormat);
            sParam.setValue(QStringLiteral("Configuration/LensSelect"), QString::number(nLensSelect));
        }
        start();
        return m_sProgram.waitForStarted(5000) &&
               waitForLog(sTray, "Skylo::StartWizardMenu(): forced true", 15000);
    }
    QProcess &program() { return m_sProgram; }
    const QByteArray &log() const { return m_sLog; }
    QString dataFolder() const { return m_sData; }
    QString configHome() const { return m_sConfigHome; }

    // Reads the program's log and serves the notification area meanwhile.
    void pump(XTrayHost &sTray)
    {
        m_sProgram.waitForReadyRead(20);
        m_sLog += m_sProgram.readAll();
        sTray.poll();
    }
    // Waits until the log holds sText after what was read before the wait began at nFrom.
    bool waitForLog(XTrayHost &sTray, const QByteArray &sText, int nMs, int nFrom = 0)
    {
        return testsupport::waitUntil(
                   [&] {
                       pump(sTray);
                       return m_sLog.indexOf(sText, nFrom) >= 0 || m_sProgram.state() != QProcess::Running;
                   },
                   nMs) &&
               m_sLog.indexOf(sText, nFrom) >= 0;
    }
    // Opens the tray menu with a left click on the docked icon and picks an entry with the
    // keyboard: nUp presses of Up from the bottom (Exit is 1), nDown presses of Down from the top.
    bool pickFromMenu(XTrayHost &sTray, int nUp, int nDown, const QString &sShot = QString())
    {
        // The icon docks anew each time the program hides and shows it; a click that came
        // while it was away is tried again.
        bool bOpen = false;
        for (int nTry = 0; nTry < 6 && !bOpen; ++nTry) {
            if (!xscreen::xdotool(m_sDisplay, {"mousemove", "16", "16", "click", "1"}))
                return false;
            bOpen = testsupport::waitUntil(
                [&] {
                    pump(sTray);
                    return !findMenu().isEmpty();
                },
                800);
        }
        if (!bOpen)
            return false;
        if (!sShot.isEmpty())
            shoot(sShot);
        for (int i = 0; i < nUp; ++i)
            xscreen::xdotool(m_sDisplay, {"key", "Up"});
        for (int i = 0; i < nDown; ++i)
            xscreen::xdotool(m_sDisplay, {"key", "Down"});
        return xscreen::xdotool(m_sDisplay, {"key", "Return"});
    }
    // Escape closes the About box.
    void expectAboutClosedByEscape(XTrayHost &sTray)
    {
        xscreen::xdotool(m_sDisplay, {"key", "Escape"});
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                pump(sTray);
                return xscreen::findWindow(m_sDisplay, "About Plenvar").isEmpty();
            },
            5000));
    }
    // Exit, the menu's last entry: the ordinary shutdown within nMs.
    void expectExitFromTheMenu(XTrayHost &sTray, int nMs)
    {
        ASSERT_TRUE(pickFromMenu(sTray, 1, 0));
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                pump(sTray);
                return m_sProgram.state() == QProcess::NotRunning;
            },
            nMs))
            << m_sLog.right(3000).constData();
        EXPECT_EQ(m_sProgram.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_sProgram.exitCode(), 0);
    }
    // The tray menu's window on the screen, empty while none is open.
    QRect findMenu() const { return xscreen::findWindow(m_sDisplay, QByteArray()); }
    void shoot(const QString &sName) const
    {
        const QImage sScreen = xscreen::grab(m_sDisplay);
        EXPECT_FALSE(sScreen.isNull());
        EXPECT_TRUE(sScreen.save(xscreen::screenshotFolder() + "/walk-" + sName + ".png"));
    }

private:
    QByteArray m_sDisplay;
    QString m_sData;
    QString m_sConfigHome;
    QProcessEnvironment m_sEnv;
    QProcess m_sProgram;
    QByteArray m_sLog;
};

TEST(RealRunTest, WalkThroughTheTrayMenu)
{
    camsim::CamSimModule sModule("SIM-WALK-1");
    tEEPROM sEeprom;
    sEeprom.window_width = 1280;
    sEeprom.window_height = 800;
    sModule.setEeprom(sEeprom);
    camsim::CamSimUmockdev sHost;
    if (!camsim::CamSimUmockdev::available())
        GTEST_SKIP() << "not run under umockdev-wrapper";
    testsupport::VirtualDisplay sDisplay;
    if (!sDisplay.start())
        GTEST_SKIP() << "no Xvfb";
    XTrayHost sTray(sDisplay.name());
    ASSERT_TRUE(sTray.isReady());
    sHost.addModule(&sModule);

    QTemporaryDir sTemp;
    ProgramWalk sWalk(sDisplay.name(), sTemp.path());
    sWalk.start();
    ASSERT_TRUE(sWalk.program().waitForStarted(5000));
    ASSERT_TRUE(sWalk.waitForLog(sTray, "SkyloTray::updateConnect(): true true", 12000))
        << sWalk.log().right(3000).constData();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            sWalk.pump(sTray);
            return sTray.dockedIcon() != 0;
        },
        5000));
    EXPECT_TRUE(sModule.tracking());
    EXPECT_EQ(sModule.fingerTouchMode(), 0);

    // Finger Touch Mode: the third entry from the bottom.
    int nFrom = sWalk.log().size();
    ASSERT_TRUE(sWalk.pickFromMenu(sTray, 3, 0, "menu"));
    EXPECT_TRUE(sWalk.waitForLog(sTray, "Skylo::switchInputMode() 1", 5000, nFrom));
    // The white overlay covers the desktop while tracking restarts.
    EXPECT_TRUE(sWalk.waitForLog(sTray, "NotifyWait: false", 8000, nFrom));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            sWalk.pump(sTray);
            return sModule.fingerTouchMode() == 1 && sModule.tracking();
        },
        5000));
    sWalk.shoot("finger-mode");
    // Pen Mode, one entry above.
    nFrom = sWalk.log().size();
    ASSERT_TRUE(sWalk.pickFromMenu(sTray, 4, 0)) << sWalk.log().right(4000).constData();
    EXPECT_TRUE(sWalk.waitForLog(sTray, "Skylo::switchInputMode() 0", 5000, nFrom));
    EXPECT_TRUE(sWalk.waitForLog(sTray, "NotifyWait: false", 8000, nFrom));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            sWalk.pump(sTray);
            return sModule.fingerTouchMode() == 0 && sModule.tracking();
        },
        5000));
    // The mode is saved once tracking runs in it.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            sWalk.pump(sTray);
            const QSettings sConfig(sWalk.dataFolder() + QStringLiteral("/VELMORA/Plenvar Driver/config.ini"),
                                    QSettings::IniFormat);
            return sConfig.value(QStringLiteral("Configuration/Pen_Touch_Mode")).toString() ==
                   QStringLiteral("0");
        },
        5000));

    // About: the second from the bottom; Escape closes it.
    nFrom = sWalk.log().size();
    ASSERT_TRUE(sWalk.pickFromMenu(sTray, 2, 0));
    EXPECT_TRUE(sWalk.waitForLog(sTray, "Skylo::StartAbout()", 5000, nFrom));
    QRect sAbout;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            sWalk.pump(sTray);
            sAbout = xscreen::findWindow(sDisplay.name(), "About Plenvar");
            return !sAbout.isEmpty();
        },
        5000));
    EXPECT_EQ(sAbout.size(), QSize(400, 210));
    sWalk.shoot("about");
    sWalk.expectAboutClosedByEscape(sTray);

    // Exit, the last entry: the ordinary shutdown.
    sWalk.expectExitFromTheMenu(sTray, 8000);
    EXPECT_EQ(sModule.transferMode(), 0);
    EXPECT_FALSE(sWalk.log().contains("WM_ENDSESSION"));
}

// What a module-less X client sees of the program: its window of a title, polled while the
// walk serves the notification area.
QRect waitForWindow(ProgramWalk &sWalk, XTrayHost &sTray, const QByteArray &sDisplay,
                    const QByteArray &sTitle, int nMs)
{
    QRect sFound;
    testsupport::waitUntil(
        [&] {
            sWalk.pump(sTray);
            sFound = xscreen::findWindow(sDisplay, sTitle);
            return !sFound.isEmpty() || sWalk.program().state() != QProcess::Running;
        },
        nMs);
    return sFound;
}

// Waits until no window of that title is mapped.
bool waitForWindowGone(ProgramWalk &sWalk, XTrayHost &sTray, const QByteArray &sDisplay,
                       const QByteArray &sTitle, int nMs)
{
    return testsupport::waitUntil(
        [&] {
            sWalk.pump(sTray);
            return xscreen::findWindow(sDisplay, sTitle).isEmpty();
        },
        nMs);
}

// A first start on an uncalibrated module, as a user goes through it: the wizard opens by
// itself (a close from the window manager only hides it, the tray opens it again), its
// alignment page opens the live view, its calibration page runs the automatic calibration,
// which stores the record in the module and resumes tracking; Return on a focused button
// presses nothing; Finish ends the first run. Then the About box and Exit from the tray menu.
TEST(RealRunTest, FirstStartWalkFromTheWizardToTracking)
{
    camsim::CamSimModule sModule("SIM-WALK-2"); // holds no calibration yet
    // What the module's camera sees of the 1280 x 800 desktop through a throw-ratio lens.
    camsim::loadAutoCalibration(sModule, camsim::calibrationScene(2, 10, 1280, 800, false, false));
    camsim::CamSimUmockdev sHost;
    if (!camsim::CamSimUmockdev::available())
        GTEST_SKIP() << "not run under umockdev-wrapper";
    testsupport::VirtualDisplay sDisplay;
    if (!sDisplay.start())
        GTEST_SKIP() << "no Xvfb";
    XTrayHost sTray(sDisplay.name());
    ASSERT_TRUE(sTray.isReady());
    sHost.addModule(&sModule);

    QTemporaryDir sTemp;
    ProgramWalk sWalk(sDisplay.name(), sTemp.path());
    // Short throw (lens code 2); the wizard opens by itself in its first-run mode.
    ASSERT_TRUE(sWalk.startToTheFirstRunWizard(sTray, 1)) << sWalk.log().right(3000).constData();
    QRect sWizard = waitForWindow(sWalk, sTray, sDisplay.name(), "Plenvar Configuration", 5000);
    ASSERT_EQ(sWizard.size(), QSize(560, 450)) << sWalk.log().right(3000).constData();
    auto clickWizard = [&](int nX, int nY) {
        return xscreen::xdotool(sDisplay.name(), {"mousemove", QString::number(sWizard.x() + nX),
                                                  QString::number(sWizard.y() + nY), "click", "1"});
    };
    QThread::msleep(300); // the page paints after its title
    sWalk.shoot("1-wizard-settings");

    // Closed from the window manager, the first run's wizard is only hidden; the program goes
    // on, and the tray's Configuration opens the first run again.
    int nFrom = sWalk.log().size();
    ASSERT_TRUE(xscreen::closeWindow(sDisplay.name(), "Plenvar Configuration"));
    EXPECT_TRUE(waitForWindowGone(sWalk, sTray, sDisplay.name(), "Plenvar Configuration", 5000));
    ASSERT_EQ(sWalk.program().state(), QProcess::Running);
    ASSERT_TRUE(sWalk.pickFromMenu(sTray, 0, 1)); // Configuration, the menu's first entry
    EXPECT_TRUE(sWalk.waitForLog(sTray, "Skylo::StartWizardMenu(): forced true", 5000, nFrom))
        << sWalk.log().mid(nFrom).right(3000).constData();
    sWizard = waitForWindow(sWalk, sTray, sDisplay.name(), "Plenvar Configuration", 5000);
    ASSERT_FALSE(sWizard.isEmpty());

    // Next: the alignment page. Return on the focused Next presses nothing: the page stays,
    // and its View button, clicked after it, opens the live camera view.
    ASSERT_TRUE(clickWizard(500, 425));
    sWizard = waitForWindow(sWalk, sTray, sDisplay.name(), "Plenvar Alignment", 5000);
    ASSERT_FALSE(sWizard.isEmpty());
    QThread::msleep(300);
    sWalk.shoot("2-wizard-alignment");
    ASSERT_TRUE(xscreen::xdotool(sDisplay.name(), {"key", "Return"}));
    nFrom = sWalk.log().size();
    ASSERT_TRUE(clickWizard(275, 335));
    const QRect sView = waitForWindow(sWalk, sTray, sDisplay.name(), "AlignmentDlg", 5000);
    EXPECT_FALSE(sView.isEmpty()) << sWalk.log().mid(nFrom).right(3000).constData();
    EXPECT_FALSE(xscreen::findWindow(sDisplay.name(), "Plenvar Alignment").isEmpty());
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            sWalk.pump(sTray);
            return sModule.count(CMD_SENDFRM_MONO) >= 3; // the live view asks frame after frame
        },
        8000));
    QThread::msleep(300);
    sWalk.shoot("3-alignment-view");
    // Escape leaves it: back to the wizard, the module stopped (it holds no calibration yet).
    nFrom = sWalk.log().size();
    ASSERT_TRUE(xscreen::xdotool(sDisplay.name(), {"key", "Escape"}));
    EXPECT_TRUE(sWalk.waitForLog(sTray, "bMask :", 5000, nFrom)) << sWalk.log().mid(nFrom).constData();
    EXPECT_TRUE(waitForWindowGone(sWalk, sTray, sDisplay.name(), "AlignmentDlg", 5000));

    // Next: the calibration page; Auto Calibration runs to the record the module stores.
    ASSERT_TRUE(clickWizard(500, 425));
    sWizard = waitForWindow(sWalk, sTray, sDisplay.name(), "Plenvar Calibration", 5000);
    ASSERT_FALSE(sWizard.isEmpty());
    QThread::msleep(300);
    sWalk.shoot("4-wizard-calibration");
    // Return on the focused Finish presses nothing either: the wizard is still up below.
    ASSERT_TRUE(xscreen::xdotool(sDisplay.name(), {"key", "Return"}));
    sModule.clearReceived();
    nFrom = sWalk.log().size();
    ASSERT_TRUE(clickWizard(200, 345));
    bool bShotPattern = false;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            sWalk.pump(sTray);
            if (!bShotPattern && sModule.count(CMD_AC_PATTERN_START) > 0) {
                QThread::msleep(150); // the pattern is painted before the module captures it
                sWalk.shoot("5-calibration-pattern");
                bShotPattern = true;
            }
            return (sModule.count(CMD_SET_CALIB_PARAMETER) > 0 && sModule.tracking()) ||
                   sWalk.program().state() != QProcess::Running;
        },
        90000))
        << sWalk.log().mid(nFrom).right(4000).constData();
    ASSERT_EQ(sModule.count(CMD_SET_CALIB_PARAMETER), 1) << sWalk.log().mid(nFrom).right(4000).constData();
    const QByteArray sRecord = sModule.lastCalibParameter();
    const tCalibParameter sStored =
        readCalibParameter(reinterpret_cast<const unsigned char *>(sRecord.constData()));
    EXPECT_EQ(sStored.width, 1280);
    EXPECT_EQ(sStored.height, 800);
    EXPECT_EQ(sStored.lensCode, 2);
    // Tracking runs again once the overlay is gone.
    EXPECT_TRUE(sWalk.waitForLog(sTray, "NotifyWait: false", 10000, nFrom));
    EXPECT_TRUE(sModule.tracking());
    EXPECT_EQ(sModule.transferMode(), 2);
    QThread::msleep(300);
    sWalk.shoot("6-tracking-again");

    // Finish closes the wizard.
    sWizard = xscreen::findWindow(sDisplay.name(), "Plenvar Calibration");
    ASSERT_FALSE(sWizard.isEmpty());
    ASSERT_TRUE(clickWizard(500, 425));
    EXPECT_TRUE(waitForWindowGone(sWalk, sTray, sDisplay.name(), "Plenvar Calibration", 5000));
    // The first run is over: the tray's Configuration opens the normal wizard, and its Escape
    // only hides it.
    nFrom = sWalk.log().size();
    ASSERT_TRUE(sWalk.pickFromMenu(sTray, 0, 1));
    EXPECT_TRUE(sWalk.waitForLog(sTray, "Skylo::StartWizardMenu(): forced false", 5000, nFrom))
        << sWalk.log().mid(nFrom).right(3000).constData();
    ASSERT_FALSE(waitForWindow(sWalk, sTray, sDisplay.name(), "Plenvar Configuration", 5000).isEmpty());
    ASSERT_TRUE(xscreen::xdotool(sDisplay.name(), {"key", "Escape"}));
    EXPECT_TRUE(waitForWindowGone(sWalk, sTray, sDisplay.name(), "Plenvar Configuration", 5000));
    EXPECT_EQ(sWalk.program().state(), QProcess::Running);

    // About, then Exit, from the tray menu.
    nFrom = sWalk.log().size();
    ASSERT_TRUE(sWalk.pickFromMenu(sTray, 2, 0, "7-menu"));
    const QRect sAbout = waitForWindow(sWalk, sTray, sDisplay.name(), "About Plenvar", 5000);
    EXPECT_EQ(sAbout.size(), QSize(400, 210));
    QThread::msleep(300);
    sWalk.shoot("8-about");
    sWalk.expectAboutClosedByEscape(sTray);
    sWalk.expectExitFromTheMenu(sTray, 10000);
    EXPECT_EQ(sModule.transferMode(), 0);
}

// A first start on an uncalibrated module, on a plain X display where no window manager moves
// the focus: the manual calibration, picked from the tray menu while the wizard holds the keys,
// comes up over the wizard and takes them; Escape ends the calibration alone. A second one, with
// a module that finishes every mark at once, so that the window repaints again and again, ends
// with the program at the end of the session.
TEST(RealRunTest, CalibrationWindowTakesTheKeysAndEndsWithTheSession)
{
    camsim::CamSimModule sModule("SIM-WALK-3"); // holds no calibration yet
    sModule.setHoldMarks(true);                 // it sees the pen on the first mark and never finishes it
    camsim::CamSimUmockdev sHost;
    if (!camsim::CamSimUmockdev::available())
        GTEST_SKIP() << "not run under umockdev-wrapper";
    testsupport::VirtualDisplay sDisplay;
    if (!sDisplay.start())
        GTEST_SKIP() << "no Xvfb";
    XTrayHost sTray(sDisplay.name());
    ASSERT_TRUE(sTray.isReady());
    sHost.addModule(&sModule);

    QTemporaryDir sTemp;
    ProgramWalk sWalk(sDisplay.name(), sTemp.path());
    ASSERT_TRUE(sWalk.startToTheFirstRunWizard(sTray, 1)) << sWalk.log().right(3000).constData();
    const QByteArray sWizard = "Plenvar Configuration";
    auto waitForFocus = [&](const QByteArray &sTitle) {
        return testsupport::waitUntil(
            [&] {
                sWalk.pump(sTray);
                return xscreen::focusedWindowTitle(sDisplay.name()) == sTitle;
            },
            5000);
    };
    ASSERT_TRUE(waitForFocus(sWizard)) << xscreen::focusedWindowTitle(sDisplay.name()).constData();

    // Manual Calibration, the fourth entry from the top.
    int nFrom = sWalk.log().size();
    ASSERT_TRUE(sWalk.pickFromMenu(sTray, 0, 4));
    const QRect sCalib = waitForWindow(sWalk, sTray, sDisplay.name(), "CalibDlg", 8000);
    EXPECT_EQ(sCalib, QRect(0, 0, 1280, 800)) << sWalk.log().mid(nFrom).right(3000).constData();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            sWalk.pump(sTray);
            return sModule.markRequests() == QVector<int>{0};
        },
        8000));
    EXPECT_TRUE(waitForFocus("CalibDlg")) << xscreen::focusedWindowTitle(sDisplay.name()).constData();
    QThread::msleep(300);
    sWalk.shoot("calib-1-manual-over-the-wizard");

    // Escape, and nothing else: the calibration ends, the wizard is back, the program runs.
    nFrom = sWalk.log().size();
    ASSERT_TRUE(xscreen::xdotool(sDisplay.name(), {"key", "Escape"}));
    EXPECT_TRUE(sWalk.waitForLog(sTray, "CalibDlg::keyPressEvent(): Key_Escape", 5000, nFrom));
    EXPECT_TRUE(sWalk.waitForLog(sTray, "skylomaincontrol::StopDevice() - 4", 8000, nFrom));
    EXPECT_TRUE(waitForWindowGone(sWalk, sTray, sDisplay.name(), "CalibDlg", 5000));
    EXPECT_EQ(sWalk.program().state(), QProcess::Running);
    EXPECT_FALSE(xscreen::findWindow(sDisplay.name(), sWizard).isEmpty());
    EXPECT_FALSE(sWalk.log().mid(nFrom).contains("Skylo::closeEvent()"));
    QThread::msleep(300);
    sWalk.shoot("calib-2-wizard-back");

    // Again, with a module that finishes each mark before its progress completes.
    sModule.setHoldMarks(false);
    const int nRequests = sModule.markRequests().size();
    nFrom = sWalk.log().size();
    ASSERT_TRUE(sWalk.pickFromMenu(sTray, 0, 4));
    EXPECT_FALSE(waitForWindow(sWalk, sTray, sDisplay.name(), "CalibDlg", 8000).isEmpty());
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            sWalk.pump(sTray);
            return sModule.markRequests().size() > nRequests + 10;
        },
        8000))
        << sWalk.log().mid(nFrom).right(3000).constData();

    // The end of the session: the calibration ends first, then the program, at once.
    sWalk.program().terminate();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            sWalk.pump(sTray);
            return sWalk.program().state() == QProcess::NotRunning;
        },
        8000))
        << sWalk.log().right(3000).constData();
    sWalk.pump(sTray);
    EXPECT_EQ(sWalk.program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sWalk.program().exitCode(), 0);
    EXPECT_TRUE(sWalk.log().contains("skylomaincontrol::abortCalibration()"));
    EXPECT_TRUE(sWalk.log().contains("WM_ENDSESSION: after callClose()"));
    EXPECT_EQ(sModule.transferMode(), 0);
}

} // namespace
