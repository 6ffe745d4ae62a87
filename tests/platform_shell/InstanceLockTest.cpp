#include "platform/shell/SharedMemoryInstanceLock.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// A key of its own per test, so parallel runs and a running program are never met.
QString uniqueKey()
{
    return QStringLiteral("Plenvar Driver test %1").arg(QUuid::createUuid().toString(QUuid::Id128));
}

// Another process trying the lock once: its exit code is the result.
InstanceLockResult tryInAnotherProcess(const QString &sKey)
{
    QProcess sProcess;
    sProcess.start(QStringLiteral(SHELL_LOCK_HELPER), {sKey, QStringLiteral("try")});
    EXPECT_TRUE(sProcess.waitForFinished(10000));
    EXPECT_EQ(sProcess.exitStatus(), QProcess::NormalExit);
    return InstanceLockResult(sProcess.exitCode());
}

// Another process that holds the lock until it is told to go or killed.
class Holder
{
public:
    explicit Holder(const QString &sKey)
    {
        m_sProcess.start(QStringLiteral(SHELL_LOCK_HELPER), {sKey, QStringLiteral("hold")});
        EXPECT_TRUE(m_sProcess.waitForReadyRead(10000));
        m_eResult = InstanceLockResult(m_sProcess.readLine().trimmed().toInt());
    }
    ~Holder()
    {
        if (m_sProcess.state() != QProcess::NotRunning)
            kill();
    }
    void quit()
    {
        m_sProcess.closeWriteChannel();
        EXPECT_TRUE(m_sProcess.waitForFinished(10000));
    }
    void kill()
    {
        m_sProcess.kill(); // SIGKILL: no destructor runs, the segment stays behind
        EXPECT_TRUE(m_sProcess.waitForFinished(10000));
    }

    InstanceLockResult m_eResult = InstanceLockResult::Failed;

private:
    QProcess m_sProcess;
};

TEST(SharedMemoryInstanceLock, SecondInstanceIsRefusedUntilTheFirstEnds)
{
    const QString sKey = uniqueKey();
    Holder sFirst(sKey);
    ASSERT_EQ(sFirst.m_eResult, InstanceLockResult::Acquired);

    SharedMemoryInstanceLock sSecond(sKey);
    EXPECT_EQ(sSecond.lock(), InstanceLockResult::HeldByAnother);
    EXPECT_FALSE(sSecond.isLocked());
    EXPECT_EQ(tryInAnotherProcess(sKey), InstanceLockResult::HeldByAnother); // trying leaves it held

    sFirst.quit();
    EXPECT_EQ(sSecond.lock(), InstanceLockResult::Acquired);
    EXPECT_TRUE(sSecond.isLocked());
    EXPECT_EQ(tryInAnotherProcess(sKey), InstanceLockResult::HeldByAnother);
}

TEST(SharedMemoryInstanceLock, LockOfAKilledInstanceIsTakenOver)
{
    const QString sKey = uniqueKey();
    {
        Holder sCrashed(sKey);
        ASSERT_EQ(sCrashed.m_eResult, InstanceLockResult::Acquired);
        sCrashed.kill();
    }
    auto psLock = std::make_unique<SharedMemoryInstanceLock>(sKey);
    EXPECT_EQ(psLock->lock(), InstanceLockResult::Acquired);
    EXPECT_EQ(tryInAnotherProcess(sKey), InstanceLockResult::HeldByAnother);
    psLock.reset(); // an ordinary end leaves nothing behind
    EXPECT_EQ(tryInAnotherProcess(sKey), InstanceLockResult::Acquired);
}

TEST(SharedMemoryInstanceLock, FailureIsNotTakenForAnotherInstance)
{
    SharedMemoryInstanceLock sLock{QString()}; // a lock without a name cannot be made
    EXPECT_EQ(sLock.lock(), InstanceLockResult::Failed);
    EXPECT_FALSE(sLock.isLocked());
    EXPECT_FALSE(sLock.errorString().isEmpty());
}

} // namespace
