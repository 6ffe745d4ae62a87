#pragma once

#include <QObject>

class QEvent;
class QSocketNotifier;

namespace platform {

class WindowMessageEntry;

// Turns the end of the session into WM_ENDSESSION (wParam 1): SIGTERM, which the session and
// the system send at logout and shutdown, and the session manager's order to end (its Die,
// which reaches the application as a Quit event). Its earlier request to save data is not
// taken for it: that also comes for a mere checkpoint and for a logout that is then
// cancelled. The end of the event loop is not taken for it either, because the program's own
// Exit ends the loop too. One message at most: the first end is the end.
// One feeder at a time owns SIGTERM; the previous disposition comes back when it goes.
class EndSessionFeeder : public QObject
{
    Q_OBJECT
public:
    explicit EndSessionFeeder(WindowMessageEntry &sEntry, QObject *parent = nullptr);
    ~EndSessionFeeder() override;

    bool ownsSignal() const { return m_bOwnsSignal; }

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    void signalArrived();
    void sessionEnding();

    WindowMessageEntry &m_sEntry;
    QSocketNotifier *m_psNotifier = nullptr;
    bool m_bOwnsSignal = false;
    bool m_bSent = false;
};

} // namespace platform
