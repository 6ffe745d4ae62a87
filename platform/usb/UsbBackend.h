#pragma once

#include "platform/Service.h"

#include <cstdint>
#include <vector>

// The handful of USB calls the device link makes, behind one small interface. The program
// uses the libusb implementation; tests can host simulated modules behind it in process.
// Results follow libusb's conventions: 0 or a positive count on success, a negative
// LIBUSB_ERROR_* value on failure.
namespace platform {

// Opaque device and handle references; each implementation defines what they point at.
struct UsbDevice;
struct UsbHandle;

// libusb's error values, so callers need not include libusb.h.
enum UsbError : int
{
    kUsbSuccess = 0,
    kUsbErrorIo = -1,
    kUsbErrorInvalidParam = -2,
    kUsbErrorAccess = -3,
    kUsbErrorNoDevice = -4,
    kUsbErrorNotFound = -5,
    kUsbErrorBusy = -6,
    kUsbErrorTimeout = -7,
    kUsbErrorOverflow = -8,
    kUsbErrorPipe = -9,
    kUsbErrorInterrupted = -10,
    kUsbErrorNoMem = -11,
    kUsbErrorNotSupported = -12,
    kUsbErrorOther = -99,
};

struct UsbDeviceDescriptor
{
    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    uint8_t iSerialNumber = 0;
};

class UsbBackend
{
public:
    virtual ~UsbBackend() = default;

    virtual int init() = 0;
    virtual void exit() = 0;

    // Fills devices with referenced devices; returns their count or an error.
    virtual int getDeviceList(std::vector<UsbDevice *> &devices) = 0;
    // Unreferences every device of the list and empties it.
    virtual void freeDeviceList(std::vector<UsbDevice *> &devices) = 0;
    virtual int getDeviceDescriptor(UsbDevice *device, UsbDeviceDescriptor &descriptor) = 0;

    virtual int open(UsbDevice *device, UsbHandle **handle) = 0;
    virtual void close(UsbHandle *handle) = 0;
    // False once the handle's device is gone.
    virtual bool hasDevice(UsbHandle *handle) = 0;
    virtual int getStringDescriptorAscii(UsbHandle *handle, uint8_t index, unsigned char *data,
                                         int length) = 0;
    virtual int setAutoDetachKernelDriver(UsbHandle *handle, int enable) = 0;
    virtual int claimInterface(UsbHandle *handle, int interfaceNumber) = 0;
    virtual int releaseInterface(UsbHandle *handle, int interfaceNumber) = 0;

    virtual int bulkTransfer(UsbHandle *handle, unsigned char endpoint, unsigned char *data, int length,
                             int *transferred, unsigned int timeoutMs) = 0;
    virtual int interruptTransfer(UsbHandle *handle, unsigned char endpoint, unsigned char *data, int length,
                                  int *transferred, unsigned int timeoutMs) = 0;

    // libusb_error_name / libusb_strerror texts.
    virtual const char *errorName(int error) const;
    virtual const char *strError(int error) const;
};

// The backend in force: the libusb one unless a test installed another. Install (not owned)
// before the device link is created and end the install after it is gone (see Service.h).
extern Service<UsbBackend> usbBackend;

} // namespace platform
