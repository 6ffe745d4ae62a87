#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

typedef struct _UMockdevTestbed UMockdevTestbed;

// Fake USB devices in a umockdev testbed: plugged and pulled with the uevents a kernel sends.
// Needs the process to run under umockdev-wrapper.
class UsbTestbed
{
public:
    struct Device
    {
        uint8_t nBus;
        uint8_t nAddress;
        uint16_t nVendorId;
        uint16_t nProductId;
        QVector<uint8_t> sInterfaceClasses; // one interface per entry, numbered from 0
    };

    UsbTestbed();
    ~UsbTestbed();
    UsbTestbed(const UsbTestbed &) = delete;
    UsbTestbed &operator=(const UsbTestbed &) = delete;

    static bool available();

    // Present before anyone looks (no uevent); returns the sysfs path.
    QString add(const Device &sDevice);
    // Plugged in later: added and announced.
    QString plug(const Device &sDevice);
    void pull(const QString &sSysfsPath);

private:
    UMockdevTestbed *m_pTestbed;
};
