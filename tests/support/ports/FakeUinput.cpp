// glib's headers use the word "signals", which Qt defines as a macro: they go first.
#include <umockdev.h>

#include "FakeUinput.h"

#include <QtEndian>

#include <linux/uinput.h>

#include <cerrno>

namespace testsupport {
namespace {

// The value of an ioctl whose argument is a plain integer.
long argValue(UMockdevIoctlData *arg)
{
    // The number is the argument itself, not something it points to, and is read as 64 bits. A
    // missing or shorter argument gives -1.
    if (!arg || arg->data_len < 8)
        return -1;
    return long(qFromLittleEndian<qint64>(arg->data));
}

// The bytes that a pointer argument points to, or an empty array.
QByteArray argBytes(UMockdevIoctlData *arg, size_t length)
{
    GError *error = nullptr;
    UMockdevIoctlData *data = umockdev_ioctl_data_resolve(arg, 0, length, &error);
    if (!data) {
        g_clear_error(&error);
        return QByteArray();
    }
    // Copies the bytes, so the result does not depend on the resolved block. Callers check the
    // size before they read fields, which also covers the empty array of a failed resolve.
    return QByteArray(reinterpret_cast<const char *>(data->data), data->data_len);
}

} // namespace

// Attaches the handlers to /dev/uinput and adds the device to the testbed. m_bReady is true only
// if both steps succeed; the second is not tried after a failed first, so the error is set at most
// once.
FakeUinput::FakeUinput()
{
    m_pTestbed = umockdev_testbed_new();
    m_pHandler = umockdev_ioctl_base_new();
    g_signal_connect(m_pHandler, "handle-ioctl", G_CALLBACK(onIoctl), this);
    g_signal_connect(m_pHandler, "handle-write", G_CALLBACK(onWrite), this);
    g_signal_connect(m_pHandler, "client-vanished", G_CALLBACK(onVanished), this);
    GError *error = nullptr;
    m_bReady = umockdev_testbed_attach_ioctl(m_pTestbed, "/dev/uinput", m_pHandler, &error) &&
               umockdev_testbed_add_from_string(m_pTestbed,
                                                "P: /devices/virtual/misc/uinput\n"
                                                "N: uinput\n"
                                                "E: DEVNAME=/dev/uinput\n"
                                                "E: SUBSYSTEM=misc\n"
                                                "E: MAJOR=10\n"
                                                "E: MINOR=223\n",
                                                &error);
    g_clear_error(&error);
}

FakeUinput::~FakeUinput()
{
    if (m_pTestbed) {
        GError *error = nullptr;
        umockdev_testbed_detach_ioctl(m_pTestbed, "/dev/uinput", &error);
        g_clear_error(&error);
    }
    g_object_unref(m_pHandler);
    g_object_unref(m_pTestbed);
}

void FakeUinput::setCreateFails(bool fails)
{
    QMutexLocker lock(&m_mutex);
    m_bCreateFails = fails;
}

// Returns a copy made under the lock, so a test can inspect it while further requests come in.
std::vector<UinputDeviceLog> FakeUinput::devices() const
{
    QMutexLocker lock(&m_mutex);
    return m_devices;
}

// Finds the log of a client, or starts one if the client is new or has destroyed its device. A
// client that creates, destroys and sets up again thus gets two entries, and the first stays
// readable. Hold the mutex, and do not keep the reference across another call: a new entry can
// move the vector.
UinputDeviceLog &FakeUinput::deviceOf(UMockdevIoctlClient *client)
{
    auto it = m_clientIndex.find(client);
    if (it == m_clientIndex.end() || m_devices[size_t(*it)].destroyed) {
        m_devices.emplace_back();
        it = m_clientIndex.insert(client, int(m_devices.size()) - 1);
    }
    return m_devices[size_t(*it)];
}

int FakeUinput::onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self)
{
    FakeUinput *fake = static_cast<FakeUinput *>(self);
    QMutexLocker lock(&fake->m_mutex);
    // The lookup comes before the request is known, so even an unsupported first request starts a
    // log.
    UinputDeviceLog &device = fake->deviceOf(client);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    long result = 0;
    int error = 0;
    switch (request) {
    case UI_SET_EVBIT:
        device.eventTypes.insert(int(argValue(arg)));
        break;
    case UI_SET_KEYBIT:
        device.keys.insert(int(argValue(arg)));
        break;
    case UI_SET_PROPBIT:
        device.properties.insert(int(argValue(arg)));
        break;
    case UI_SET_ABSBIT:
        // The axis stands at 0 to 0 until UI_ABS_SETUP gives its range. Setting the bit again
        // afterwards puts it back to 0 to 0.
        device.absRange.insert(int(argValue(arg)), qMakePair(0, 0));
        break;
    case UI_ABS_SETUP: {
        // struct uinput_abs_setup: code (16 bits), then absinfo: value, minimum, maximum...
        const QByteArray s = argBytes(arg, sizeof(uinput_abs_setup));
        // Two bytes of padding follow the code, so absinfo starts at 4, with value at 4, minimum
        // at 8 and maximum at 12. Reading up to the maximum takes 16 bytes.
        if (s.size() >= 16) {
            const uchar *b = reinterpret_cast<const uchar *>(s.constData());
            device.absRange[qFromLittleEndian<quint16>(b)] =
                qMakePair(qFromLittleEndian<qint32>(b + 8), qFromLittleEndian<qint32>(b + 12));
        }
        break;
    }
    case UI_DEV_SETUP: {
        // struct uinput_setup: input_id (bustype, vendor, product, version), name[80], ...
        const QByteArray s = argBytes(arg, sizeof(uinput_setup));
        // The ids fill 8 bytes and the name the next 80, hence 88. The name ends at its first zero
        // byte.
        if (s.size() >= 88) {
            device.bustype = qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(s.constData()));
            device.name = QByteArray(s.constData() + 8, 80).split('\0').first();
        }
        break;
    }
    case UI_DEV_CREATE:
        // The log stays open with created false, so another attempt by the same client continues
        // in it.
        if (fake->m_bCreateFails) {
            result = -1;
            error = ENOMEM;
        } else {
            device.created = true;
        }
        break;
    case UI_DEV_DESTROY:
        device.destroyed = true;
        break;
    default:
        result = -1;
        error = ENOTTY;
        break;
    }
    umockdev_ioctl_client_complete(client, result, error);
    return TRUE;
}

// Drops only the link from client to log; the log itself stays for the test. Without this, a later
// client at the same address would continue the old device's log.
void FakeUinput::onVanished(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self)
{
    FakeUinput *fake = static_cast<FakeUinput *>(self);
    QMutexLocker lock(&fake->m_mutex);
    fake->m_clientIndex.remove(client);
}

int FakeUinput::onWrite(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self)
{
    FakeUinput *fake = static_cast<FakeUinput *>(self);
    QMutexLocker lock(&fake->m_mutex);
    UinputDeviceLog &device = fake->deviceOf(client);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    std::vector<UinputEvent> events;
    // struct input_event on 64-bit: 16 bytes of time, type, code (16 bits each), value.
    for (int offset = 0; offset + 24 <= arg->data_len; offset += 24) {
        const uchar *e = arg->data + offset;
        events.push_back({qFromLittleEndian<quint16>(e + 16), qFromLittleEndian<quint16>(e + 18),
                          qFromLittleEndian<qint32>(e + 20)});
    }
    // Each write call becomes one entry, so a test can see which events were sent together.
    device.writes.push_back(events);
    umockdev_ioctl_client_complete(client, arg->data_len, 0);
    return TRUE;
}

} // namespace testsupport
