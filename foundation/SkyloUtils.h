#pragma once

#include <QList>
#include <QRect>

// Display layout and pauses. Display i everywhere in the program is entry i of the list
// these functions return: the displays sorted by left edge, enumerated anew at each call.
namespace SkyloUtils {

// Fills rects (cleared first) with every display rectangle, sorted by left edge.
void getWindowRectAll(QList<QRect> &rects);
// Fills rects[0] and rects[1] with the first two displays; missing ones are empty.
void getWindowRect(QRect rects[2]);
// Display n; out of range: the display at (0,0), else display 0; no display: empty rect.
QRect getMonitorRect(int n);
// Logical DPI of the screen with exactly this geometry / 96, or 1.0 when none matches.
double getScaleFactor(const QRect &rect);
// Large and small calibration marker sizes in pixels for a w x h screen.
void getMarkerSize(int w, int h, int &largeSize, int &smallSize);
// Margin of the calibration grid in pixels (the same for both layouts).
double getCalibMargin(int w, int h, bool automatic);
// Blocks the calling thread (through the replaceable sleeper).
void sleepMs(int ms);

} // namespace SkyloUtils
