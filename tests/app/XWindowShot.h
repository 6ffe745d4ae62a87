#pragma once

#include <QByteArray>
#include <QImage>

// A picture of one window as the X server holds it (the window must be mapped and not
// covered); a null image when the display or the window cannot be read.
QImage grabXWindow(const QByteArray &sDisplayName, unsigned long nWindow);
