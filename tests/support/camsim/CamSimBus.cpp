/*
 * Plays the USB backend for tests, with devices that are entries in a list instead of hardware.
 * Enumeration hands out references that encode list positions, open turns a reference into a
 * handle, and the other calls map the handle back to its device. Transfers are passed on to the
 * simulated module, which takes commands and supplies packets. One mutex guards the devices,
 * handles and settings, but it is let go before a transfer enters the module, so one thread can
 * write while another waits in a read.
 */
#include "CamSimBus.h"

#include "device/CamPacket.h"
#include "platform/Sleeper.h"

#include <cstring>

namespace camsim {
namespace {

// Device references are positions in the bus's list, offset so that none is null.
platform::UsbDevice *deviceRef(int i)
{
    return reinterpret_cast<platform::UsbDevice *>(static_cast<uintptr_t>(i + 1));
}

int devicePosition(platform::UsbDevice *d)
{
    // A null reference gives -1, which the range checks in getDeviceDescriptor and open reject.
    return static_cast<int>(reinterpret_cast<uintptr_t>(d)) - 1;
}

} // namespace

CamSimBus::CamSimBus() : m_sInstall(platform::usbBackend.install(this))
{
}

CamSimBus::~CamSimBus()
{
    // The bus gives up its place as backend first, before the handles it gave out are freed.
    m_sInstall.reset();
    // close only marks a handle as closed, so this is where the handle objects are deleted.
    qDeleteAll(m_handles);
}

void CamSimBus::addModule(CamSimModule *module)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device d;
    d.module = module;
    d.vendorId = kCamVendorId;
    d.productId = kCamProductId;
    m_devices.append(d);
}

void CamSimBus::addForeignDevice(uint16_t vendorId, uint16_t productId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device d;
    d.vendorId = vendorId;
    d.productId = productId;
    m_devices.append(d);
}

void CamSimBus::setEnumerationFailure(int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nEnumError = error;
}

void CamSimBus::setDescriptorFailure(int position, int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Positions count modules and foreign devices together in the order added, and a position
    // outside the list is ignored.
    if (position >= 0 && position < m_devices.size())
        m_devices[position].descriptorError = error;
}

void CamSimBus::setOpenFailure(int position, int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (position >= 0 && position < m_devices.size())
        m_devices[position].openError = error;
}

void CamSimBus::setTimeoutHook(std::function<void(int)> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timeoutHook = std::move(hook);
}

void CamSimBus::setReadWaitMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nReadWaitMs = ms;
}

int CamSimBus::openHandles() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    // Closed handles stay in the list, so the flag is counted and not the list's size.
    for (const Handle *h : m_handles)
        n += h->open ? 1 : 0;
    return n;
}

// The caller must hold m_mutex, and the pointer is good only under that lock, because adding a
// device may move the list's elements.
const CamSimBus::Device *CamSimBus::deviceOf(CamSimModule *module) const
{
    for (const Device &d : m_devices) {
        if (d.module == module)
            return &d;
    }
    return nullptr;
}

QVector<int> CamSimBus::claimedInterfaces(CamSimModule *module) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Device *d = deviceOf(module);
    return d ? d->claimed : QVector<int>();
}

QStringList CamSimBus::interfaceLog(CamSimModule *module) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Device *d = deviceOf(module);
    return d ? d->log : QStringList();
}

bool CamSimBus::autoDetachSet(CamSimModule *module) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Device *d = deviceOf(module);
    return d && d->autoDetach;
}

// Call with m_mutex held. Null, closed and out-of-range handles give null, which callers turn into
// a no-device error. The flag of a closed handle can still be read because the object lives as
// long as the bus.
CamSimBus::Device *CamSimBus::deviceOf(platform::UsbHandle *handle)
{
    auto *h = reinterpret_cast<Handle *>(handle);
    if (!h || !h->open || h->device < 0 || h->device >= m_devices.size())
        return nullptr;
    return &m_devices[h->device];
}

int CamSimBus::init()
{
    return 0;
}

void CamSimBus::exit()
{
}

int CamSimBus::getDeviceList(std::vector<platform::UsbDevice *> &devices)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    devices.clear();
    // Only a negative value counts as a failure, and it applies to each enumeration until another
    // value is set.
    if (m_nEnumError < 0)
        return m_nEnumError;
    for (int i = 0; i < m_devices.size(); ++i)
        devices.push_back(deviceRef(i));
    return static_cast<int>(devices.size());
}

void CamSimBus::freeDeviceList(std::vector<platform::UsbDevice *> &devices)
{
    devices.clear();
}

int CamSimBus::getDeviceDescriptor(platform::UsbDevice *device, platform::UsbDeviceDescriptor &descriptor)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int i = devicePosition(device);
    if (i < 0 || i >= m_devices.size())
        return platform::kUsbErrorNoDevice;
    const Device &d = m_devices[i];
    if (d.descriptorError < 0)
        return d.descriptorError;
    descriptor.idVendor = d.vendorId;
    descriptor.idProduct = d.productId;
    // The index has no effect here, since getStringDescriptorAscii returns the serial whatever
    // index it is given.
    descriptor.iSerialNumber = 3;
    return 0;
}

int CamSimBus::open(platform::UsbDevice *device, platform::UsbHandle **handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    *handle = nullptr;
    const int i = devicePosition(device);
    if (i < 0 || i >= m_devices.size())
        return platform::kUsbErrorNoDevice;
    // The caller's handle is already null at this point, so a simulated failure leaves no stale
    // pointer behind.
    if (m_devices[i].openError < 0)
        return m_devices[i].openError;
    auto *h = new Handle{i, true};
    m_handles.append(h);
    *handle = reinterpret_cast<platform::UsbHandle *>(h);
    return 0;
}

void CamSimBus::close(platform::UsbHandle *handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Device *d = deviceOf(handle)) {
        // The leftovers are logged before they are dropped: with 2 and 3 claimed the entry reads
        // "close with 2, 3 claimed". Claims belong to the device, not to the handle.
        QStringList left;
        for (int i : d->claimed)
            left.append(QString::number(i));
        d->log.append(left.isEmpty() ? QStringLiteral("close")
                                     : QStringLiteral("close with %1 claimed").arg(left.join(", ")));
        d->claimed.clear();
    }
    // A second close finds no device above, so it adds no log entry and just clears the flag
    // again.
    if (auto *h = reinterpret_cast<Handle *>(handle))
        h->open = false;
}

bool CamSimBus::hasDevice(platform::UsbHandle *handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return deviceOf(handle) != nullptr;
}

int CamSimBus::getStringDescriptorAscii(platform::UsbHandle *handle, uint8_t, unsigned char *data, int length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device *d = deviceOf(handle);
    if (!d || !d->module)
        return platform::kUsbErrorNoDevice;
    const QByteArray serial = d->module->serial();
    // One byte is kept for the terminating zero: a 10-character serial in an 8-byte buffer is cut
    // to 7 characters. A length of 0 gives -1 and is refused below.
    const int n = qMin(serial.size(), length - 1);
    if (n < 0)
        return platform::kUsbErrorInvalidParam;
    std::memcpy(data, serial.constData(), static_cast<size_t>(n));
    data[n] = 0;
    return n;
}

int CamSimBus::setAutoDetachKernelDriver(platform::UsbHandle *handle, int enable)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device *d = deviceOf(handle);
    if (!d)
        return platform::kUsbErrorNoDevice;
    d->autoDetach = enable != 0;
    return 0;
}

int CamSimBus::claimInterface(platform::UsbHandle *handle, int interfaceNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device *d = deviceOf(handle);
    if (!d)
        return platform::kUsbErrorNoDevice;
    // The module takes its own lock inside this call, so the order is bus first, then module.
    // Module code that called back into the bus under its lock could deadlock.
    const int failure = d->module ? d->module->claimFailure(interfaceNumber) : 0;
    if (failure < 0) {
        d->log.append(QStringLiteral("claim %1 failed").arg(interfaceNumber));
        return failure;
    }
    d->log.append(QStringLiteral("claim %1").arg(interfaceNumber));
    // A repeated claim succeeds and is logged again but listed once, so a single release undoes
    // it.
    if (!d->claimed.contains(interfaceNumber))
        d->claimed.append(interfaceNumber);
    return 0;
}

int CamSimBus::releaseInterface(platform::UsbHandle *handle, int interfaceNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device *d = deviceOf(handle);
    if (!d)
        return platform::kUsbErrorNoDevice;
    if (!d->claimed.removeOne(interfaceNumber)) {
        d->log.append(QStringLiteral("release %1 not claimed").arg(interfaceNumber));
        return platform::kUsbErrorNotFound;
    }
    d->log.append(QStringLiteral("release %1").arg(interfaceNumber));
    return 0;
}

int CamSimBus::bulkTransfer(platform::UsbHandle *handle, unsigned char endpoint, unsigned char *data,
                            int length, int *transferred, unsigned int)
{
    CamSimModule *module = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device *d = deviceOf(handle);
        if (!d || !d->module)
            return platform::kUsbErrorNoDevice;
        if (endpoint != kEpOut)
            return platform::kUsbErrorPipe;
        module = d->module;
    }
    // Runs without the bus lock, because the module takes its own lock and may queue many packets.
    // The module reads the first eight bytes as a header, so the buffer must hold at least that
    // many.
    module->write(data, length);
    *transferred = length;
    return 0;
}

int CamSimBus::interruptTransfer(platform::UsbHandle *handle, unsigned char endpoint, unsigned char *data,
                                 int length, int *transferred, unsigned int timeoutMs)
{
    CamSimModule *module = nullptr;
    std::function<void(int)> hook;
    int waitMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device *d = deviceOf(handle);
        if (!d || !d->module)
            return platform::kUsbErrorNoDevice;
        if (endpoint != kEpIn && endpoint != kEpLive)
            return platform::kUsbErrorPipe;
        module = d->module;
        // The hook and the wait are copied under the lock, so a setter called during the read
        // affects the next read and not this one.
        hook = m_timeoutHook;
        waitMs = m_nReadWaitMs;
    }
    *transferred = 0;
    module->beginRead(endpoint);
    QByteArray packet;
    int n = 0;
    // The bus lock must be free during this wait. Otherwise a writer in bulkTransfer could not get
    // in to trigger the very packet the read waits for.
    const bool got = module->takeIn(endpoint, packet, n, waitMs);
    module->endRead(endpoint);
    if (!got) {
        // The caller's time-out passes through the hook or the sleeper, in addition to the short
        // real wait above, so a test with a replaced sleeper need not spend it in real time.
        if (hook)
            hook(static_cast<int>(timeoutMs));
        else
            platform::sleeper().sleepMs(static_cast<int>(timeoutMs));
        return platform::kUsbErrorTimeout;
    }
    // The packet has already left the module's queue, so what does not fit is lost: 100 bytes read
    // into a 64-byte buffer deliver 64, and the other 36 do not come with the next read.
    n = qMin(n, length);
    std::memcpy(data, packet.constData(), static_cast<size_t>(n));
    *transferred = n;
    return 0;
}

} // namespace camsim
