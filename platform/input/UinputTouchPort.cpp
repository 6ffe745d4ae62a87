/*
 * Translates frames of touch contacts into multitouch events. initialize() builds the device over
 * the current desktop; inject() then checks each contact against m_bSlotDown to tell press, move
 * and release apart, collects the events in one buffer and writes them with a single closing
 * report. A slot stays down until a record with kPointerUp names it; leaving a contact out of a
 * frame does not lift it.
 */
#include "platform/input/UinputTouchPort.h"

#include "platform/DisplaySource.h"

#include <QDebug>

#include <linux/input.h>

namespace platform {
namespace {

// The bounding rectangle of every monitor; one pixel when none is known.
QRect desktopRect()
{
    QRect bounds;
    // The right and bottom edges of a monitor are exclusive while those of QRect are inclusive: a
    // monitor from 0 to 1920 covers pixels 0 to 1919. Uniting with the initial null rectangle
    // yields the other one.
    for (const DisplaySource::MonitorRect &m : displaySource().monitors())
        bounds |= QRect(QPoint(m.left, m.top), QPoint(m.right - 1, m.bottom - 1));
    return bounds.isValid() ? bounds : QRect(0, 0, 1, 1);
}

} // namespace

UinputTouchPort::UinputTouchPort(const char *node) : m_pNode(node)
{
}

bool UinputTouchPort::isAvailable()
{
    return m_sDevice.isCreated() || UinputDevice::nodeWritable(m_pNode);
}

bool UinputTouchPort::initialize(int maxContacts)
{
    // The clamp keeps accepted ids inside m_bSlotDown, which has kMaxSlots entries.
    const int slotCount = qBound(1, maxContacts, kMaxSlots);
    const QRect desktop = desktopRect();
    // Readers map the axes onto the whole desktop: when the displays change, the device is
    // made anew over the new desktop; otherwise the one in use stays.
    if (m_sDevice.isCreated() && slotCount == m_nSlots && desktop == m_rcDesktop)
        return true;
    m_sDevice.close();
    m_nSlots = slotCount;
    m_rcDesktop = desktop;
    // A new device has no contacts down; a flag left from the old one would suppress the tracking
    // id of the next press.
    for (bool &down : m_bSlotDown)
        down = false;
    m_bTouching = false;
    bool ok = m_sDevice.open(m_pNode) && m_sDevice.enableProperty(INPUT_PROP_DIRECT) &&
              m_sDevice.enableKey(BTN_TOUCH) &&
              m_sDevice.enableAbs(ABS_X, m_rcDesktop.left(), m_rcDesktop.right()) &&
              m_sDevice.enableAbs(ABS_Y, m_rcDesktop.top(), m_rcDesktop.bottom()) &&
              m_sDevice.enableAbs(ABS_MT_SLOT, 0, m_nSlots - 1) &&
              m_sDevice.enableAbs(ABS_MT_TRACKING_ID, 0, 65535) &&
              m_sDevice.enableAbs(ABS_MT_POSITION_X, m_rcDesktop.left(), m_rcDesktop.right()) &&
              m_sDevice.enableAbs(ABS_MT_POSITION_Y, m_rcDesktop.top(), m_rcDesktop.bottom()) &&
              m_sDevice.create(kDeviceName);
    if (!ok)
        m_sDevice.close();
    qDebug() << "UinputTouchPort::initialize() -" << (ok ? "created" : "failed") << m_nSlots << "slots over"
             << m_rcDesktop;
    return ok;
}

bool UinputTouchPort::inject(const TouchContactRecord *records, int count)
{
    if (!m_sDevice.isCreated() || !records)
        return false;
    m_sEvents.clear();
    int firstX = 0, firstY = 0;
    bool haveFirst = false;
    for (int n = 0; n < count; ++n) {
        const TouchContactRecord &r = records[n];
        if (r.id < 0 || r.id >= m_nSlots)
            continue;
        if (r.flags & kPointerUp) {
            // A release for a slot that is not down, such as a repeated one, is dropped.
            if (!m_bSlotDown[r.id])
                continue;
            m_sEvents.add(EV_ABS, ABS_MT_SLOT, r.id);
            m_sEvents.add(EV_ABS, ABS_MT_TRACKING_ID, -1);
            m_bSlotDown[r.id] = false;
            continue;
        }
        if (!(r.flags & kPointerInContact))
            continue; // hovering: a touch screen has nothing to show
        int x = qBound(m_rcDesktop.left(), r.x, m_rcDesktop.right());
        int y = qBound(m_rcDesktop.top(), r.y, m_rcDesktop.bottom());
        m_sEvents.add(EV_ABS, ABS_MT_SLOT, r.id);
        if (!m_bSlotDown[r.id]) {
            // Only a press sends a tracking id; ids run from 0 to 65535 and wrap, which keeps them
            // in the declared range and apart from the -1 that means release.
            m_sEvents.add(EV_ABS, ABS_MT_TRACKING_ID, m_nNextTrackingId);
            m_nNextTrackingId = (m_nNextTrackingId + 1) & 0xFFFF;
            m_bSlotDown[r.id] = true;
        }
        m_sEvents.add(EV_ABS, ABS_MT_POSITION_X, x);
        m_sEvents.add(EV_ABS, ABS_MT_POSITION_Y, y);
        if (!haveFirst) {
            firstX = x;
            firstY = y;
            haveFirst = true;
        }
    }
    // BTN_TOUCH changes only with the first contact down or the last one up: lifting one of two
    // fingers leaves it at 1.
    bool touching = false;
    for (int i = 0; i < m_nSlots; ++i)
        touching = touching || m_bSlotDown[i];
    if (touching != m_bTouching) {
        m_sEvents.add(EV_KEY, BTN_TOUCH, touching ? 1 : 0);
        m_bTouching = touching;
    }
    // The single-touch axes follow the first contact of the frame for readers without MT.
    if (haveFirst) {
        m_sEvents.add(EV_ABS, ABS_X, firstX);
        m_sEvents.add(EV_ABS, ABS_Y, firstY);
    }
    // A frame with only hovering, out-of-range or already released contacts is a success with
    // nothing to write.
    if (m_sEvents.count() == 0)
        return true;
    m_sEvents.add(EV_SYN, SYN_REPORT, 0);
    return m_sDevice.write(m_sEvents);
}

} // namespace platform
