#pragma once

#include "CamSimModule.h"

#include <QString>

#include <memory>

namespace camsim {

// Hosts simulated modules behind the real libusb: each becomes a USB device of a umockdev
// testbed whose usbdevfs requests (claims, URBs, control transfers) are answered by the
// module. The process must run under umockdev-wrapper; available() says whether it does.
// Create it before the device link, and add every module before the link enumerates.
class CamSimUmockdev
{
public:
    CamSimUmockdev();
    ~CamSimUmockdev();

    static bool available();

    // Adds a module as device 001/(position + 2); the module is not owned.
    void addModule(CamSimModule *module);
    int requestCount(unsigned long request) const; // usbdevfs requests seen, by code

    struct Impl; // the request handler, reached from umockdev's thread

private:
    std::unique_ptr<Impl> d;
};

} // namespace camsim
