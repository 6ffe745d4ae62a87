/*
 * Implements UsbBackend by passing the calls to libusb-1.0 on its default context, which is what
 * the null context pointers select. UsbDevice and UsbHandle pointers are libusb's own pointers
 * under another type, and dev() and hnd() cast them back. init() has to succeed before devices are
 * listed or opened, and exit() comes last, after handles are closed and device lists are freed.
 * Error codes go back to the caller unchanged.
 */
#include "platform/usb/LibUsbBackend.h"

#include <libusb.h>

namespace platform {
namespace {

libusb_device *dev(UsbDevice *d)
{
    return reinterpret_cast<libusb_device *>(d);
}

libusb_device_handle *hnd(UsbHandle *h)
{
    return reinterpret_cast<libusb_device_handle *>(h);
}

class LibUsbBackend : public UsbBackend
{
public:
    int init() override { return libusb_init(nullptr); }
    void exit() override { libusb_exit(nullptr); }

    int getDeviceList(std::vector<UsbDevice *> &devices) override
    {
        devices.clear();
        libusb_device **list = nullptr;
        const ssize_t count = libusb_get_device_list(nullptr, &list);
        // A negative count is the error code itself; there is no list to free then, and devices
        // stays empty.
        if (count < 0)
            return static_cast<int>(count);
        // Takes a reference for each entry, because freeing the list with 1 drops the one the list
        // held. The caller ends up with one reference per device and gives it back through
        // freeDeviceList.
        for (ssize_t i = 0; i < count; ++i)
            devices.push_back(reinterpret_cast<UsbDevice *>(libusb_ref_device(list[i])));
        libusb_free_device_list(list, 1);
        return static_cast<int>(count);
    }

    void freeDeviceList(std::vector<UsbDevice *> &devices) override
    {
        for (UsbDevice *d : devices)
            libusb_unref_device(dev(d));
        devices.clear();
    }

    int getDeviceDescriptor(UsbDevice *device, UsbDeviceDescriptor &descriptor) override
    {
        libusb_device_descriptor desc{};
        const int r = libusb_get_device_descriptor(dev(device), &desc);
        // On failure the caller's descriptor keeps its previous contents.
        if (r < 0)
            return r;
        descriptor.idVendor = desc.idVendor;
        descriptor.idProduct = desc.idProduct;
        descriptor.iSerialNumber = desc.iSerialNumber;
        return r;
    }

    int open(UsbDevice *device, UsbHandle **handle) override
    {
        libusb_device_handle *h = nullptr;
        // A failed open leaves *handle null, so the caller's pointer does not keep an old value.
        const int r = libusb_open(dev(device), &h);
        *handle = r == 0 ? reinterpret_cast<UsbHandle *>(h) : nullptr;
        return r;
    }

    void close(UsbHandle *handle) override { libusb_close(hnd(handle)); }
    bool hasDevice(UsbHandle *handle) override { return handle && libusb_get_device(hnd(handle)) != nullptr; }

    int getStringDescriptorAscii(UsbHandle *handle, uint8_t index, unsigned char *data, int length) override
    {
        return libusb_get_string_descriptor_ascii(hnd(handle), index, data, length);
    }

    int setAutoDetachKernelDriver(UsbHandle *handle, int enable) override
    {
        return libusb_set_auto_detach_kernel_driver(hnd(handle), enable);
    }

    int claimInterface(UsbHandle *handle, int n) override { return libusb_claim_interface(hnd(handle), n); }
    int releaseInterface(UsbHandle *handle, int n) override
    {
        return libusb_release_interface(hnd(handle), n);
    }

    int bulkTransfer(UsbHandle *handle, unsigned char endpoint, unsigned char *data, int length,
                     int *transferred, unsigned int timeoutMs) override
    {
        return libusb_bulk_transfer(hnd(handle), endpoint, data, length, transferred, timeoutMs);
    }

    int interruptTransfer(UsbHandle *handle, unsigned char endpoint, unsigned char *data, int length,
                          int *transferred, unsigned int timeoutMs) override
    {
        return libusb_interrupt_transfer(hnd(handle), endpoint, data, length, transferred, timeoutMs);
    }

    const char *errorName(int error) const override { return libusb_error_name(error); }
    const char *strError(int error) const override
    {
        return libusb_strerror(static_cast<libusb_error>(error));
    }
};

} // namespace

UsbBackend &libUsbBackend()
{
    // Built on the first call, once even if several threads arrive together, and kept until the
    // program ends. Callers must not delete it.
    static LibUsbBackend backend;
    return backend;
}

} // namespace platform
