/*
 * Collects touch packets from one or two modules into a shared frame and passes each finished
 * frame on to tracking and output. receiveTouchPoints checks a packet, stores its points and
 * returns until all modules counted by the configuration have reported. The packet that completes
 * the frame runs merging (with two modules), tracking and output on its own thread, under
 * g_touchMutex. The point count and report flags are then cleared for the next frame.
 */
#include "control/TouchFramePipeline.h"

#include "foundation/ConfigFileRW.h"
#include "platform/input/InputPorts.h"

#include <QDebug>
#include <QMutex>
#include <QtEndian>

namespace {

// Serialises whole frames of both receive threads and the GUI thread's mode changes.
QMutex g_touchMutex;

} // namespace

using namespace touch;

TouchFramePipeline::TouchFramePipeline(ConfigFileRW *psDataMgr)
    : m_psDataMgr(psDataMgr), m_sWindowPort(platform::windowPort())
{
    m_bWindows8Touch = m_sInjector.touchInjectionReady();
    m_rcMergedSensor = QRect(0, 0, 2 * kModuleWidth, kModuleHeight);
    resetTracking(0);
    resetTracking(1);
}

// Clears all slots and the half-collected frame whichever module number is passed, and resizes the
// sensor area to the configured module count.
void TouchFramePipeline::resetTracking(int)
{
    for (int i = 0; i < kSlots; ++i) {
        m_sTrackedContact[i] = {-1, 0, 0, 0, 0, 0, 0};
        m_ptSlotPosition[i] = QPoint(0, 0);
        m_bSlotActive[i] = false;
    }
    m_nFramePointCount = 0;
    m_bDeviceReported[0] = m_bDeviceReported[1] = false;
    const int modules = m_psDataMgr ? m_psDataMgr->getNumOfCamDevice() : 0;
    m_rcMergedSensor = QRect(0, 0, modules == 1 ? kModuleWidth : 2 * kModuleWidth, kModuleHeight);
    qDebug() << "m_rcMergedSensor:" << m_rcMergedSensor.right() << m_rcMergedSensor.bottom();
}

void TouchFramePipeline::setPartnerWindow(platform::WindowHandle window)
{
    QMutexLocker lock(&g_touchMutex);
    m_hPartnerWnd = window;
}

void TouchFramePipeline::setOutputMode(int mode, double t, bool plainHistory)
{
    QMutexLocker lock(&g_touchMutex);
    m_sInjector.setMode(mode, t, plainHistory);
}

void TouchFramePipeline::receiveTouchPoints(const unsigned char *payload, int length, int nDevNum)
{
    // A length beyond what a packet holds would read past it; such a packet is dropped.
    if (length < 0 || length > kMaxPayload || length % kRecordSize != 0)
        return;
    if (nDevNum < 0 || nDevNum > 1 || (length > 0 && !payload))
        return;

    QMutexLocker lock(&g_touchMutex);
    // A module that reports again before the frame completes sends the same touches anew:
    // its newer points replace the earlier ones.
    if (m_bDeviceReported[nDevNum])
        dropDevicePoints(nDevNum);
    // An empty payload stores no points but still counts as a report, so a module without touches
    // does not hold up the frame.
    m_bDeviceReported[nDevNum] = true;
    storeDevicePoints(payload, length / kRecordSize, nDevNum);

    const int modules = m_psDataMgr ? m_psDataMgr->getNumOfCamDevice() : 0;
    // With a module count other than 1 or 2 no frame completes.
    const bool complete = (modules == 1 && m_bDeviceReported[0]) ||
                          (modules == 2 && m_bDeviceReported[0] && m_bDeviceReported[1]);
    if (!complete)
        return;

    if (m_nFramePointCount > 0) {
        if (modules > 1)
            mergeDevicePoints();
        trackTouchPoints();
    } else {
        // A frame without points still goes to output, with the slots inactive, so that earlier
        // contacts can end.
        for (int i = 0; i < kSlots; ++i) {
            m_sTrackedContact[i].x = 0;
            m_sTrackedContact[i].y = 0;
            m_sTrackedContact[i].action = 0;
            m_ptSlotPosition[i] = QPoint(0, 0);
            m_bSlotActive[i] = false;
        }
    }
    outputTouchPoints();
    m_bDeviceReported[0] = m_bDeviceReported[1] = false;
    m_nFramePointCount = 0;
}

void TouchFramePipeline::dropDevicePoints(int nDevNum)
{
    int kept = 0;
    for (int i = 0; i < m_nFramePointCount; ++i) {
        // kept never passes i, so no unread point is overwritten: devices 0, 1, 0 without device 0
        // leave the middle point at index 0.
        if (m_sFramePoint[i].device != nDevNum)
            m_sFramePoint[kept++] = m_sFramePoint[i];
    }
    m_nFramePointCount = kept;
}

void TouchFramePipeline::storeDevicePoints(const unsigned char *records, int count, int nDevNum)
{
    const QRect &r = m_rcMergedSensor;
    for (int n = 0; n < count && m_nFramePointCount < kMaxPoints; ++n) {
        const unsigned char *record = records + n * kRecordSize;
        const quint16 rawX = qFromLittleEndian<quint16>(record);
        SensorPoint p;
        // Adding in quint16 lets a slightly negative x carry over: 0xFFFE (-2) from module 1 wraps
        // to kModuleWidth - 2.
        p.x = nDevNum == 1 ? qint16(quint16(rawX + kModuleWidth)) : qint16(rawX);
        p.y = qFromLittleEndian<qint16>(record + 2);
        p.size = qFromLittleEndian<qint16>(record + 4);
        p.device = nDevNum;
        // Points up to kClampMargin outside are pulled to the edge; farther ones keep their
        // position and fail insideSensor.
        if (p.x < r.left() && p.x >= r.left() - kClampMargin)
            p.x = r.left();
        if (p.x > r.right() && p.x <= r.right() + kClampMargin)
            p.x = r.right();
        if (p.y < r.top() && p.y >= r.top() - kClampMargin)
            p.y = r.top();
        if (p.y > r.bottom() && p.y <= r.bottom() + kClampMargin)
            p.y = r.bottom();
        m_sFramePoint[m_nFramePointCount++] = p;
    }
}

bool TouchFramePipeline::insideSensor(const SensorPoint &p) const
{
    // Both ends count as inside because QRect::right() and bottom() are the last unit,
    // kModuleHeight - 1 for bottom().
    return p.x >= m_rcMergedSensor.left() && p.x <= m_rcMergedSensor.right() &&
           p.y >= m_rcMergedSensor.top() && p.y <= m_rcMergedSensor.bottom();
}
