#pragma once

#include "platform/Service.h"
#include "platform/input/MousePort.h"
#include "platform/input/TouchPort.h"
#include "platform/input/WindowPort.h"

// The ports in force: the uinput touch and mouse devices and a window port without partner
// windows, unless a test installed its own (see Service.h). The input injector and the touch
// pipeline bind the ports in force when they are made.
namespace platform {

extern Service<TouchPort> touchPort;
extern Service<MousePort> mousePort;
extern Service<WindowPort> windowPort;

// Which output path the system supports: true for touch injection, false for mouse
// emulation with pen messages.
bool touchInjectionAvailable();

} // namespace platform
