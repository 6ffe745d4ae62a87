#include "foundation/SkyloUtils.h"

#include "platform/DisplaySource.h"
#include "platform/Sleeper.h"

#include <QDebug>
#include <QVector>

#include <algorithm>

namespace SkyloUtils {
namespace {

// One enumeration: n entries, filled in the system's order (displays beyond n are dropped,
// missing ones stay empty), then exchange-sorted by left edge. The display indices stored in
// param.ini depend on exactly this order: two entries with equal left edges are never
// exchanged with each other, yet with three or more displays the exchanges with a third one
// can still reorder them.
QVector<QRect> enumerate(int n, int capacity)
{
    QVector<QRect> rects(std::max(capacity, 0));
    int filled = 0;
    for (const auto &m : platform::displaySource().monitors()) {
        if (filled >= n)
            continue;
        rects[filled] = QRect(QPoint(m.left, m.top), QPoint(m.right - 1, m.bottom - 1));
        qDebug() << "SkyloUtils::monitorEnumProc()" << filled << rects[filled];
        ++filled;
    }
    for (int i = 0; i + 1 < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (rects[j].left() < rects[i].left())
                std::swap(rects[i], rects[j]);
    return rects;
}

int displayCount()
{
    return std::max(platform::displaySource().monitorCount(), 0);
}

int roundHalfUp(double x)
{
    return static_cast<int>(x + 0.5);
}

} // namespace

void getWindowRectAll(QList<QRect> &rects)
{
    rects.clear();
    const int n = displayCount();
    qDebug() << "SkyloUtils::getWindowRectAll() - nNumberOfDisplays =" << n;
    const QVector<QRect> sorted = enumerate(n, n);
    qDebug() << "->";
    for (int i = 0; i < n; ++i) {
        qDebug() << i << sorted[i];
        rects.append(sorted[i]);
    }
}

void getWindowRect(QRect rects[2])
{
    const int n = displayCount();
    qDebug() << "SkyloUtils::getWindowRect() - nNumberOfDisplays =" << n;
    const QVector<QRect> sorted = enumerate(n, std::max(n, 2));
    rects[0] = sorted[0];
    rects[1] = sorted[1];
}

QRect getMonitorRect(int n)
{
    QList<QRect> rects;
    getWindowRectAll(rects);
    if (rects.isEmpty())
        return QRect(0, 0, 0, 0);
    if (rects.size() == 1)
        return rects[0];
    if (n >= 0 && n < rects.size())
        return rects[n];
    for (const QRect &r : rects)
        if (r.left() == 0 && r.top() == 0)
            return r;
    return rects[0];
}

double getScaleFactor(const QRect &rect)
{
    const int count = displayCount();
    const QVector<platform::ScreenInfo> screens = platform::displaySource().screens();
    for (int i = 0; i < count && i < screens.size(); ++i) {
        if (screens[i].geometry == rect)
            return screens[i].logicalDpi / 96.0;
    }
    return 1.0;
}

void getMarkerSize(int w, int h, int &largeSize, int &smallSize)
{
    largeSize = std::max(roundHalfUp(w * 50.0 / 1280.0), roundHalfUp(h * 50.0 / 800.0));
    smallSize = std::max(roundHalfUp(w * 40.0 / 1280.0), roundHalfUp(h * 40.0 / 800.0));
}

double getCalibMargin(int w, int h, bool automatic)
{
    Q_UNUSED(automatic) // both layouts use the same margin
    if (static_cast<long long>(w) * 800 == static_cast<long long>(h) * 1280)
        return w * 70.0 / 1280.0;
    int large = 0;
    int small = 0;
    getMarkerSize(w, h, large, small);
    if (w <= 1280)
        return large + 10.0;
    return w * 20.0 / 1280.0 + large;
}

void sleepMs(int ms)
{
    platform::sleeper().sleepMs(ms);
}

} // namespace SkyloUtils
