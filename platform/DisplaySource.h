#pragma once

#include "platform/Service.h"

#include <QRect>
#include <QVector>

// What the desktop looks like: the monitors as the system enumerates them, the monitor count
// it reports, and the screens the GUI layer knows with their logical DPI. The count and the
// rectangle list are separate on purpose: the system may report a count that differs from
// the monitors it enumerates, and callers handle both.
namespace platform {

struct ScreenInfo
{
    QRect geometry;    // whole screen, not the available area
    double logicalDpi; // logical dots per inch
};

class DisplaySource
{
public:
    virtual ~DisplaySource() = default;
    // Number of displays on the desktop.
    virtual int monitorCount() const = 0;
    // Monitor rectangles in the system's enumeration order; right and bottom are exclusive
    // as the system reports them (left, top, right, bottom).
    struct MonitorRect
    {
        int left, top, right, bottom;
    };
    virtual QVector<MonitorRect> monitors() const = 0;
    // Screens of the GUI layer, in its order; the primary screen comes first.
    virtual QVector<ScreenInfo> screens() const = 0;
    // The primary screen's whole geometry; empty when there are no screens.
    QRect primaryScreen() const;
};

// The displays in force: Qt's screens unless a test installed another source.
extern Service<DisplaySource> displaySource;

} // namespace platform
