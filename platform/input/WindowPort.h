#pragma once

#include <QPoint>
#include <QtGlobal>

// Other applications' windows: the partner annotation window that receives pen messages,
// and the window under the cursor.
namespace platform {

using WindowHandle = quintptr; // 0: no window

class WindowPort
{
public:
    virtual ~WindowPort() = default;
    virtual bool postMessage(WindowHandle window, quint32 message, quintptr wParam, qintptr lParam) = 0;
    virtual bool isVisible(WindowHandle window) = 0;
    virtual bool isMinimized(WindowHandle window) = 0;
    // The cursor position in virtual-desktop pixels; false when unknown.
    virtual bool cursorPos(QPoint &pos) = 0;
    virtual WindowHandle windowAt(const QPoint &pos) = 0;
    // The value of a window property (an ASCII name), 0 when the window has none.
    virtual quintptr property(WindowHandle window, const char *name) = 0;
};

} // namespace platform
