#pragma once

#include "platform/DisplaySource.h"

namespace platform {

// The displays as Qt sees them. Without a QGuiApplication there are no displays.
class QScreenDisplaySource : public DisplaySource
{
public:
    int monitorCount() const override;
    QVector<MonitorRect> monitors() const override;
    QVector<ScreenInfo> screens() const override;
};

} // namespace platform
