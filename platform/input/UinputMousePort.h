#pragma once

#include "platform/input/MousePort.h"
#include "platform/input/UinputDevice.h"

namespace platform {

// Mouse emulation as a uinput absolute pointer with left and right buttons; its axes run
// 0..65535 like the normalised coordinates it is given.
class UinputMousePort : public MousePort
{
public:
    static constexpr int kAxisMax = 65535;
    static constexpr const char *kDeviceName = "Plenvar Driver Pointer";

    explicit UinputMousePort(const char *node = UinputDevice::kDefaultNode);

    bool open() override;
    bool send(const MouseEvent *events, int count) override;

private:
    const char *m_pNode;
    UinputDevice m_sDevice;
    UinputEventBuffer m_sEvents;
};

} // namespace platform
