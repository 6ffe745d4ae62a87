/*
 * Answers the usbdevfs ioctls that libusb issues on mock device nodes, with a simulated camera
 * module standing in for the hardware. Adding a module registers a node and a signal handler; each
 * ioctl then reaches the shared Impl, which takes its mutex, picks the device by node path and
 * dispatches on the request code. A submitted control or OUT URB finishes at once, while an IN URB
 * is parked until a later reap finds a packet for it. A discarded URB also goes through the
 * finished list, so the client collects every kind of completion by reaping.
 */
#include "CamSimUmockdev.h"

#include "device/CamPacket.h"

#include <umockdev.h>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <QByteArray>
#include <QMap>
#include <QVector>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>

namespace camsim {
namespace {

// Device and configuration descriptors: 16d0:0f8c, interfaces 0 to 3; interface 2 holds the
// interrupt IN 0x83, interface 3 the bulk OUT 0x03 and the interrupt IN 0x84.
const char *const kDescriptors = "120100020000004"
                                 "0d0168c0f000101020301" // device
                                 "0902420004010080"
                                 "32" // configuration
                                 "090400000003000000"
                                 "090401000003000000" // interfaces 0 and 1
                                 "090402000103000000"
                                 "07058303000201" // interface 2
                                 "090403000203000000"
                                 "07050302000200"
                                 "07058403000201"; // interface 3

QString descriptorHex()
{
    return QString::fromLatin1(kDescriptors);
}

// One submitted URB with its own reference to both umockdev data blocks. Copying the struct takes
// no further reference, so an Urb must sit in just one list at a time and be passed to release()
// once.
struct Urb
{
    UMockdevIoctlData *urb = nullptr;    // the client's struct usbdevfs_urb
    UMockdevIoctlData *buffer = nullptr; // its buffer
    unsigned long address = 0;           // client address, the DISCARDURB argument
    unsigned char endpoint = 0;
};

// A module and its URBs. An IN URB starts in pendingIn and moves to done when it is filled or
// discarded; the others go straight to done. The module belongs to the caller, the Device itself
// is deleted by the destructor.
struct Device
{
    CamSimModule *module = nullptr;
    QByteArray devnode;
    QVector<Urb> pendingIn;
    QVector<Urb> done;
};

// Records the outcome inside the client's URB: status is 0 or a negative errno, actual the number
// of bytes moved. This is separate from the ioctl's own return value, which stays 0 for a URB that
// was accepted and then failed.
void setUrbResult(Urb &u, int status, int actual)
{
    auto *s = reinterpret_cast<usbdevfs_urb *>(u.urb->data);
    s->status = status;
    s->actual_length = actual;
}

void release(Urb &u)
{
    if (u.buffer)
        umockdev_ioctl_data_unref(u.buffer);
    umockdev_ioctl_data_unref(u.urb);
}

} // namespace

struct CamSimUmockdev::Impl
{
    UMockdevTestbed *testbed = nullptr;
    mutable std::mutex mutex;
    QVector<Device *> devices;
    QVector<UMockdevIoctlBase *> handlers;
    // Counted before the device lookup, so requests on a node without a module are included.
    QMap<unsigned long, int> requests;

    // Compares the full node path and returns null when no module has it. Call it with the mutex
    // held, as handle() does.
    Device *deviceFor(const char *devnode)
    {
        for (Device *dev : devices) {
            if (dev->devnode == devnode)
                return dev;
        }
        return nullptr;
    }

    // Fills held IN URBs with what the module has queued.
    void fillPending(Device &dev)
    {
        // The index advances only when the endpoint has nothing queued, because removeAt() moves
        // the next URB into the current place. URBs of one endpoint are filled in the order of
        // submission, and an idle 0x83 does not hold up a packet for 0x84.
        for (int i = 0; i < dev.pendingIn.size();) {
            Urb &u = dev.pendingIn[i];
            QByteArray packet;
            int n = 0;
            // A wait of 0 ms keeps the ioctl handler from blocking while it holds the mutex.
            if (!dev.module->takeIn(u.endpoint, packet, n, 0)) {
                ++i;
                continue;
            }
            // A client buffer smaller than the transfer gets only its first part: 512 bytes into a
            // buffer of 64 give an actual length of 64. The remainder is not kept for the next
            // URB.
            n = qMin(n, u.buffer->data_len);
            std::memcpy(u.buffer->data, packet.constData(), static_cast<size_t>(n));
            setUrbResult(u, 0, n);
            dev.done.append(u);
            dev.pendingIn.removeAt(i);
        }
    }

    // Follows the pointer in the ioctl argument to size bytes of client memory. It returns null on
    // failure and drops the error text, so the caller chooses the errno.
    static UMockdevIoctlData *resolveArg(UMockdevIoctlClient *client, gsize size)
    {
        GError *error = nullptr;
        UMockdevIoctlData *data =
            umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, size, &error);
        g_clear_error(&error);
        return data;
    }

    // Takes over a URB and answers the ioctl. Every path returns TRUE, because the request counts
    // as handled even when the answer is an error.
    gboolean submit(Device &dev, UMockdevIoctlClient *client)
    {
        GError *error = nullptr;
        // The argument is the urb's address; resolving it gives the urb itself.
        UMockdevIoctlData *arg = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0,
                                                             sizeof(usbdevfs_urb), &error);
        if (!arg) {
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        auto *s = reinterpret_cast<usbdevfs_urb *>(arg->data);
        // A second resolve is needed because the URB only holds a pointer to its buffer. Starting
        // from arg at the offset of that field reaches the client's data.
        UMockdevIoctlData *buffer = umockdev_ioctl_data_resolve(arg, offsetof(usbdevfs_urb, buffer),
                                                                static_cast<gsize>(s->buffer_length), &error);
        if (!buffer) {
            g_printerr("camsim: urb buffer not resolved: %s\n", error ? error->message : "?");
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return TRUE;
        }
        // The URB outlives this ioctl, so both blocks get an extra reference, which release()
        // drops after the reap or in the destructor.
        Urb u{umockdev_ioctl_data_ref(arg), umockdev_ioctl_data_ref(buffer), arg->client_addr, s->endpoint};
        if (qEnvironmentVariableIsSet("CAMSIM_UMOCKDEV_TRACE"))
            g_printerr("camsim: urb type %d ep 0x%x len %d addr 0x%lx\n", s->type, s->endpoint,
                       s->buffer_length, arg->client_addr);
        auto *data = buffer->data;
        // A control buffer starts with the 8-byte setup packet, and the reply goes behind it. The
        // 16-bit setup fields are little endian: bytes 03 03 at offset 2 give wValue 0x0303,
        // descriptor type 3 with index 3, which is answered with the serial.
        if (s->type == USBDEVFS_URB_TYPE_CONTROL) {
            // Standard GET_DESCRIPTOR for strings: language list and the serial number.
            const int wValue = data[2] | (data[3] << 8);
            const int wLength = data[6] | (data[7] << 8);
            QByteArray reply;
            if (data[0] == 0x80 && data[1] == 6 && (wValue >> 8) == 3) {
                const int index = wValue & 0xFF;
                if (index == 0) {
                    reply = QByteArray::fromHex("04030904");
                } else {
                    const QByteArray text = index == 3 ? dev.module->serial() : QByteArray("Camera");
                    // The length byte counts the two header bytes and two bytes per character,
                    // since strings go out as UTF-16: the 8 characters of SIM-0001 give 18.
                    reply.append(static_cast<char>(2 + 2 * text.size()));
                    reply.append('\x03');
                    for (char c : text) {
                        reply.append(c);
                        reply.append('\0');
                    }
                }
            }
            // The reply is cut to what the host asked for and to the room behind the setup packet.
            // With 18 bytes ready, wLength 255 and a buffer of 263, all 18 are copied; with
            // wLength 4 only the first 4 are.
            const int n = qMin(reply.size(), qMin(wLength, s->buffer_length - 8));
            std::memcpy(data + 8, reply.constData(), static_cast<size_t>(qMax(0, n)));
            // An empty reply marks a request that is not supported. It ends with -EPIPE, the
            // status of a stalled endpoint.
            setUrbResult(u, reply.isEmpty() ? -EPIPE : 0, qMax(0, n));
            dev.done.append(u);
        } else if (!(s->endpoint & 0x80)) {
            // The module handles the packet during the submit, so answers it queues right away are
            // there for the next reap.
            dev.module->write(data, s->buffer_length);
            setUrbResult(u, 0, s->buffer_length);
            dev.done.append(u);
        } else {
            // Nothing is read here. The URB waits for reap() to call fillPending(), which keeps
            // the matching of packets to URBs in one place.
            dev.pendingIn.append(u);
        }
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }

    // Hands back one finished URB per call, oldest completion first. The blocking and the
    // non-blocking reap share this path, so both get EAGAIN when nothing is finished.
    gboolean reap(Device &dev, UMockdevIoctlClient *client)
    {
        fillPending(dev);
        if (dev.done.isEmpty()) {
            umockdev_ioctl_client_complete(client, -1, EAGAIN);
            return TRUE;
        }
        // The argument points at the slot that receives the urb's address.
        UMockdevIoctlData *slot = resolveArg(client, sizeof(void *));
        // The slot is checked before a URB leaves the list, so a bad argument loses no completion.
        if (!slot) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        Urb u = dev.done.takeFirst();
        umockdev_ioctl_data_set_ptr(slot, 0, u.urb);
        umockdev_ioctl_client_complete(client, 0, 0);
        release(u);
        return TRUE;
    }

    // Cancels a parked IN URB. It still has to be reaped, and then shows -ENOENT with no data. A
    // URB that has already finished is not found here, gets EINVAL and is reaped with its real
    // result.
    gboolean discard(Device &dev, UMockdevIoctlClient *client)
    {
        UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
        unsigned long address = 0;
        // The argument is the URB's address itself and is only compared, so it is not resolved as
        // a pointer.
        std::memcpy(&address, arg->data, sizeof address);
        for (int i = 0; i < dev.pendingIn.size(); ++i) {
            if (dev.pendingIn[i].address == address) {
                Urb u = dev.pendingIn.takeAt(i);
                setUrbResult(u, -ENOENT, 0);
                dev.done.append(u);
                umockdev_ioctl_client_complete(client, 0, 0);
                return TRUE;
            }
        }
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return TRUE;
    }

    gboolean handle(UMockdevIoctlClient *client)
    {
        // Held for the whole request, because the ioctls arrive on umockdev's thread while the
        // test may be adding modules or reading counts.
        std::lock_guard<std::mutex> lock(mutex);
        Device *dev = deviceFor(umockdev_ioctl_client_get_devnode(client));
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        ++requests[request];
        if (qEnvironmentVariableIsSet("CAMSIM_UMOCKDEV_TRACE"))
            g_printerr("camsim: %s request 0x%lx\n", umockdev_ioctl_client_get_devnode(client), request);
        // FALSE tells umockdev that this handler did not answer the request.
        if (!dev)
            return FALSE;
        switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData *arg = resolveArg(client, sizeof(uint32_t));
            if (!arg) {
                umockdev_ioctl_client_complete(client, -1, EFAULT);
                return TRUE;
            }
            const uint32_t caps = 0;
            std::memcpy(arg->data, &caps, sizeof caps);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_DISCONNECT_CLAIM: { // with auto-detach, libusb claims through the latter
            UMockdevIoctlData *arg = resolveArg(client, sizeof(unsigned int));
            unsigned int iface = 0;
            if (arg)
                std::memcpy(&iface, arg->data, sizeof iface);
            const int failure = dev->module->claimFailure(static_cast<int>(iface));
            // Whichever negative error the test has set, the client sees EBUSY.
            if (failure < 0)
                umockdev_ioctl_client_complete(client, -1, EBUSY);
            else
                umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        // ENODATA is how usbdevfs says that no kernel driver is bound to the interface.
        case USBDEVFS_GETDRIVER:
            umockdev_ioctl_client_complete(client, -1, ENODATA);
            return TRUE;
        // These succeed without any effect; the module is not told about them.
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESET:
        case USBDEVFS_RESETEP:
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_IOCTL:
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        case USBDEVFS_SUBMITURB:
            return submit(*dev, client);
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            return reap(*dev, client);
        case USBDEVFS_DISCARDURB:
            return discard(*dev, client);
        default:
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return TRUE;
        }
    }
};

namespace {

gboolean onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer user)
{
    return static_cast<CamSimUmockdev::Impl *>(user)->handle(client);
}

} // namespace

CamSimUmockdev::CamSimUmockdev() : d(std::make_unique<Impl>())
{
    d->testbed = umockdev_testbed_new();
}

// The nodes are detached first so that no new request can reach a Device that is being deleted.
// URBs that were never reaped still hold references, which are dropped here.
CamSimUmockdev::~CamSimUmockdev()
{
    for (Device *dev : d->devices) {
        umockdev_testbed_detach_ioctl(d->testbed, dev->devnode.constData(), nullptr);
        for (Urb &u : dev->pendingIn)
            release(u);
        for (Urb &u : dev->done)
            release(u);
        delete dev;
    }
    for (UMockdevIoctlBase *h : d->handlers)
        g_object_unref(h);
    g_object_unref(d->testbed);
}

bool CamSimUmockdev::available()
{
    return umockdev_in_mock_environment();
}

// The Device is listed before its handler is attached, so the first ioctl on the node already
// finds it.
void CamSimUmockdev::addModule(CamSimModule *module)
{
    // The first module gets 2 and the node /dev/bus/usb/001/002, the second gets 3.
    const int devnum = d->devices.size() + 2;
    auto *dev = new Device;
    dev->module = module;
    dev->devnode = QString::asprintf("/dev/bus/usb/001/%03d", devnum).toLatin1();
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->devices.append(dev);
    }
    UMockdevIoctlBase *handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(onIoctl), d.get());
    d->handlers.append(handler);
    umockdev_testbed_attach_ioctl(d->testbed, dev->devnode.constData(), handler, nullptr);

    // The serial is copied into the sysfs attribute now. A later setSerial() on the module changes
    // only the string descriptor answered in submit().
    const QString sysfs = QString::asprintf("P: /devices/pci0000:00/0000:00:14.0/usb1/1-%d\n"
                                            "N: bus/usb/001/%03d\n"
                                            "E: DEVNAME=/dev/bus/usb/001/%03d\n"
                                            "E: DEVTYPE=usb_device\n"
                                            "E: DRIVER=usb\n"
                                            "E: SUBSYSTEM=usb\n"
                                            "E: BUSNUM=001\n"
                                            "E: DEVNUM=%03d\n"
                                            "E: PRODUCT=16d0/f8c/100\n"
                                            "A: busnum=1\n"
                                            "A: devnum=%d\n"
                                            "A: idVendor=16d0\n"
                                            "A: idProduct=0f8c\n"
                                            "A: speed=480\n"
                                            "A: serial=%s\n"
                                            "H: descriptors=%s\n",
                                            devnum, devnum, devnum, devnum, devnum,
                                            module->serial().constData(), qPrintable(descriptorHex()));
    GError *error = nullptr;
    if (!umockdev_testbed_add_from_string(d->testbed, sysfs.toUtf8().constData(), &error)) {
        g_printerr("CamSimUmockdev: %s\n", error ? error->message : "add_from_string failed");
        g_clear_error(&error);
    }
}

int CamSimUmockdev::requestCount(unsigned long request) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->requests.value(request);
}

} // namespace camsim
