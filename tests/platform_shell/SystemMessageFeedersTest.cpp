/*
 * Triggers each feeder by hand, through Qt signals, direct calls, Quit events or a real SIGTERM,
 * and checks which window messages come out. The fixture attaches a recorder to one entry, so a
 * test builds its feeder on m_sEntry, sets it off and reads m_sRecorder.m_sRecords. Sleep calls
 * and Quit events are expected to be recorded before the call returns. Screen changes and SIGTERM
 * are followed by processUntilMessage, which turns the event loop first.
 */
#include "platform/shell/SystemMessageFeeders.h"
#include "WindowMessageRecorder.h"
#include "platform/shell/EndSessionFeeder.h"
#include "platform/shell/ScreenChangeFeeder.h"
#include "platform/shell/SleepSignalFeeder.h"
#include "platform/shell/WindowMessageEntry.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <csignal>

using namespace platform;

namespace {

// Members are destroyed in reverse order, so the context that the handler is tied to goes before
// the entry.
class FeederTest : public ::testing::Test
{
protected:
    void SetUp() override { m_sRecorder.attach(m_sEntry, &m_sContext); }

    // Turns the event loop until a message came in, or a bounded number of times.
    void processUntilMessage()
    {
        // The bound turns a message that never comes into a failed count in the test instead of a
        // hang.
        for (int i = 0; i < 200 && m_sRecorder.m_sRecords.isEmpty(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // One more turn lets a surplus message that is still queued arrive, so that the tests'
        // checks for exactly one can catch it.
        QCoreApplication::processEvents();
    }

    WindowMessageEntry m_sEntry;
    QObject m_sContext;
    WindowMessageRecorder m_sRecorder;
};

TEST_F(FeederTest, OneReconfigurationGivesOneDisplayChange)
{
    ScreenChangeFeeder sFeeder(m_sEntry);
    QScreen *pScreen = QGuiApplication::primaryScreen();
    ASSERT_NE(pScreen, nullptr);
    // Nothing about the screen really changes. The three signals stand for the burst that one
    // reconfiguration causes, and they must merge into one message.
    emit qGuiApp->screenAdded(pScreen);
    emit pScreen->geometryChanged(pScreen->geometry());
    emit qGuiApp->primaryScreenChanged(pScreen);
    EXPECT_TRUE(m_sRecorder.m_sRecords.isEmpty()); // sent once the loop turns
    processUntilMessage();
    ASSERT_EQ(m_sRecorder.m_sRecords.size(), 1);
    EXPECT_EQ(m_sRecorder.m_sRecords.front().message, WM_DISPLAYCHANGE);

    // Without this, processUntilMessage would leave its loop at once on the old record, and the
    // size check would count it too.
    m_sRecorder.m_sRecords.clear();
    emit pScreen->geometryChanged(pScreen->geometry()); // watched once, though added twice
    processUntilMessage();
    EXPECT_EQ(m_sRecorder.m_sRecords.size(), 1);
}

TEST_F(FeederTest, SleepSignalGivesSuspendThenResume)
{
    SleepSignalFeeder sFeeder(m_sEntry);
    // There is no turn of the event loop in this test, so both messages must be sent from inside
    // the calls, and in their order.
    sFeeder.prepareForSleep(true);
    sFeeder.prepareForSleep(false);
    ASSERT_EQ(m_sRecorder.m_sRecords.size(), 2);
    EXPECT_EQ(m_sRecorder.m_sRecords[0].message, WM_POWERBROADCAST);
    EXPECT_EQ(m_sRecorder.m_sRecords[0].wParam, PBT_APMSUSPEND);
    EXPECT_EQ(m_sRecorder.m_sRecords[1].message, WM_POWERBROADCAST);
    EXPECT_EQ(m_sRecorder.m_sRecords[1].wParam, PBT_APMRESUMEAUTOMATIC);
}

TEST_F(FeederTest, SigtermEndsTheSessionOnce)
{
    EndSessionFeeder sFeeder(m_sEntry);
    ASSERT_TRUE(sFeeder.ownsSignal());
    EndSessionFeeder sSecond(m_sEntry); // the signal has one owner
    EXPECT_FALSE(sSecond.ownsSignal());

    ::raise(SIGTERM);
    ::raise(SIGTERM);
    // Both signals were raised before the loop turned, and the pair must still give a single
    // message.
    processUntilMessage();
    ASSERT_EQ(m_sRecorder.m_sRecords.size(), 1);
    EXPECT_EQ(m_sRecorder.m_sRecords.front().message, WM_ENDSESSION);
    EXPECT_EQ(m_sRecorder.m_sRecords.front().wParam, 1u);
}

// Eats the Quit events that reach it, so that none ends this test program's event loops.
class QuitGuard : public QObject
{
public:
    QuitGuard() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *pEvent) override
    {
        // Returning false lets every other event travel on to its receiver.
        if (pEvent->type() != QEvent::Quit)
            return false;
        ++m_nReached;
        return true;
    }
    int m_nReached = 0;
};

TEST_F(FeederTest, SessionManagersDieEndsTheSessionOnce)
{
    // Qt runs the event filter installed last first, which is why the order of these two lines
    // matters.
    QuitGuard sGuard; // before the feeder, so it sees only what the feeder lets through
    EndSessionFeeder sFeeder(m_sEntry);
    for (int i = 0; i < 2; ++i) {
        // sendEvent delivers before it returns, so an event on the stack is enough and the records
        // can be read without turning the loop.
        QEvent sQuit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &sQuit);
    }
    ASSERT_EQ(m_sRecorder.m_sRecords.size(), 1);
    EXPECT_EQ(m_sRecorder.m_sRecords.front().message, WM_ENDSESSION);
    EXPECT_EQ(m_sRecorder.m_sRecords.front().wParam, 1u);
    // The ordered shutdown ends the program, not Qt's quitting of every event loop.
    EXPECT_EQ(sGuard.m_nReached, 0);
}

TEST_F(FeederTest, SigtermIsHandedBackWhenTheFeederGoes)
{
    // With a null new action, sigaction only reads the current one and changes nothing.
    struct sigaction sBefore;
    ::sigaction(SIGTERM, nullptr, &sBefore);
    {
        // The inner scope destroys the feeders before the handler is read again. The check inside
        // proves that the signal was really taken, as otherwise equal handlers would say nothing.
        SystemMessageFeeders sFeeders(m_sEntry);
        EXPECT_TRUE(sFeeders.endSession()->ownsSignal());
    }
    struct sigaction sAfter;
    ::sigaction(SIGTERM, nullptr, &sAfter);
    EXPECT_EQ(sAfter.sa_handler, sBefore.sa_handler);
}

} // namespace
