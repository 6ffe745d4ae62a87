#include "platform/input/InputPorts.h"

#include "platform/input/NoPartnerWindowPort.h"
#include "platform/input/UinputMousePort.h"
#include "platform/input/UinputTouchPort.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<TouchPort *> g_touchPort{nullptr};
std::atomic<MousePort *> g_mousePort{nullptr};
std::atomic<WindowPort *> g_windowPort{nullptr};

// The real ports are made on first use, so a test that installs its own never opens uinput.
TouchPort &defaultTouchPort()
{
    static UinputTouchPort port;
    return port;
}

MousePort &defaultMousePort()
{
    static UinputMousePort port;
    return port;
}

WindowPort &defaultWindowPort()
{
    static NoPartnerWindowPort port;
    return port;
}

} // namespace

TouchPort &touchPort()
{
    TouchPort *p = g_touchPort.load(std::memory_order_acquire);
    return p ? *p : defaultTouchPort();
}

void setTouchPort(TouchPort *port)
{
    g_touchPort.store(port, std::memory_order_release);
}

MousePort &mousePort()
{
    MousePort *p = g_mousePort.load(std::memory_order_acquire);
    return p ? *p : defaultMousePort();
}

void setMousePort(MousePort *port)
{
    g_mousePort.store(port, std::memory_order_release);
}

WindowPort &windowPort()
{
    WindowPort *p = g_windowPort.load(std::memory_order_acquire);
    return p ? *p : defaultWindowPort();
}

void setWindowPort(WindowPort *port)
{
    g_windowPort.store(port, std::memory_order_release);
}

bool touchInjectionAvailable()
{
    return touchPort().isAvailable();
}

} // namespace platform
