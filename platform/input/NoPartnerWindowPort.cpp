/*
 * Each call ignores its window and position arguments and returns false or 0 at once; cursorPos()
 * also resets its output to (0, 0), so callers never read stale coordinates.
 */
#include "platform/input/NoPartnerWindowPort.h"

namespace platform {

bool NoPartnerWindowPort::postMessage(WindowHandle, quint32, quintptr, qintptr)
{
    return false;
}

bool NoPartnerWindowPort::isVisible(WindowHandle)
{
    return false;
}

bool NoPartnerWindowPort::isMinimized(WindowHandle)
{
    return false;
}

bool NoPartnerWindowPort::cursorPos(QPoint &pos)
{
    pos = QPoint();
    return false;
}

WindowHandle NoPartnerWindowPort::windowAt(const QPoint &)
{
    return 0;
}

quintptr NoPartnerWindowPort::property(WindowHandle, const char *)
{
    return 0;
}

} // namespace platform
