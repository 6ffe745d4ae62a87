#include "control/MousePointWindowCheck.h"

#include "platform/input/InputPorts.h"

MousePointWindowCheck::MousePointWindowCheck(QObject *parent) : QObject(parent)
{
}

MousePointWindowCheck::~MousePointWindowCheck() = default;

void MousePointWindowCheck::checkWindowUnderCursor()
{
    platform::WindowPort &windows = platform::windowPort();
    QPoint cursor;
    if (!windows.cursorPos(cursor))
        return;
    platform::WindowHandle window = windows.windowAt(cursor);
    if (!window || window == m_hLastWnd)
        return;
    quintptr value = windows.property(window, kPenServiceProperty);
    m_bPressHoldOff = value != 0 && (value & 1) != 0;
    m_hLastWnd = window;
}
