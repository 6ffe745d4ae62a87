/*
 * Tests global shortcuts against a private X server, so that no grab or key press touches the
 * user's desktop. The suite starts Xvfb once and keeps its display name in s_sDisplay; tests in
 * the fixture pass that name to their shortcuts, and press() sends keys there with xdotool. If no
 * display came up, those tests are skipped. The last test needs no server and runs regardless.
 */
#include "platform/shell/X11GlobalShortcut.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/prctl.h>

using namespace platform;

namespace {

// The display server goes with the test binary, also when the binary crashes.
class ServerProcess : public QProcess
{
protected:
    // This runs in the child before the server program is started, and the setting survives that
    // start.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

// The key presses below spell this same combination in xdotool's syntax, so the two must change
// together.
const QKeySequence kReSensing(QStringLiteral("Ctrl+Alt+Shift+F12"));

// A display of its own: Xvfb picks a free number and reports it once it accepts clients.
class X11GlobalShortcutTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QString sXvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        // Leaving early keeps s_sDisplay empty, which is what SetUp looks at to skip each test.
        if (sXvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return;
        s_psServer = new ServerProcess;
        s_psServer->start(sXvfb,
                          // -noreset: without it the server resets when its last client leaves
                          // and refuses connections for a moment.
                          {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("320x240x24")});
        // The server writes its number to standard output, so readable output means it is ready. A
        // line "99" becomes the display name ":99".
        if (s_psServer->waitForReadyRead(15000))
            s_sDisplay = ":" + s_psServer->readLine().trimmed();
    }
    static void TearDownTestSuite()
    {
        // The pointer is still null when the tools were not found.
        if (s_psServer != nullptr) {
            s_psServer->terminate();
            s_psServer->waitForFinished(5000);
        }
        delete s_psServer;
        s_psServer = nullptr;
        s_sDisplay.clear();
    }
    void SetUp() override
    {
        if (s_sDisplay.isEmpty())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }

    // Changes DISPLAY only in the tool's environment, not in this process. False covers a tool
    // that failed to start, ran over ten seconds or reported an error.
    static bool press(const QStringList &sKeys)
    {
        QProcess sTool;
        QProcessEnvironment sEnv = QProcessEnvironment::systemEnvironment();
        sEnv.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(s_sDisplay));
        sTool.setProcessEnvironment(sEnv);
        sTool.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + sKeys);
        return sTool.waitForFinished(10000) && sTool.exitCode() == 0;
    }

    static QProcess *s_psServer;
    static QByteArray s_sDisplay;
};

QProcess *X11GlobalShortcutTest::s_psServer = nullptr;
QByteArray X11GlobalShortcutTest::s_sDisplay;

TEST_F(X11GlobalShortcutTest, PressAnywhereActivatesAlsoWithCapsLock)
{
    X11GlobalShortcut sShortcut(nullptr, s_sDisplay);
    ASSERT_TRUE(sShortcut.setShortcut(kReSensing));
    EXPECT_TRUE(sShortcut.isRegistered());
    QSignalSpy sSpy(&sShortcut, &GlobalShortcut::activated);

    ASSERT_TRUE(press({QStringLiteral("ctrl+alt+shift+F12")}));
    // press() does not run the event loop, so the activation can only be delivered during this
    // wait.
    ASSERT_TRUE(sSpy.wait(5000));
    // Taking the entry out also empties the spy, so the size check at the end counts the second
    // press alone.
    EXPECT_EQ(sSpy.takeFirst().at(0).value<GlobalShortcut *>(), &sShortcut);

    // X11 treats Caps Lock as one more modifier, so a grab of the plain combination would miss
    // this press. The last key switches the lock off again.
    ASSERT_TRUE(press(
        {QStringLiteral("Caps_Lock"), QStringLiteral("ctrl+alt+shift+F12"), QStringLiteral("Caps_Lock")}));
    ASSERT_TRUE(sSpy.wait(5000));
    EXPECT_EQ(sSpy.size(), 1);
}

TEST_F(X11GlobalShortcutTest, CombinationHeldElsewhereIsRefusedUntilReleased)
{
    auto psFirst = std::make_unique<X11GlobalShortcut>(nullptr, s_sDisplay);
    ASSERT_TRUE(psFirst->setShortcut(kReSensing));

    // An X server grants a key combination to one client at a time, so the second request must
    // fail.
    X11GlobalShortcut sSecond(nullptr, s_sDisplay);
    EXPECT_FALSE(sSecond.setShortcut(kReSensing));
    EXPECT_FALSE(sSecond.isRegistered());
    // A refused combination is still remembered, even though it is not registered.
    EXPECT_EQ(sSecond.shortcut(), kReSensing);

    // Destroying the holder must release the grab, after which the same object can try again.
    psFirst.reset();
    EXPECT_TRUE(sSecond.setShortcut(kReSensing));
}

TEST(X11GlobalShortcut, NoDisplayMeansNoShortcutAndNoError)
{
    // The variable belongs to the whole process, so it is put back for whatever runs later.
    const QByteArray sSaved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    X11GlobalShortcut sNone;
    EXPECT_FALSE(sNone.setShortcut(kReSensing));
    EXPECT_FALSE(sNone.isRegistered());
    if (!sSaved.isEmpty())
        qputenv("DISPLAY", sSaved);

    // Here a display is named but cannot be opened, which must end in the same plain false.
    X11GlobalShortcut sUnreachable(nullptr, ":65000");
    EXPECT_FALSE(sUnreachable.setShortcut(kReSensing));
}

} // namespace
