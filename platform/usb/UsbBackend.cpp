/*
 * Supplies the default error texts of UsbBackend and defines the global service that leads to the
 * backend in use. The texts come from a fixed table, so a simulated backend can name errors
 * without libusb; LibUsbBackend overrides both methods and asks the library instead.
 */
#include "platform/usb/UsbBackend.h"

#include "platform/usb/LibUsbBackend.h"

namespace platform {
namespace {

struct ErrorText
{
    int code;
    const char *name;
    const char *text;
};

const ErrorText kErrorTexts[] = {
    {kUsbSuccess, "LIBUSB_SUCCESS", "Success"},
    {kUsbErrorIo, "LIBUSB_ERROR_IO", "Input/Output Error"},
    {kUsbErrorInvalidParam, "LIBUSB_ERROR_INVALID_PARAM", "Invalid parameter"},
    {kUsbErrorAccess, "LIBUSB_ERROR_ACCESS", "Access denied (insufficient permissions)"},
    {kUsbErrorNoDevice, "LIBUSB_ERROR_NO_DEVICE", "No such device (it may have been disconnected)"},
    {kUsbErrorNotFound, "LIBUSB_ERROR_NOT_FOUND", "Entity not found"},
    {kUsbErrorBusy, "LIBUSB_ERROR_BUSY", "Resource busy"},
    {kUsbErrorTimeout, "LIBUSB_ERROR_TIMEOUT", "Operation timed out"},
    {kUsbErrorOverflow, "LIBUSB_ERROR_OVERFLOW", "Overflow"},
    {kUsbErrorPipe, "LIBUSB_ERROR_PIPE", "Pipe error"},
    {kUsbErrorInterrupted, "LIBUSB_ERROR_INTERRUPTED", "System call interrupted (perhaps due to signal)"},
    {kUsbErrorNoMem, "LIBUSB_ERROR_NO_MEM", "Insufficient memory"},
    {kUsbErrorNotSupported, "LIBUSB_ERROR_NOT_SUPPORTED",
     "Operation not supported or unimplemented on this platform"},
    {kUsbErrorOther, "LIBUSB_ERROR_OTHER", "Other error"},
};

// Searches the table because the codes run from 0 down to -12 and then jump to -99, so they cannot
// serve as an index. Null means the code is not listed, as for a positive count.
const ErrorText *findError(int error)
{
    for (const ErrorText &e : kErrorTexts) {
        if (e.code == error)
            return &e;
    }
    return nullptr;
}

} // namespace

const char *UsbBackend::errorName(int error) const
{
    const ErrorText *e = findError(error);
    return e ? e->name : "**UNKNOWN**";
}

const char *UsbBackend::strError(int error) const
{
    const ErrorText *e = findError(error);
    return e ? e->text : "Unknown error";
}

// The lambda hands out the address of a static object, so there is nothing to delete.
Service<UsbBackend> usbBackend{[]() -> UsbBackend * { return &libUsbBackend(); }};

} // namespace platform
