/*
 * Answers each query from Qt's current screen list, keeping nothing between calls, so two calls
 * can differ when a display is plugged in or removed.
 */
#include "platform/QScreenDisplaySource.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

int QScreenDisplaySource::monitorCount() const
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 0;
    return QGuiApplication::screens().size();
}

QVector<DisplaySource::MonitorRect> QScreenDisplaySource::monitors() const
{
    QVector<MonitorRect> result;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return result;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        // QRect::right() is left + width - 1, so the exclusive edge is built from the width: left
        // 1920 and width 1280 give 3200, not 3199.
        result.append({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    }
    return result;
}

QVector<ScreenInfo> QScreenDisplaySource::screens() const
{
    QVector<ScreenInfo> result;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return result;
    for (QScreen *screen : QGuiApplication::screens())
        result.append({screen->geometry(), screen->logicalDotsPerInch()});
    return result;
}

} // namespace platform
