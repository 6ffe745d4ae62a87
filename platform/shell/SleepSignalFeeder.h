#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace platform {

class WindowMessageEntry;

// Turns logind's PrepareForSleep signal into WM_POWERBROADCAST: PBT_APMSUSPEND before the
// machine sleeps, PBT_APMRESUMEAUTOMATIC after it wakes. A delay lock holds the sleep back
// until the suspend message has been handled, as Windows waits for its receivers. Without a
// system bus or logind there are simply no such messages.
class SleepSignalFeeder : public QObject
{
    Q_OBJECT
public:
    explicit SleepSignalFeeder(WindowMessageEntry &sEntry, QObject *parent = nullptr);

    bool isListening() const { return m_bListening; }

public slots:
    // bStart true: about to sleep; false: woken up.
    void prepareForSleep(bool bStart);

private:
    void takeDelayLock();

    WindowMessageEntry &m_sEntry;
    bool m_bListening = false;
    QDBusUnixFileDescriptor m_sDelayLock;
};

} // namespace platform
