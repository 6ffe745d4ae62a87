#pragma once

#include "control/TouchTypes.h"

#include <QPoint>

// The arithmetic of merging two modules' points of one touch.
namespace touch {

// |trunc(sqrt(dx * dx + dy * dy))|, without overflow for any int coordinates.
int distance(int x1, int y1, int x2, int y2);
inline int distance(const SensorPoint &a, const SensorPoint &b)
{
    return distance(a.x, a.y, b.x, b.y);
}
inline int distance(const QPoint &a, const QPoint &b)
{
    return distance(a.x(), a.y(), b.x(), b.y());
}
bool inSeamBand(int x);
// Both points in the seam band: each module's point weighs more the further it lies on its
// own side. The result replaces p0 (the device-0 point).
SensorPoint seamBlend(const SensorPoint &p0, const SensorPoint &p1);
// Size-weighted mean of two points; with no size at all both weigh the same. Keeps a's size.
SensorPoint sizeWeightedMean(const SensorPoint &a, const SensorPoint &b);

} // namespace touch
