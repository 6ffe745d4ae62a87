/*
 * Sets up the injector's ports and display geometry and maps merged sensor positions to screen
 * pixels. The constructor tries touch injection first and opens the mouse port only if that fails,
 * so m_bTouchReady decides for the object's lifetime which route is ready. The setters store what
 * later frames read: display rectangles for toScreen, the screen size for mouse scaling, and the
 * mode and curve parameter for the contact filters.
 */
#include "control/InputInjector.h"

#include "control/TouchMerge.h"
#include "foundation/SkyloUtils.h"
#include "platform/DisplaySource.h"
#include "platform/input/InputPorts.h"

#include <QDebug>

InputInjector::InputInjector()
    : m_sTouchPort(platform::touchPort()), m_sMousePort(platform::mousePort()),
      m_sWindowPort(platform::windowPort()), m_psWindowCheck(new MousePointWindowCheck(m_sWindowPort))
{
    for (int i = 0; i < kContacts; ++i) {
        m_nLastAction[i] = paUP;
        m_nContactState[i] = tcsIDLE;
    }
    const QRect primary = platform::displaySource().primaryScreen();
    m_nScreenWidth = primary.width();
    m_nScreenHeight = primary.height();
    m_bTouchReady = m_sTouchPort.isAvailable() && m_sTouchPort.initialize(kContacts);
    if (m_bTouchReady) {
        for (int i = 0; i < kContacts; ++i)
            m_sContact[i] = {i, 0, 0, 0};
    } else {
        // Without touch injection the contacts still reach the desktop as a mouse.
        bool mouse = m_sMousePort.open();
        qDebug() << "InputInjector::InputInjector() - no touch injection, mouse emulation"
                 << (mouse ? "ready" : "failed");
    }
    SkyloUtils::getWindowRect(m_prcDisplay);
}

InputInjector::~InputInjector() = default;

void InputInjector::setDisplayRects(int deviceCount, int monitor)
{
    if (deviceCount == 1) {
        m_prcDisplay[0] = SkyloUtils::getMonitorRect(monitor);
        // With one module the second rectangle is empty, so toScreen puts any x from kModuleWidth
        // up at pixel 0, 0.
        m_prcDisplay[1] = QRect(0, 0, 0, 0);
    } else {
        SkyloUtils::getWindowRect(m_prcDisplay);
    }
    // The displays may have changed: the touch device follows the desktop.
    if (m_bTouchReady && !m_sTouchPort.initialize(kContacts))
        qDebug() << "InputInjector::setDisplayRects() - touch injection could not follow the displays";
}

void InputInjector::setScreenSize(int width, int height)
{
    m_nScreenWidth = width;
    m_nScreenHeight = height;
}

void InputInjector::setMode(int mode, double t, bool plainHistory)
{
    m_nMode = mode;
    m_dSmoothT = t;
    m_bPlainHistory = plainHistory;
}

int InputInjector::touchState(int contact) const
{
    return contact >= 0 && contact < kContacts ? m_nContactState[contact] : tcsIDLE;
}

QPoint InputInjector::toScreen(int x, int y) const
{
    using touch::kModuleHeight;
    using touch::kModuleWidth;
    const bool second = x >= kModuleWidth;
    const QRect &r = m_prcDisplay[second ? 1 : 0];
    const int mx = second ? x - kModuleWidth : x;
    // Adding left() after the cast rounds alike on displays with negative coordinates: halfway
    // across a 1920 wide display at left -1920 gives int(960.5) - 1920 = -960.
    int sx = int(r.width() * mx / double(kModuleWidth) + 0.5) + r.left();
    int sy = int(r.height() * y / double(kModuleHeight) + 0.5) + r.top();
    // The last module unit rounds up to one past the display; keep it on the last pixel.
    if (r.width() > 0)
        sx = qBound(r.left(), sx, r.right());
    // An empty QRect has bottom() below top(), which is no valid range for qBound, so it is
    // skipped.
    if (r.height() > 0)
        sy = qBound(r.top(), sy, r.bottom());
    return QPoint(sx, sy);
}
