#pragma once

#include "platform/input/WindowPort.h"

namespace platform {

// This desktop has no partner annotation windows: none is found, nothing is posted, and the
// window under the cursor never switches press-and-hold off.
class NoPartnerWindowPort : public WindowPort
{
public:
    bool postMessage(WindowHandle window, quint32 message, quintptr wParam, qintptr lParam) override;
    bool isVisible(WindowHandle window) override;
    bool isMinimized(WindowHandle window) override;
    bool cursorPos(QPoint &pos) override;
    WindowHandle windowAt(const QPoint &pos) override;
    quintptr property(WindowHandle window, const char *name) override;
};

} // namespace platform
