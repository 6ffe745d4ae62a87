#pragma once

#include <QtGlobal>

// The system's synthetic mouse input: absolute events whose coordinates are normalised to
// 0..65535 across the screen.
namespace platform {

// Mouse event flags; the values are those of the system's input API.
enum MouseFlag : quint32
{
    kMouseMove = 0x0001,
    kMouseLeftDown = 0x0002,
    kMouseLeftUp = 0x0004,
    kMouseRightDown = 0x0008,
    kMouseRightUp = 0x0010,
    kMouseAbsolute = 0x8000,
};

struct MouseEvent
{
    int dx; // 0..65535 with kMouseAbsolute
    int dy;
    quint32 mouseData;
    quint32 flags; // MouseFlag bits
    quint32 time;
    quintptr extraInfo;
};

class MousePort
{
public:
    virtual ~MousePort() = default;
    // Makes the port ready before the first event; false when the system refuses.
    virtual bool open() = 0;
    // Sends count events in order; called on a receive thread under the touch lock.
    virtual bool send(const MouseEvent *events, int count) = 0;
};

} // namespace platform
