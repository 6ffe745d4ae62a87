#pragma once

#include "control/InputInjector.h"
#include "control/TouchTypes.h"
#include "platform/input/WindowPort.h"

#include <QPoint>
#include <QRect>

class ConfigFileRW;

// The touch frame pipeline: collects one frame of points from every counted module, merges
// the two modules' points at their seam, tracks up to ten contacts with stable ids and hands
// them to the input injector. A frame runs on the receive thread that completes it, under
// the process-wide touch lock, in fixed arrays: no allocation, no logging. The window port in
// force when it is made is the one it asks about the partner window.
class TouchFramePipeline
{
public:
    explicit TouchFramePipeline(ConfigFileRW *psDataMgr);
    TouchFramePipeline(const TouchFramePipeline &) = delete;
    TouchFramePipeline &operator=(const TouchFramePipeline &) = delete;

    // One touch packet of module nDevNum: its payload and the packet's length field.
    void receiveTouchPoints(const unsigned char *payload, int length, int nDevNum);
    // Forgets every contact and the frame in progress; called while no receive thread runs.
    void resetTracking(int nDevNum);

    // Safe from the GUI thread at any time: they wait for a frame in progress.
    void setPartnerWindow(platform::WindowHandle window);
    void setOutputMode(int mode, double t, bool plainHistory);

    // True for touch injection, false for mouse emulation with pen messages; fixed at
    // construction.
    bool windows8Touch() const { return m_bWindows8Touch; }
    // For the GUI thread's calls while the receive threads are stopped (display rectangles,
    // screen size, lifting every contact).
    InputInjector &injector() { return m_sInjector; }
    QRect mergedSensor() const { return m_rcMergedSensor; }

private:
    void dropDevicePoints(int nDevNum);
    void storeDevicePoints(const unsigned char *records, int count, int nDevNum);
    void mergeDevicePoints();
    void trackTouchPoints();
    void outputTouchPoints();
    void assignContactIds(int position[touch::kSlots]);
    void handOverTouch(const int position[touch::kSlots], quint16 present, quint16 event);
    void handOverPen(const int position[touch::kSlots], quint16 present, quint16 event);
    bool insideSensor(const SensorPoint &p) const;

    ConfigFileRW *m_psDataMgr;
    // Bound when the pipeline is made, like the injector's ports.
    platform::WindowPort &m_sWindowPort;
    InputInjector m_sInjector;
    bool m_bWindows8Touch = false;
    platform::WindowHandle m_hPartnerWnd = 0;
    QRect m_rcMergedSensor;

    // The frame in progress.
    SensorPoint m_sFramePoint[touch::kMaxPoints] = {};
    int m_nFramePointCount = 0;
    bool m_bDeviceReported[2] = {};

    // The contact slots.
    TrackedContact m_sTrackedContact[touch::kSlots] = {};
    QPoint m_ptSlotPosition[touch::kSlots];
    bool m_bSlotActive[touch::kSlots] = {};
};
