#pragma once

#include "platform/input/WindowPort.h"

#include <QObject>

// Tells whether the window under the cursor has switched press-and-hold off, so that a long
// press there gives no right click. The answer is kept until the cursor is over another window.
class MousePointWindowCheck : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kPenServiceProperty = "MicrosoftTabletPenServiceProperty";

    explicit MousePointWindowCheck(platform::WindowPort &windows, QObject *parent = nullptr);
    ~MousePointWindowCheck() override;

    void checkWindowUnderCursor();
    bool isPenServiceWindow() const { return m_bPressHoldOff; }

private:
    platform::WindowPort &m_sWindows;
    bool m_bPressHoldOff = false;
    platform::WindowHandle m_hLastWnd = 0;
};
