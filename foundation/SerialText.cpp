#include "foundation/SerialText.h"

#include <algorithm>
#include <cstring>

namespace SerialText {

QByteArray text(const Serial &serial)
{
    const char *end = std::find(serial.begin(), serial.end(), '\0');
    return QByteArray(serial.data(), static_cast<int>(end - serial.begin()));
}

Serial fromBytes(const char *data, int length)
{
    Serial serial = {};
    if (data && length > 0) {
        // Copy stops at a zero byte like a C string copy of at most 16 bytes.
        const int n = std::min<int>(length, static_cast<int>(serial.size()));
        for (int i = 0; i < n && data[i] != '\0'; ++i)
            serial[i] = data[i];
    }
    return serial;
}

bool equal(const Serial &a, const Serial &b)
{
    return text(a) == text(b);
}

} // namespace SerialText
