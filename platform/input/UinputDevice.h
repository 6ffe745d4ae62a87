#pragma once

#include "platform/input/UinputEventBuffer.h"

namespace platform {

// One virtual input device made through the uinput node: capabilities are declared between
// open() and create(); write() hands a batch of events to the kernel in one call.
class UinputDevice
{
public:
    static constexpr const char *kDefaultNode = "/dev/uinput";

    UinputDevice() = default;
    ~UinputDevice();
    UinputDevice(const UinputDevice &) = delete;
    UinputDevice &operator=(const UinputDevice &) = delete;

    // Whether the node can be opened for writing at all.
    static bool nodeWritable(const char *node);

    bool open(const char *node);
    bool enableKey(int code);
    bool enableProperty(int property);
    bool enableAbs(int code, int minimum, int maximum);
    bool create(const char *name);
    bool isCreated() const { return m_bCreated; }
    bool write(const UinputEventBuffer &events);
    void close();

private:
    bool enableType(int type);

    int m_nFd = -1;
    bool m_bCreated = false;
    bool m_bKeyType = false;
    bool m_bAbsType = false;
};

} // namespace platform
