#pragma once

#include "platform/DisplaySource.h"

#include <QMutex>

namespace testsupport {

// A display layout that a test sets. Installs itself while it lives.
class FakeDisplaySource : public platform::DisplaySource
{
public:
    FakeDisplaySource();
    ~FakeDisplaySource() override;

    // Displays in enumeration order as (left, top, width, height); the count follows them,
    // and each screen gets 96 dpi unless given.
    void setDisplays(const QVector<QRect> &rects, const QVector<double> &dpis = {});
    // A reported count that differs from the enumerated displays.
    void setMonitorCount(int count);

    int monitorCount() const override;
    QVector<MonitorRect> monitors() const override;
    QVector<platform::ScreenInfo> screens() const override;

private:
    mutable QMutex m_mutex;
    QVector<QRect> m_rects;
    QVector<double> m_dpis;
    int m_nCount = 0;
    platform::ServiceInstall<platform::DisplaySource> m_sInstall;
};

} // namespace testsupport
