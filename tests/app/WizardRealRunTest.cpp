// The built program's first start on a virtual X display with an uncalibrated simulated
// module: the set-up wizard opens by itself, is walked with real clicks through its three
// pages, and its Cancel ends the program. With PLENVAR_SCREENSHOT_DIR set, each page is
// saved there as a PNG.
#include "CamSimModule.h"
#include "CamSimUmockdev.h"
#include "PollWait.h"
#include "VirtualDisplay.h"
#include "XScreen.h"
#include "XTrayHost.h"
#include "XWindowShot.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using testsupport::VirtualDisplay;
using testsupport::waitUntil;

namespace {

using testsupport::VirtualDisplay;
using testsupport::waitUntil;

// One run of the test. The name becomes both the gtest suffix and part of the PNG file names, so
// keep it unique and made of letters and digits. An empty titles list switches off the exact title
// check; the wait for a title not seen before still applies.
struct Walk
{
    const char *name;
    int nLanguageId; // 0: the store's default
    QStringList titles;
};

class WizardRealRun : public ::testing::TestWithParam<Walk>
{
};

// Blocks for up to 3 s and hands back what the tool printed. A tool that cannot start gives an
// empty string, which the polling callers below take as "not yet" and ask again.
QString run(const QProcessEnvironment &sEnv, const QStringList &sArgs)
{
    QProcess sTool;
    sTool.setProcessEnvironment(sEnv);
    sTool.start(QStringLiteral("xdotool"), sArgs);
    sTool.waitForFinished(3000);
    return QString::fromUtf8(sTool.readAllStandardOutput()).trimmed();
}

// A picture with some variety in it: the window was painted.
bool isPainted(const QImage &sImage)
{
    // Samples every seventh pixel both ways, so a 560x450 page gives 80 x 65 = 5200 samples. At
    // least nine distinct colours are needed; a null image gives none and fails.
    QSet<QRgb> sColours;
    for (int y = 0; y < sImage.height(); y += 7)
        for (int x = 0; x < sImage.width(); x += 7)
            sColours.insert(sImage.pixel(x, y));
    return sColours.size() > 8;
}

TEST_P(WizardRealRun, FirstStartOpensTheWizardWhoseCancelEndsTheProgram)
{
    const Walk &sWalk = GetParam();
    // Declared before the host that receives its pointer, so it is destroyed after it.
    camsim::CamSimModule sModule("SIM-WIZ-1"); // holds no calibration
    camsim::CamSimUmockdev sHost;
    if (!camsim::CamSimUmockdev::available())
        GTEST_SKIP() << "not run under umockdev-wrapper";
    VirtualDisplay sDisplay;
    if (!sDisplay.start())
        GTEST_SKIP() << "no Xvfb";
    // Up before the program starts, so a tray icon finds an owner of the selection at once. Its
    // dock requests are answered only while readLog() polls it.
    XTrayHost sTray(sDisplay.name());
    ASSERT_TRUE(sTray.isReady());
    sHost.addModule(&sModule);

    // Fresh folders keep settings and locks of earlier runs out, which makes this a first start.
    // Declared before sProgram, so the folders outlive the process.
    QTemporaryDir sTemp;
    const QString sData = sTemp.filePath(QStringLiteral("data"));
    const QString sLockSpace = sTemp.filePath(QStringLiteral("tmp"));
    const QString sRuntime = sTemp.filePath(QStringLiteral("xdg"));
    for (const QString &sFolder : {sData, sLockSpace, sRuntime})
        ASSERT_TRUE(QDir().mkpath(sFolder));
    // A runtime directory has to be accessible to its owner alone (mode 0700).
    QFile::setPermissions(sRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (sWalk.nLanguageId != 0) {
        // The inner scope matters: QSettings writes its file at the latest when destroyed, which
        // is before the program starts and reads it.
        QSettings sConfig(sData + QStringLiteral("/VELMORA/Plenvar Driver/config.ini"), QSettings::IniFormat);
        sConfig.setValue(QStringLiteral("Configuration/LanguageID"), QString::number(sWalk.nLanguageId));
    }

    QProcessEnvironment sEnv = QProcessEnvironment::systemEnvironment();
    sEnv.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(sDisplay.name()));
    sEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    sEnv.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("96"));
    sEnv.insert(QStringLiteral("PLENVAR_DATA_DIR"), sData);
    sEnv.insert(QStringLiteral("TMPDIR"), sLockSpace);
    sEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), sRuntime);
    // Keeps the program off the user's session bus, so the desktop running the test has no part in
    // the result.
    sEnv.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcessEnvironment sToolEnv = sEnv;
    // umockdev-wrapper works through LD_PRELOAD. The program needs it to see the simulated module;
    // xdotool does not.
    sToolEnv.remove(QStringLiteral("LD_PRELOAD"));

    QProcess sProgram;
    sProgram.setProcessEnvironment(sEnv);
    sProgram.setProcessChannelMode(QProcess::MergedChannels);
    sProgram.start(QStringLiteral(PLENVAR_DRIVER), QStringList());
    ASSERT_TRUE(sProgram.waitForStarted(5000));
    QByteArray sLog;
    // Every wait below goes through this. waitForReadyRead() lets QProcess take in output and
    // notice an exit without an event loop, and polling the tray in the same step keeps icons
    // docking meanwhile.
    auto readLog = [&] {
        sProgram.waitForReadyRead(20);
        sLog += sProgram.readAll();
        sTray.poll();
    };

    // The wizard: the program's one visible window of the dialog's size.
    unsigned long nWizard = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            readLog();
            // A program that has died ends the wait at once; nWizard is then still 0, and the
            // assertion after it prints the end of the log.
            if (sProgram.state() != QProcess::Running)
                return true;
            // No window search is started until the log says the wizard was asked for.
            if (!sLog.contains("Skylo::StartWizardMenu(): forced true"))
                return false;
            const QStringList sIds =
                run(sToolEnv, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--pid"), QString::number(sProgram.processId())})
                    .split('\n', Qt::SkipEmptyParts);
            for (const QString &sId : sIds) {
                const QString sGeometry = run(sToolEnv, {QStringLiteral("getwindowgeometry"), sId});
                // Matched by size because the title depends on the language. Should several
                // windows fit, the last one listed is taken.
                if (sGeometry.contains(QStringLiteral("560x450")))
                    nWizard = sId.toULong();
            }
            return nWizard != 0;
        },
        15000));
    ASSERT_NE(nWizard, 0u) << sLog.right(3000).constData();
    const QString sId = QString::number(nWizard);

    const QString sShots = qEnvironmentVariable("PLENVAR_SCREENSHOT_DIR");
    QStringList sSeen;
    // Next at (500, 425) and Cancel at (70, 425) of the dialog; the buttons keep their places in
    // every language.
    for (int nPage = 0; nPage < 3; ++nPage) {
        SCOPED_TRACE(nPage);
        QString sTitle;
        EXPECT_TRUE(waitUntil(
            [&] {
                readLog();
                sTitle = run(sToolEnv, {QStringLiteral("getwindowname"), sId});
                // Just after a click the old page's title may still stand, so only a title not yet
                // in sSeen counts as the next page.
                return !sTitle.isEmpty() && !sSeen.contains(sTitle);
            },
            5000));
        sSeen << sTitle;
        // The english walk compares exact titles; the arabic one leaves its list empty.
        if (!sWalk.titles.isEmpty()) {
            EXPECT_EQ(sTitle, sWalk.titles.value(nPage));
        }
        QThread::msleep(300); // the page paints after its title
        const QImage sImage = grabXWindow(sDisplay.name(), nWizard);
        EXPECT_TRUE(isPainted(sImage));
        if (!sShots.isEmpty()) {
            QDir().mkpath(sShots);
            // The first page of the english walk becomes wizard-english-page1.png.
            sImage.save(QStringLiteral("%1/wizard-%2-page%3.png").arg(sShots, sWalk.name).arg(nPage + 1));
        }
        // The third page gets no Next click, so Cancel below is pressed from there.
        if (nPage < 2)
            run(sToolEnv,
                {QStringLiteral("mousemove"), QStringLiteral("--window"), sId, QStringLiteral("500"),
                 QStringLiteral("425"), QStringLiteral("click"), QStringLiteral("1")});
    }
    EXPECT_EQ(sSeen.size(), 3);

    // Cancel of the first run ends the program as its Exit does.
    run(sToolEnv, {QStringLiteral("mousemove"), QStringLiteral("--window"), sId, QStringLiteral("70"),
                   QStringLiteral("425"), QStringLiteral("click"), QStringLiteral("1")});
    // Reading goes on during shutdown, so the closing messages reach sLog and the pipe does not
    // fill up.
    EXPECT_TRUE(waitUntil(
        [&] {
            readLog();
            return sProgram.state() == QProcess::NotRunning;
        },
        8000));
    sLog += sProgram.readAll();
    EXPECT_EQ(sProgram.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sProgram.exitCode(), 0);
    EXPECT_TRUE(sLog.contains("Skylo::closeEvent()")) << sLog.right(3000).constData();
    // The checks above are EXPECTs, so control arrives here even when Cancel had no effect, and
    // the process is not left running.
    if (sProgram.state() != QProcess::NotRunning) {
        sProgram.kill();
        sProgram.waitForFinished(2000);
    }
}

// The lambda makes the walk's name the test suffix, so the runs end in /english and /arabic.
INSTANTIATE_TEST_SUITE_P(
    Languages, WizardRealRun,
    ::testing::Values(
        Walk{"english", 7, {"Plenvar Configuration", "Plenvar Alignment", "Plenvar Calibration"}},
        Walk{"arabic", 1, {}}),
    [](const ::testing::TestParamInfo<Walk> &info) { return std::string(info.param.name); });

} // namespace
