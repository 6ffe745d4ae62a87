/*
 * Builds USB devices inside a umockdev testbed. A device is described by a text record with its
 * sysfs path, its properties and its binary descriptors in hex; adding the record makes it
 * visible, and uevents announce that it comes or goes. The sysfs path returned on adding is the
 * handle for pulling it later.
 */
#include "UsbTestbed.h"

#include <umockdev.h>

#include <initializer_list>

namespace {

// Device and configuration descriptors, field by field; interfaces without endpoints are
// enough for enumeration.
QByteArray descriptors(const UsbTestbed::Device &d)
{
    QByteArray s;
    // Keeps the low byte of each value, so a 16-bit number is passed as v and v >> 8 and ends up
    // little endian: 0x16d0 gives d0 16.
    const auto put = [&s](std::initializer_list<int> sBytes) {
        for (int v : sBytes)
            s.append(static_cast<char>(v & 0xff));
    };
    const int nInterfaces = d.sInterfaceClasses.size();
    // Nine bytes for the configuration and nine per interface: four interfaces give 45. A reader
    // uses this length to know how much to fetch.
    const int nTotal = 9 + 9 * nInterfaces;
    put({18, 1, 0x00, 0x02, 0, 0, 0, 64, d.nVendorId, d.nVendorId >> 8, d.nProductId, d.nProductId >> 8, 0x00,
         0x01, 1, 2, 3, 1});
    put({9, 2, nTotal, nTotal >> 8, nInterfaces, 1, 0, 0x80, 50});
    for (int i = 0; i < nInterfaces; ++i)
        put({9, 4, i, 0, 0, d.sInterfaceClasses[i], 0, 0, 0});
    return s.toHex();
}

} // namespace

UsbTestbed::UsbTestbed() : m_pTestbed(umockdev_testbed_new())
{
}

UsbTestbed::~UsbTestbed()
{
    g_object_unref(m_pTestbed);
}

bool UsbTestbed::available()
{
    // umockdev_in_mock_environment() answers false here even under the wrapper.
    return qEnvironmentVariable("LD_PRELOAD").contains("umockdev-preload");
}

QString UsbTestbed::add(const Device &d)
{
    // Device nodes use three digits (001/004), while the busnum and devnum attributes below take
    // the plain numbers.
    const QString sBus = QString::number(d.nBus).rightJustified(3, '0');
    const QString sAddress = QString::number(d.nAddress).rightJustified(3, '0');
    // Bus and address alone make the path, such as usb1/1-4, so a pair may be used only once at a
    // time in a testbed.
    const QString sPath = QString("/devices/pci0000:00/0000:00:14.0/usb%1/%1-%2").arg(d.nBus).arg(d.nAddress);
    // The first arg() fills %1 to %3 in one pass; each later one fills the lowest number left, so
    // their order has to match %4, %5 and %6.
    const QString sRecord = QString("P: %1\n"
                                    "N: bus/usb/%2/%3\n"
                                    "E: SUBSYSTEM=usb\n"
                                    "E: DEVTYPE=usb_device\n"
                                    "E: DEVNAME=/dev/bus/usb/%2/%3\n"
                                    "E: BUSNUM=%2\n"
                                    "E: DEVNUM=%3\n"
                                    "A: busnum=%4\n"
                                    "A: devnum=%5\n"
                                    "A: bConfigurationValue=1\n"
                                    "A: speed=480\n"
                                    "H: descriptors=%6\n")
                                .arg(sPath, sBus, sAddress)
                                .arg(d.nBus)
                                .arg(d.nAddress)
                                .arg(QString::fromLatin1(descriptors(d)));
    // GLib requires the error pointer to be null before the call.
    GError *pError = nullptr;
    if (!umockdev_testbed_add_from_string(m_pTestbed, sRecord.toUtf8().constData(), &pError)) {
        qWarning("UsbTestbed::add(): %s", pError ? pError->message : "?");
        g_clear_error(&pError);
        return {};
    }
    return "/sys" + sPath;
}

QString UsbTestbed::plug(const Device &d)
{
    const QString sSysfsPath = add(d);
    umockdev_testbed_uevent(m_pTestbed, sSysfsPath.toUtf8().constData(), "add");
    return sSysfsPath;
}

void UsbTestbed::pull(const QString &sSysfsPath)
{
    // Announced while the device still exists in the testbed, and only then removed.
    umockdev_testbed_uevent(m_pTestbed, sSysfsPath.toUtf8().constData(), "remove");
    umockdev_testbed_remove_device(m_pTestbed, sSysfsPath.toUtf8().constData());
}
