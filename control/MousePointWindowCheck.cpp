/*
 * Reads a window property to learn whether press-and-hold is off, and caches the answer for that
 * window handle.
 */
#include "control/MousePointWindowCheck.h"

MousePointWindowCheck::MousePointWindowCheck(platform::WindowPort &windows, QObject *parent)
    : QObject(parent), m_sWindows(windows)
{
}

MousePointWindowCheck::~MousePointWindowCheck() = default;

void MousePointWindowCheck::checkWindowUnderCursor()
{
    QPoint cursor;
    // A failed cursor or window lookup leaves the last answer standing.
    if (!m_sWindows.cursorPos(cursor))
        return;
    platform::WindowHandle window = m_sWindows.windowAt(cursor);
    if (!window || window == m_hLastWnd)
        return;
    quintptr value = m_sWindows.property(window, kPenServiceProperty);
    m_bPressHoldOff = value != 0 && (value & 1) != 0;
    m_hLastWnd = window;
}
