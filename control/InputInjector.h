#pragma once

#include "control/CurveFilter.h"
#include "control/InputTypes.h"
#include "control/MousePointWindowCheck.h"
#include "platform/input/MousePort.h"
#include "platform/input/TouchPort.h"
#include "platform/input/WindowPort.h"

#include <QPoint>
#include <QRect>

#include <memory>

// Turns each frame's contacts (ids 0 to 9, merged sensor units) into system input: touch
// contacts through the touch port, or mouse events for contact 0 plus pen messages for every
// contact to the partner window. Driven by the touch pipeline under its lock; the setters
// come from the GUI thread while the receive threads are stopped. The ports in force when it
// is made are the ones it drives for its lifetime.
class InputInjector
{
public:
    static constexpr int kContacts = 10;

    InputInjector();
    ~InputInjector();
    InputInjector(const InputInjector &) = delete;
    InputInjector &operator=(const InputInjector &) = delete;

    // Whether touch injection started; when it did not, the mouse port was opened instead.
    bool touchInjectionReady() const { return m_bTouchReady; }

    void setDisplayRects(int deviceCount, int monitor);
    void setScreenSize(int width, int height);
    void setMode(int mode, double t, bool plainHistory);
    int mode() const { return m_nMode; }
    void setTargetWindow(platform::WindowHandle window) { m_hTargetWnd = window; }
    void setTargetActive(bool active) { m_bTargetActive = active; }
    bool targetActive() const { return m_bTargetActive; }
    int touchState(int contact) const;

    // Touch injection; bit i of a mask stands for contact id i.
    void updateTouches(const QPoint points[kContacts], quint16 mask);
    void liftTouches(quint16 mask);
    void releaseAllTouches();

    // Mouse emulation and pen messages; false for a contact id outside 0 to 9.
    bool penPoint(int contact, int x, int y);
    bool penUp(int contact);

    // The screen pixel of a merged sensor position, inside its display rectangle.
    QPoint toScreen(int x, int y) const;
    QPoint toScreen(const QPoint &p) const { return toScreen(p.x(), p.y()); }

private:
    bool smoothed() const { return m_nMode != imRAW; }
    void sendMouse(int x, int y, int action);
    void sendMouse(const QPoint &p, int action) { sendMouse(p.x(), p.y(), action); }
    void postPenMessage(quint32 message, const QPoint &position, int action);
    static quint32 penMessage(int contact);
    // The phases of one penPoint frame, in order (raw: as reported; out: as sent).
    void penDown(int contact, const QPoint &raw, const QPoint &out);
    void penDoubleTap(int contact, const QPoint &raw, const QPoint &out);
    void trackFirstTap(int contact, const QPoint &out);
    void trackLongPress(int contact, const QPoint &raw, const QPoint &out);
    void penRightClick(int contact, const QPoint &raw, const QPoint &out);
    void penMove(int contact, const QPoint &raw, const QPoint &out);
    void setRecord(int contact, const QPoint &position, quint32 flags);
    void toIdle(int contact);
    void liftContact(int contact);
    void completeLifts(quint16 mask);
    void injectByCountRule(quint16 mask);
    void inject(int count);

    platform::TouchPort &m_sTouchPort;
    platform::MousePort &m_sMousePort;
    platform::WindowPort &m_sWindowPort;

    double m_dSmoothT = 0.8;
    int m_nMode = imSMOOTHED;
    bool m_bPlainHistory = true;
    int m_nScreenWidth = 0;
    int m_nScreenHeight = 0;
    bool m_bTargetActive = false;
    std::unique_ptr<MousePointWindowCheck> m_psWindowCheck;
    platform::WindowHandle m_hTargetWnd = 0;

    // Mouse emulation.
    QPoint m_ptFirstTapDown[kContacts];
    QPoint m_ptDownPos[kContacts];
    QPoint m_ptLastRaw[kContacts];
    QPoint m_ptLastOut[kContacts];
    int m_nDownMouseX = 0;
    int m_nDownMouseY = 0;
    QPoint m_ptFirstTapLast[kContacts];
    bool m_bPenDown[kContacts] = {};
    bool m_bTapWindow[kContacts] = {};
    bool m_bTapMoved[kContacts] = {};
    int m_nContactFrames[kContacts] = {};
    int m_nUpFrames[kContacts] = {};
    int m_nHoldFrames[kContacts] = {};
    int m_nLastAction[kContacts];
    int m_nTapCount[kContacts] = {};
    int m_nTapMoves[kContacts] = {};

    CurveFilter m_sFilter[kContacts];

    // Touch injection.
    int m_nContactState[kContacts];
    platform::TouchContactRecord m_sContact[kContacts] = {};
    QPoint m_ptInjOut[kContacts];
    QPoint m_ptInjRaw[kContacts];
    bool m_bTouchReady = false;
    bool m_bMultiContact = false;

    // The display of the first module's merged x and the one of the second's.
    QRect m_prcDisplay[2];
};
