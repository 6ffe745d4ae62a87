/*
 * Subscribes to logind's sleep signal on the system bus and passes it on as power messages,
 * holding a delay lock while awake. Each cycle sends suspend, drops the lock, then on waking sends
 * resume and takes a new lock. If the bus or the subscription fails, no lock is taken.
 */
#include "platform/shell/SleepSignalFeeder.h"

#include "platform/shell/WindowMessageEntry.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusReply>
#include <QDebug>

namespace platform {

namespace {
const char *const kService = "org.freedesktop.login1";
const char *const kPath = "/org/freedesktop/login1";
const char *const kInterface = "org.freedesktop.login1.Manager";
} // namespace

SleepSignalFeeder::SleepSignalFeeder(WindowMessageEntry &sEntry, QObject *parent)
    : QObject(parent), m_sEntry(sEntry)
{
    QDBusConnection sBus = QDBusConnection::systemBus();
    if (!sBus.isConnected()) {
        qDebug() << "SleepSignalFeeder::SleepSignalFeeder(): no system bus, no sleep messages";
        return;
    }
    m_bListening =
        sBus.connect(kService, kPath, kInterface, "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
    qDebug() << "SleepSignalFeeder::SleepSignalFeeder(): listening =" << m_bListening;
    if (m_bListening)
        takeDelayLock();
}

void SleepSignalFeeder::prepareForSleep(bool bStart)
{
    // The send is synchronous, so the suspend handler has returned before the lock is dropped
    // below; in the other order the machine could sleep while it still runs.
    m_sEntry.sendPowerBroadcast(bStart ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC);
    if (bStart)
        m_sDelayLock = QDBusUnixFileDescriptor(); // closing the descriptor lets the machine sleep
    else if (m_bListening)
        takeDelayLock();
}

void SleepSignalFeeder::takeDelayLock()
{
    QDBusMessage sCall = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
    sCall << QStringLiteral("sleep") << QCoreApplication::applicationName()
          << QStringLiteral("Stopping the camera modules") << QStringLiteral("delay");
    // This call blocks until logind answers. On an error reply the feeder keeps listening, but
    // nothing holds the sleep back.
    const QDBusReply<QDBusUnixFileDescriptor> sReply = QDBusConnection::systemBus().call(sCall);
    if (sReply.isValid())
        m_sDelayLock = sReply.value();
    else
        qDebug() << "SleepSignalFeeder::takeDelayLock():" << sReply.error().message();
}

} // namespace platform
