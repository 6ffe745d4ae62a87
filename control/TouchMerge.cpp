/*
 * Gives the merge step its distance, seam test and two ways of averaging two modules' points;
 * nothing here keeps state.
 */
#include "control/TouchMerge.h"

#include <cmath>
#include <cstdlib>

namespace touch {

int distance(int x1, int y1, int x2, int y2)
{
    const double dx = double(x1) - x2, dy = double(y1) - y2;
    return std::abs(int(std::sqrt(dx * dx + dy * dy)));
}

bool inSeamBand(int x)
{
    return x >= kSeamBandLeft && x <= kSeamBandRight;
}

SensorPoint seamBlend(const SensorPoint &p0, const SensorPoint &p1)
{
    const double perUnit = 0.0020833333333333333; // 1/480
    // Inside the seam band both weights stay above zero, so the division holds. With p0.x 4680 and
    // p1.x 4800, w0 is 0.75 and w1 is 0.5, and r.x becomes 5910 / 1.25 = 4728.
    const double w0 = 10.5 - p0.x * perUnit;
    const double w1 = p1.x * perUnit - 9.5;
    SensorPoint r = p0;
    r.x = int((p0.x * w0 + p1.x * w1) / (w0 + w1) + 0.5);
    r.y = int((p0.y * w0 + p1.y * w1) / (w0 + w1) + 0.5);
    r.size = (p0.size + p1.size) / 2;
    return r;
}

SensorPoint sizeWeightedMean(const SensorPoint &a, const SensorPoint &b)
{
    SensorPoint r = a;
    // Size 30 at x 100 and size 10 at x 140 give 4400 / 40 = 110.
    const long long sum = (long long)a.size + b.size;
    if (sum == 0) {
        r.x = int(((long long)a.x + b.x) / 2);
        r.y = int(((long long)a.y + b.y) / 2);
    } else {
        r.x = int(((long long)a.size * a.x + (long long)b.size * b.x) / sum);
        r.y = int(((long long)a.size * a.y + (long long)b.size * b.y) / sum);
    }
    return r;
}

} // namespace touch
