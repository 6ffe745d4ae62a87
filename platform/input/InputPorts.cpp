#include "platform/input/InputPorts.h"

#include "platform/input/NoPartnerWindowPort.h"
#include "platform/input/UinputMousePort.h"
#include "platform/input/UinputTouchPort.h"

namespace platform {
namespace {

// The real ports are made on first use, so a test that installs its own never opens uinput.
TouchPort *uinputTouchPort()
{
    static UinputTouchPort port;
    return &port;
}

MousePort *uinputMousePort()
{
    static UinputMousePort port;
    return &port;
}

WindowPort *noPartnerWindowPort()
{
    static NoPartnerWindowPort port;
    return &port;
}

} // namespace

Service<TouchPort> touchPort{&uinputTouchPort};
Service<MousePort> mousePort{&uinputMousePort};
Service<WindowPort> windowPort{&noPartnerWindowPort};

bool touchInjectionAvailable()
{
    return touchPort().isAvailable();
}

} // namespace platform
