#include "driver/host/HostSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace uhidhost {

namespace {
// Stripping the carriage return lets files with CRLF line ends parse, since getline removes just
// the newline.
std::string trim(const std::string &s)
{
    const char *space = " \t\r";
    const size_t b = s.find_first_not_of(space);
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(space) - b + 1);
}

// Leading zeros do not mean octal: "010" is ten. A bare "0x" is too short to count as hex and then
// fails the decimal digit check.
bool parseDword(const std::string &value, uint32_t *out)
{
    if (value.empty() || value[0] == '-' || value[0] == '+')
        return false;
    const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    const std::string digits = hex ? value.substr(2) : value;
    if (digits.empty() ||
        digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        return false;
    errno = 0;
    const unsigned long long v = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    // The wider conversion makes values past 32 bits visible: 4294967295 is accepted, 4294967296
    // is refused.
    if (errno == ERANGE || v > 0xFFFFFFFFull)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool parseBytes(const std::string &value, std::vector<uint8_t> *out)
{
    out->clear();
    std::string token;
    std::istringstream in(value);
    while (in >> token) {
        // Commas may separate or follow bytes.
        std::stringstream parts(token);
        std::string part;
        while (std::getline(parts, part, ',')) {
            if (part.empty())
                continue;
            if (part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X'))
                part = part.substr(2);
            if (part.empty() || part.size() > 2 ||
                part.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return false;
            out->push_back(static_cast<uint8_t>(std::strtoul(part.c_str(), nullptr, 16)));
        }
    }
    return true;
}

// A name from outside input, shown so that control bytes reach no terminal.
std::string printable(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    return out;
}

bool readRegularFile(int fd, std::string *text, std::string *why)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        *why = std::string("cannot read the settings file: ") + std::strerror(errno);
        return false;
    }
    // A directory opens and reads as empty: taken for a file, it would silently mean no settings.
    if (S_ISDIR(info.st_mode)) {
        *why = "is a directory, not a settings file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *why = "is not a regular file";
        return false;
    }
    text->assign(kMaxSettingsFileSize + 1, '\0');
    size_t length = 0;
    while (length < text->size()) {
        const ssize_t n = ::read(fd, &(*text)[length], text->size() - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = std::string("cannot read the settings file: ") + std::strerror(errno);
            return false;
        }
        if (n == 0)
            break;
        length += static_cast<size_t>(n);
    }
    text->resize(length);
    if (length > kMaxSettingsFileSize) {
        *why = "larger than " + std::to_string(kMaxSettingsFileSize) + " bytes";
        return false;
    }
    return true;
}
} // namespace

bool parseHostSettings(const std::string &text, HostSettings *out, std::string *error)
{
    HostSettings s;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string &why) {
        *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail("expected Name = value");
        const std::string name = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (name == "ReadFromRegistry") {
            if (s.hasReadFromRegistry)
                return fail("ReadFromRegistry given twice");
            if (!parseDword(value, &s.readFromRegistry))
                return fail("ReadFromRegistry is not a 32-bit number");
            s.hasReadFromRegistry = true;
        } else if (name == "MyReportDescriptor") {
            if (s.hasReportDescriptor)
                return fail("MyReportDescriptor given twice");
            if (!parseBytes(value, &s.reportDescriptor))
                return fail("MyReportDescriptor is not a list of hex bytes");
            s.hasReportDescriptor = true;
        } else {
            return fail("unknown value \"" + printable(name) + "\"");
        }
    }
    *out = s;
    return true;
}

bool loadHostSettings(const std::string &path, HostSettings *out, std::string *error)
{
    // Not blocking, so that a FIFO given by mistake is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": cannot open the settings file: " + std::strerror(errno);
        return false;
    }
    std::string text, why;
    const bool read = readRegularFile(fd, &text, &why);
    ::close(fd);
    if (!read || !parseHostSettings(text, out, &why)) {
        *error = path + ": " + why;
        return false;
    }
    return true;
}

} // namespace uhidhost
