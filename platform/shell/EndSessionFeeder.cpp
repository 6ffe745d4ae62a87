#include "platform/shell/EndSessionFeeder.h"

#include "platform/shell/WindowMessageEntry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The self-pipe: the handler may only write(), the GUI thread reads.
int g_nPipe[2] = {-1, -1};
struct sigaction g_sPrevious;

extern "C" void onTerminate(int)
{
    const int nSavedErrno = errno;
    const char cByte = 1;
    [[maybe_unused]] const ssize_t nWritten = ::write(g_nPipe[1], &cByte, 1);
    errno = nSavedErrno;
}

} // namespace

EndSessionFeeder::EndSessionFeeder(WindowMessageEntry &sEntry, QObject *parent)
    : QObject(parent), m_sEntry(sEntry)
{
    // The session manager's request to save data comes for checkpoints and for logouts that
    // may still be cancelled; only its final word, which Qt hands the application as a Quit
    // event, ends the session.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->installEventFilter(this);

    if (g_nPipe[0] >= 0) {
        qDebug() << "EndSessionFeeder::EndSessionFeeder(): SIGTERM already has a feeder";
        return;
    }
    if (::pipe2(g_nPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qDebug() << "EndSessionFeeder::EndSessionFeeder(): no pipe, errno" << errno;
        g_nPipe[0] = g_nPipe[1] = -1;
        return;
    }
    struct sigaction sAction = {};
    sAction.sa_handler = onTerminate;
    sigemptyset(&sAction.sa_mask);
    sAction.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &sAction, &g_sPrevious) != 0) {
        ::close(g_nPipe[0]);
        ::close(g_nPipe[1]);
        g_nPipe[0] = g_nPipe[1] = -1;
        return;
    }
    m_bOwnsSignal = true;
    m_psNotifier = new QSocketNotifier(g_nPipe[0], QSocketNotifier::Read, this);
    connect(m_psNotifier, &QSocketNotifier::activated, this, &EndSessionFeeder::signalArrived);
}

EndSessionFeeder::~EndSessionFeeder()
{
    if (!m_bOwnsSignal)
        return;
    ::sigaction(SIGTERM, &g_sPrevious, nullptr);
    delete m_psNotifier;
    ::close(g_nPipe[0]);
    ::close(g_nPipe[1]);
    g_nPipe[0] = g_nPipe[1] = -1;
}

bool EndSessionFeeder::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pEvent->type() != QEvent::Quit || pWatched != QCoreApplication::instance())
        return false;
    if (!m_sEntry.hasHandler())
        return false; // nobody to shut down in order: Qt ends the event loop as usual
    qDebug() << "EndSessionFeeder: the session manager ends the session";
    sessionEnding();
    // The ordered shutdown ends the program; quitting every event loop now would cut short a
    // shutdown that waits for a running call.
    return true;
}

void EndSessionFeeder::signalArrived()
{
    char cBuffer[16];
    while (::read(g_nPipe[0], cBuffer, sizeof cBuffer) > 0) {
    }
    qDebug() << "EndSessionFeeder: SIGTERM ends the session";
    sessionEnding();
}

void EndSessionFeeder::sessionEnding()
{
    if (m_bSent)
        return;
    m_bSent = true;
    m_sEntry.sendEndSession(true);
}

} // namespace platform
