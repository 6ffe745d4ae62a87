#pragma once

#include <QString>

#include <array>

// What the program knows of one connected camera module. Not stored in a file.
struct DeviceRecord
{
    bool connected = false;
    QString firmwareVersion;          // "%d.%02d" from the module's version report
    std::array<char, 16> serial = {}; // at most 16 bytes, not necessarily zero-terminated
};
