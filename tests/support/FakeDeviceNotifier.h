#pragma once

#include "platform/notify/DeviceNotifier.h"

// A notifier whose events a test fires by hand; install it with deviceNotifier.install.
namespace platform {

class FakeDeviceNotifier : public DeviceNotifier
{
    Q_OBJECT
public:
    using DeviceNotifier::DeviceNotifier;

    // Posts the event to every registered recipient, as a plugged or pulled device would.
    void fire(DeviceChange eChange, const QString &sInterfaceName) { deliver(eChange, sInterfaceName); }
    // While set, registration fails as it does where no monitor can be had.
    void setRegistrationFails(bool bFails) { m_bRegistrationFails = bFails; }
    bool isMonitoring() const { return m_bMonitoring; }

protected:
    bool startMonitoring() override
    {
        m_bMonitoring = !m_bRegistrationFails;
        return m_bMonitoring;
    }
    void stopMonitoring() override { m_bMonitoring = false; }

private:
    bool m_bRegistrationFails = false;
    bool m_bMonitoring = false;
};

} // namespace platform
