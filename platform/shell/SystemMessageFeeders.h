#pragma once

#include <QObject>

namespace platform {

class EndSessionFeeder;
class ScreenChangeFeeder;
class SleepSignalFeeder;
class WindowMessageEntry;

// Everything this system tells the main window by window message, but device changes (those
// come from the device-notification port): display changes, suspend and resume, session end.
class SystemMessageFeeders : public QObject
{
    Q_OBJECT
public:
    explicit SystemMessageFeeders(WindowMessageEntry &sEntry, QObject *parent = nullptr);

    ScreenChangeFeeder *screens() const { return m_psScreens; }
    SleepSignalFeeder *sleep() const { return m_psSleep; }
    EndSessionFeeder *endSession() const { return m_psEndSession; }

private:
    ScreenChangeFeeder *m_psScreens;
    SleepSignalFeeder *m_psSleep;
    EndSessionFeeder *m_psEndSession;
};

} // namespace platform
