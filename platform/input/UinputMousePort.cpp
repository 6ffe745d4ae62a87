/*
 * Turns mouse events into input reports on a virtual pointer. open() declares the buttons and axes
 * and keeps a device that already exists; send() needs that device and refills the shared buffer
 * for each event, writing every event as its own batch. Moves without the absolute flag produce no
 * output.
 */
#include "platform/input/UinputMousePort.h"

#include <QDebug>

#include <linux/input.h>

namespace platform {

UinputMousePort::UinputMousePort(const char *node) : m_pNode(node)
{
}

bool UinputMousePort::open()
{
    if (m_sDevice.isCreated())
        return true;
    bool ok = m_sDevice.open(m_pNode) && m_sDevice.enableKey(BTN_LEFT) && m_sDevice.enableKey(BTN_RIGHT) &&
              m_sDevice.enableAbs(ABS_X, 0, kAxisMax) && m_sDevice.enableAbs(ABS_Y, 0, kAxisMax) &&
              m_sDevice.create(kDeviceName);
    if (!ok)
        m_sDevice.close();
    qDebug() << "UinputMousePort::open() -" << (ok ? "created" : "failed");
    return ok;
}

bool UinputMousePort::send(const MouseEvent *events, int count)
{
    if (!m_sDevice.isCreated() || !events)
        return false;
    bool ok = true;
    for (int n = 0; n < count; ++n) {
        const MouseEvent &e = events[n];
        m_sEvents.clear();
        // A move comes before the buttons; a press and a release in one event are two
        // reports, so that readers see a click rather than nothing.
        if ((e.flags & kMouseMove) && (e.flags & kMouseAbsolute)) {
            // Coordinates are held to the axis: -5 becomes 0 and 70000 becomes 65535.
            m_sEvents.add(EV_ABS, ABS_X, qBound(0, e.dx, kAxisMax));
            m_sEvents.add(EV_ABS, ABS_Y, qBound(0, e.dy, kAxisMax));
        }
        if (e.flags & kMouseLeftDown)
            m_sEvents.add(EV_KEY, BTN_LEFT, 1);
        if (e.flags & kMouseRightDown)
            m_sEvents.add(EV_KEY, BTN_RIGHT, 1);
        bool ups = e.flags & (kMouseLeftUp | kMouseRightUp);
        // Left down plus left up gives press, SYN, release, SYN: four records. A move with only a
        // release needs no split and stays one report.
        if (ups && m_sEvents.count() > 0 && (e.flags & (kMouseLeftDown | kMouseRightDown)))
            m_sEvents.add(EV_SYN, SYN_REPORT, 0);
        if (e.flags & kMouseLeftUp)
            m_sEvents.add(EV_KEY, BTN_LEFT, 0);
        if (e.flags & kMouseRightUp)
            m_sEvents.add(EV_KEY, BTN_RIGHT, 0);
        if (m_sEvents.count() == 0)
            continue;
        m_sEvents.add(EV_SYN, SYN_REPORT, 0);
        // write() stands before ok, so one failed event does not keep later ones from being sent.
        ok = m_sDevice.write(m_sEvents) && ok;
    }
    return ok;
}

} // namespace platform
