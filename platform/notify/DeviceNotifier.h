#pragma once

#include "platform/Service.h"

#include <QEvent>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>

// Arrival and removal of HID device interfaces, delivered to a registered window as
// DeviceChangeEvent on the window's (the GUI) thread. The event carries the change code and
// the interface name as a Windows HID interface path, so a window filters it the same way
// whatever produced it.
namespace platform {

// Values are the WM_DEVICECHANGE codes they stand for.
enum class DeviceChange : uint16_t
{
    Arrival = 0x8000,        // DBT_DEVICEARRIVAL
    RemoveComplete = 0x8004, // DBT_DEVICEREMOVECOMPLETE
};

// Null (0) means "not registered".
using DeviceNotifyHandle = quintptr;

class DeviceChangeEvent : public QEvent
{
public:
    DeviceChangeEvent(DeviceChange eChange, const QString &sInterfaceName);

    static QEvent::Type eventType();

    DeviceChange change() const { return m_eChange; }
    // e.g. \\?\HID#VID_16D0&PID_0F8C&MI_02#001&002&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}
    QString interfaceName() const { return m_sInterfaceName; }

private:
    DeviceChange m_eChange;
    QString m_sInterfaceName;
};

// The interface path Windows gives a HID interface: MI_xx only for a composite device (one
// with several interfaces); bus and address make the instance part unique per device.
QString hidInterfaceName(uint16_t nVendorId, uint16_t nProductId, int nInterface, bool bComposite,
                         uint8_t nBus, uint8_t nAddress);

class DeviceNotifier : public QObject
{
    Q_OBJECT
public:
    explicit DeviceNotifier(QObject *parent = nullptr);
    ~DeviceNotifier() override;

    // Starts delivering events to pRecipient until it is unregistered or destroyed. Returns 0
    // when notifications cannot be had (the recipient then gets none). GUI thread.
    DeviceNotifyHandle registerDeviceNotification(QObject *pRecipient);
    // False for a handle that is not registered. GUI thread.
    bool unregisterDeviceNotification(DeviceNotifyHandle hNotify);

protected:
    // Called for the first registration and after the last one is gone.
    virtual bool startMonitoring() = 0;
    virtual void stopMonitoring() = 0;
    // Posts the event to every registered recipient; safe from any thread.
    void deliver(DeviceChange eChange, const QString &sInterfaceName);

private:
    struct Registration
    {
        DeviceNotifyHandle hNotify;
        QObject *pRecipient;
    };
    void dropRecipient(QObject *pRecipient);

    mutable QMutex m_sMutex;
    QVector<Registration> m_sRegistrations;
    DeviceNotifyHandle m_hNext = 1;
};

// The notifier in force: the libusb one for the camera module (a child of the application,
// made at first use) unless another was installed.
// Install on the GUI thread (see Service.h).
extern Service<DeviceNotifier> deviceNotifier;

} // namespace platform
