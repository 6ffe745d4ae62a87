#pragma once

#include <QByteArray>

struct _XDisplay;

// A minimal notification area on an X display: it owns the system-tray selection of screen
// 0, so tray icons dock to it, and takes every icon that asks into its own window.
class XTrayHost
{
public:
    explicit XTrayHost(const QByteArray &sDisplayName);
    ~XTrayHost();
    XTrayHost(const XTrayHost &) = delete;
    XTrayHost &operator=(const XTrayHost &) = delete;

    bool isReady() const { return m_nWindow != 0; }
    // Reads what has arrived; true once an icon has docked.
    bool poll();
    unsigned long dockedIcon() const { return m_nDocked; }

private:
    _XDisplay *m_pDisplay = nullptr;
    unsigned long m_nWindow = 0;
    unsigned long m_nOpcode = 0;
    unsigned long m_nDocked = 0;
};
