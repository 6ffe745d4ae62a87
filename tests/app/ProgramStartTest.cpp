#include "app/ProgramStart.h"
#include "SkyloFixture.h"
#include "app/SingleApplication.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

struct LockCase
{
    platform::InstanceLockResult eLock;
    int nExitCode;
    bool bRefused;
};

class ProgramStartTest : public SkyloFixture, public ::testing::WithParamInterface<LockCase>
{
};

TEST_P(ProgramStartTest, OnlyAnotherInstanceRefusesTheStart)
{
    const LockCase &c = GetParam();
    camsim::CamSimModule &sModule = addModule("SIM-0001");
    QVector<int> sExits;
    ProgramStartHooks sHooks;
    sHooks.fnLock = [&c] { return c.eLock; };
    sHooks.fnExitProcess = [&sExits](int nCode) { sExits << nCode; };
    // A running program is ended from its own event loop, as the tray's Exit does.
    sHooks.fnWindowBuilt = [](Skylo &sWindow) { QTimer::singleShot(0, &sWindow, &Skylo::callClose); };

    EXPECT_EQ(runProgram(*qApp, sHooks), c.nExitCode);
    if (c.bRefused) {
        EXPECT_EQ(sExits, QVector<int>{1});
        ASSERT_EQ(prompt.m_shown.size(), 1);
        EXPECT_EQ(prompt.m_shown[0].title, "Plenvar Driver");
        EXPECT_EQ(prompt.m_shown[0].text, "Plenvar is already run.");
        // The second instance built everything but opened no module.
        EXPECT_TRUE(sModule.received().isEmpty());
        EXPECT_EQ(bus.openHandles(), 0);
        EXPECT_TRUE(balloons.m_sBalloons.isEmpty());
    } else {
        EXPECT_TRUE(sExits.isEmpty());
        EXPECT_TRUE(prompt.m_shown.isEmpty());
        EXPECT_FALSE(sModule.received().isEmpty());
        EXPECT_EQ(balloons.m_sBalloons.size(), 1);
        EXPECT_EQ(sleeper.pauses().first(), 2000);
    }
}

INSTANTIATE_TEST_SUITE_P(Lock, ProgramStartTest,
                         ::testing::Values(LockCase{platform::InstanceLockResult::Acquired, 0, false},
                                           LockCase{platform::InstanceLockResult::Failed, 0, false},
                                           LockCase{platform::InstanceLockResult::HeldByAnother, 1, true}));

// The program's lock, named after the product, across processes: held while its holder
// runs, taken over once the holder was killed.
TEST(SingleApplicationLockTest, LockOfAKilledInstanceIsTakenOver)
{
    // This test's own key space, given back however the test ends.
    struct TempFolderEnv
    {
        QTemporaryDir sTemp;
        const QByteArray sOld = qgetenv("TMPDIR");
        TempFolderEnv() { qputenv("TMPDIR", sTemp.path().toLocal8Bit()); }
        ~TempFolderEnv() { qputenv("TMPDIR", sOld); }
    } sKeySpace;
    QProcess sHolder;
    sHolder.start(QStringLiteral(SHELL_LOCK_HELPER),
                  {QStringLiteral("Plenvar Driver"), QStringLiteral("hold")});
    ASSERT_TRUE(sHolder.waitForReadyRead(5000));
    EXPECT_EQ(sHolder.readLine().trimmed(), "0");
    EXPECT_EQ(SingleApplication::createInstanceLock()->lock(), platform::InstanceLockResult::HeldByAnother);
    sHolder.kill();
    sHolder.waitForFinished(5000);
    EXPECT_EQ(SingleApplication::createInstanceLock()->lock(), platform::InstanceLockResult::Acquired);
}

} // namespace
