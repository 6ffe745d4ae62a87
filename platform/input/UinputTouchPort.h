#pragma once

#include "platform/input/TouchPort.h"
#include "platform/input/UinputDevice.h"

#include <QRect>

namespace platform {

// Touch injection as a uinput multitouch screen (protocol B) spanning the whole desktop:
// one slot per contact id, a fresh tracking id for every press, BTN_TOUCH while any contact
// is down, and one SYN_REPORT per injected frame.
class UinputTouchPort : public TouchPort
{
public:
    static constexpr int kMaxSlots = 10;
    static constexpr const char *kDeviceName = "Plenvar Driver Touch";

    explicit UinputTouchPort(const char *node = UinputDevice::kDefaultNode);

    bool isAvailable() override;
    bool initialize(int maxContacts) override;
    bool inject(const TouchContactRecord *records, int count) override;

    // The desktop that the device's axes span, fixed when it is created.
    QRect desktop() const { return m_rcDesktop; }

private:
    const char *m_pNode;
    UinputDevice m_sDevice;
    QRect m_rcDesktop;
    int m_nSlots = 0;
    bool m_bSlotDown[kMaxSlots] = {};
    int m_nNextTrackingId = 0;
    bool m_bTouching = false;
    UinputEventBuffer m_sEvents;
};

} // namespace platform
