#pragma once

#include "platform/usb/UsbBackend.h"

namespace platform {

// The backend the program runs on: libusb-1.0 with its default context.
UsbBackend &libUsbBackend();

} // namespace platform
