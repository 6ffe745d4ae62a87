#pragma once

#include <QtGlobal>

// The system's touch injection: a device that takes whole frames of touch contacts, each
// contact a pointer id with pointer flags and a pixel location on the virtual desktop.
namespace platform {

// Pointer flags of a contact record; the values are those of the system's pointer API.
enum PointerFlag : quint32
{
    kPointerInRange = 0x00002,
    kPointerInContact = 0x00004,
    kPointerDown = 0x10000,
    kPointerUpdate = 0x20000,
    kPointerUp = 0x40000,
};

struct TouchContactRecord
{
    int id;        // pointer id, 0 to 9
    quint32 flags; // PointerFlag bits
    int x;         // pixel location, virtual-desktop pixels
    int y;
};

class TouchPort
{
public:
    virtual ~TouchPort() = default;
    // Whether the system offers touch injection at all.
    virtual bool isAvailable() = 0;
    // Prepares injection for contacts 0 to maxContacts - 1; called again when the displays
    // may have changed (while nothing is injected), so that positions keep their pixels.
    virtual bool initialize(int maxContacts) = 0;
    // Injects one frame of count records; called on a receive thread under the touch lock.
    virtual bool inject(const TouchContactRecord *records, int count) = 0;
};

} // namespace platform
