#pragma once

#include "platform/shell/GlobalShortcut.h"

#include <QByteArray>

class QSocketNotifier;
struct _XDisplay;

namespace platform {

// The shortcut on an X display: a connection of its own grabs the key on the root window, with
// and without CapsLock and NumLock, and reads the presses when its socket has data. Without a
// display there is simply no shortcut.
class X11GlobalShortcut : public GlobalShortcut
{
    Q_OBJECT
public:
    // An empty display name means $DISPLAY.
    explicit X11GlobalShortcut(QObject *parent = nullptr, const QByteArray &sDisplayName = QByteArray());
    ~X11GlobalShortcut() override;

    bool setShortcut(const QKeySequence &sShortcut) override;
    bool isRegistered() const override { return m_bRegistered; }

private:
    bool openDisplay();
    void ungrab();
    void readEvents();

    QByteArray m_sDisplayName;
    _XDisplay *m_pDisplay = nullptr;
    QSocketNotifier *m_psNotifier = nullptr;
    bool m_bRegistered = false;
    unsigned int m_nKeyCode = 0;
    unsigned int m_nModifiers = 0;
};

} // namespace platform
