#pragma once

#include <QString>

// True for an interface path of the camera module's two HID interfaces (vendor 16D0,
// product 0F8C, interface 02 or 03), whatever the letter case.
bool isCameraInterfaceName(const QString &sInterfaceName);
