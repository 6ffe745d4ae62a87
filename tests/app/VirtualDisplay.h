#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QStringList>

#include <functional>

// Xvfb on a display number it picks itself and reports.
class VirtualDisplay
{
public:
    // nDpi: the X server's resolution, which Qt takes as the screen's logical DPI.
    bool start(const QByteArray &sScreen = "1280x800x24", int nDpi = 96);
    ~VirtualDisplay();
    QByteArray name() const { return m_sName; }

private:
    QProcess m_sProcess;
    QByteArray m_sName;
};

// What the X display shows now, the whole screen; null when it cannot be read.
QImage grabXScreen(const QByteArray &sDisplayName);
// A top-level window's rectangle on the screen, found by its title; an empty title finds the
// first popup (a menu). Empty when none is mapped.
QRect findXWindow(const QByteArray &sDisplayName, const QByteArray &sTitle);

// Polls fnDone every 20 ms of real time for up to nMs.
bool waitUntil(const std::function<bool()> &fnDone, int nMs);
// Runs xdotool with these arguments against the display (without the simulated devices).
bool xdotool(const QByteArray &sDisplayName, const QStringList &sArguments);
// Where the screenshots of a test run go: <build>/screens, made when missing.
QString screenshotFolder();
