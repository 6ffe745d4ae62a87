#pragma once

#include "platform/input/MousePort.h"
#include "platform/input/TouchPort.h"
#include "platform/input/WindowPort.h"

// The ports in force: the uinput touch and mouse devices and a window port without partner
// windows, unless a test installed its own. Installing is safe from any thread; the caller
// keeps ownership and uninstalls (nullptr) before the port dies.
namespace platform {

TouchPort &touchPort();
void setTouchPort(TouchPort *port);
MousePort &mousePort();
void setMousePort(MousePort *port);
WindowPort &windowPort();
void setWindowPort(WindowPort *port);

// Which output path the system supports: true for touch injection, false for mouse
// emulation with pen messages.
bool touchInjectionAvailable();

} // namespace platform
