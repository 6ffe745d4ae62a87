#pragma once
// The host's settings file: the device's registry values, one "Name = value" line each.
//
//   # comment
//   ReadFromRegistry = 1
//   MyReportDescriptor = 05 0D 09 04 A1 01 ... C0
//
// ReadFromRegistry is a DWORD (decimal or 0x hex); MyReportDescriptor is hex bytes separated by
// spaces or commas. The file is outside input: anything else is refused with its line number.

#include <cstdint>
#include <string>
#include <vector>

namespace uhidhost {

struct HostSettings
{
    bool hasReadFromRegistry = false;
    uint32_t readFromRegistry = 0;
    bool hasReportDescriptor = false;
    std::vector<uint8_t> reportDescriptor;
};

// Largest settings file read.
constexpr size_t kMaxSettingsFileSize = 1 << 20;

bool parseHostSettings(const std::string &text, HostSettings *out, std::string *error);
// Refuses, in words, a path that is not a readable regular file as well as what it holds.
bool loadHostSettings(const std::string &path, HostSettings *out, std::string *error);

} // namespace uhidhost
