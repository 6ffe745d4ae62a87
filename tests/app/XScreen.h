#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QStringList>

// Looking at and driving a real X display from a test.
namespace xscreen {

// What the X display shows now, the whole screen; null when it cannot be read.
QImage grab(const QByteArray &sDisplayName);
// A top-level window's rectangle on the screen, found by its title; an empty title finds the
// first popup (a menu). Empty when none is mapped.
QRect findWindow(const QByteArray &sDisplayName, const QByteArray &sTitle);
// Asks the top-level window of that title to close, as a window manager's close button does;
// false when none is mapped.
bool closeWindow(const QByteArray &sDisplayName, const QByteArray &sTitle);
// The title of the window that holds the keyboard focus; empty when the focus is on no
// window of a title (none, the root, or the window under the pointer).
QByteArray focusedWindowTitle(const QByteArray &sDisplayName);
// Runs xdotool with these arguments against the display (without the simulated devices).
bool xdotool(const QByteArray &sDisplayName, const QStringList &sArguments);
// Where the screenshots of a test run go: <build>/screens, made when missing.
QString screenshotFolder();

} // namespace xscreen
