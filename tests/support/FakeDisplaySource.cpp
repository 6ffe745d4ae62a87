/*
 * Serves a display layout set by a test, with a mutex around each access so that setting and
 * reading may happen on different threads.
 */
#include "FakeDisplaySource.h"

namespace testsupport {

FakeDisplaySource::FakeDisplaySource() : m_sInstall(platform::displaySource.install(this))
{
}

FakeDisplaySource::~FakeDisplaySource() = default;

void FakeDisplaySource::setDisplays(const QVector<QRect> &rects, const QVector<double> &dpis)
{
    QMutexLocker lock(&m_mutex);
    m_rects = rects;
    m_dpis = dpis;
    // This overrides an earlier setMonitorCount, so a differing count must be set after the
    // layout.
    m_nCount = rects.size();
}

void FakeDisplaySource::setMonitorCount(int count)
{
    QMutexLocker lock(&m_mutex);
    m_nCount = count;
}

int FakeDisplaySource::monitorCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_nCount;
}

QVector<platform::DisplaySource::MonitorRect> FakeDisplaySource::monitors() const
{
    QMutexLocker lock(&m_mutex);
    QVector<MonitorRect> result;
    // The far edges are exclusive: 1920 by 1080 at the origin gives 0, 0, 1920, 1080, whereas
    // QRect::right() would give 1919.
    for (const QRect &r : m_rects)
        result.append({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    return result;
}

QVector<platform::ScreenInfo> FakeDisplaySource::screens() const
{
    QMutexLocker lock(&m_mutex);
    QVector<platform::ScreenInfo> result;
    // A dpi list shorter than the layout is filled up with 96.
    for (int i = 0; i < m_rects.size(); ++i)
        result.append({m_rects[i], i < m_dpis.size() ? m_dpis[i] : 96.0});
    return result;
}

} // namespace testsupport
