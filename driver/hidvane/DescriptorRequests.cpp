/*
 * Answers the requests in which the HID class driver asks what the device is: its HID descriptor,
 * report descriptor, attributes and strings. Both descriptors come from the device context, so
 * they must be in place there before such a request arrives; attributes and strings are fixed in
 * the code. Each handler fetches the output buffer, writes the whole answer or fails, and records
 * the byte count only on success. None of them completes the request, so the caller must do so
 * with the returned status.
 */
#include "driver/hidvane/HidVane.h"

#include <cstring>

// The nine bytes announced by bLength are 1 + 1 + 2 + 1 + 1 for the fixed fields and 3 for the
// single list entry. The report length comes from sizeof, here 31, so it follows the array when
// that changes. This needs the array to be declared with its bound beforehand.
const HID_DESCRIPTOR G_DefaultHidDescriptor = {
    0x09,                    // bLength
    HID_HID_DESCRIPTOR_TYPE, // bDescriptorType
    0x0100,                  // bcdHID
    0x00,                    // bCountry
    0x01,                    // bNumDescriptors
    {{HID_REPORT_DESCRIPTOR_TYPE, sizeof(G_DefaultReportDescriptor)}},
};

// Vendor page, one application collection with report 1: a one-byte feature and a one-byte input.
const UCHAR G_DefaultReportDescriptor[31] = {
    0x06, 0x00, 0xFF, // usage page (vendor 0xFF00)
    0x09, 0x01,       // usage 1
    0xA1, 0x01,       // collection (application)
    0x85, 0x01,       //   report ID 1
    0x09, 0x01,       //   usage 1
    0x15, 0x00,       //   logical minimum 0
    0x26, 0xFF, 0x00, //   logical maximum 255
    0x75, 0x08,       //   report size 8
    0x95, 0x01,       //   report count 1
    0xB1, 0x00,       //   feature (data, array, absolute)
    0x09, 0x01,       //   usage 1
    0x75, 0x08,       //   report size 8
    0x95, 0x01,       //   report count 1
    0x81, 0x00,       //   input (data, array, absolute)
    0xC0,             // end collection
};

static const WCHAR G_Manufacturer[] = u"Quorlen";
static const WCHAR G_Product[] = u"Touchvane";
static const WCHAR G_SerialNumber[] = u"1.0";

// Sends the descriptor held in the device context, which may differ from the default above.
NTSTATUS HidMiniGetHIDDescriptor(WDFDEVICE Device, WDFREQUEST Request)
{
    HidVanePrint("GetHIDDescriptor Entry");
    PDEVICE_EXTENSION devContext = GetDeviceContext(Device);
    WDFMEMORY memory;
    NTSTATUS status = WdfRequestRetrieveOutputMemory(Request, &memory);
    if (!NT_SUCCESS(status)) {
        HidVanePrint("WdfRequestRetrieveOutputMemory failed 0x%x", status);
        return status;
    }
    // The descriptor states its own length, so bLength decides how much is sent. It must not
    // exceed the size of the struct that is copied from.
    const SIZE_T bytesToCopy = devContext->HidDescriptor.bLength;
    // A buffer that exists but is too short fails here, before any byte is written.
    status = WdfMemoryCopyFromBuffer(memory, 0, &devContext->HidDescriptor, bytesToCopy);
    if (!NT_SUCCESS(status)) {
        HidVanePrint("WdfMemoryCopyFromBuffer failed 0x%x", status);
        return status;
    }
    const HID_DESCRIPTOR &d = devContext->HidDescriptor;
    HidVanePrint("Copying %d bytes to HIDCLASS buffer", (int)bytesToCopy);
    HidVanePrint("bLength: 0x%x", d.bLength);
    HidVanePrint("bDescriptorType: 0x%x", d.bDescriptorType);
    HidVanePrint("bcdHID: 0x%x", d.bcdHID);
    HidVanePrint("bCountry: 0x%x", d.bCountry);
    HidVanePrint("bNumDescriptors: 0x%x", d.bNumDescriptors);
    HidVanePrint("bReportType: 0x%x", d.DescriptorList[0].bReportType);
    const USHORT reportLength = d.DescriptorList[0].wReportLength;
    HidVanePrint("wReportLength: 0x%x", reportLength);
    // Tells the sender how many bytes are valid; it is set only once the copy has succeeded.
    WdfRequestSetInformation(Request, bytesToCopy);
    HidVanePrint("HidMiniGetHIDDescriptor Exit = 0x%x", status);
    return status;
}

NTSTATUS HidMiniGetReportDescriptor(WDFDEVICE Device, WDFREQUEST Request)
{
    HidVanePrint("HidMiniGetReportDescriptor Entry");
    PDEVICE_EXTENSION devContext = GetDeviceContext(Device);
    WDFMEMORY memory;
    NTSTATUS status = WdfRequestRetrieveOutputMemory(Request, &memory);
    if (!NT_SUCCESS(status)) {
        HidVanePrint("WdfRequestRetrieveOutputMemory failed 0x%x", status);
        return status;
    }
    // Uses the length announced in the HID descriptor, so both replies agree. Whoever replaces
    // ReportDescriptor in the context must update wReportLength with it: too small cuts the
    // descriptor off, too large reads past its end.
    const SIZE_T bytesToCopy = devContext->HidDescriptor.DescriptorList[0].wReportLength;
    status = WdfMemoryCopyFromBuffer(memory, 0, devContext->ReportDescriptor, bytesToCopy);
    if (!NT_SUCCESS(status)) {
        HidVanePrint("WdfMemoryCopyFromBuffer failed 0x%x", status);
        return status;
    }
    WdfRequestSetInformation(Request, bytesToCopy);
    HidVanePrint("HidMiniGetReportDescriptor Exit = 0x%x", status);
    return status;
}

// Needs no device, since the values are constants. The minimum size passed to the retrieval
// guarantees room for the whole struct before anything is written.
NTSTATUS HidMiniGetDeviceAttributes(WDFREQUEST Request)
{
    HidVanePrint("HidMiniGetDeviceAttributes Entry");
    PHID_DEVICE_ATTRIBUTES deviceAttributes = nullptr;
    NTSTATUS status = WdfRequestRetrieveOutputBuffer(Request, sizeof(HID_DEVICE_ATTRIBUTES),
                                                     reinterpret_cast<PVOID *>(&deviceAttributes), nullptr);
    if (!NT_SUCCESS(status)) {
        HidVanePrint("WdfRequestRetrieveOutputBuffer failed 0x%x", status);
        return status;
    }
    // The reserved words go out as zeros, not as whatever the buffer held.
    std::memset(deviceAttributes, 0, sizeof(HID_DEVICE_ATTRIBUTES));
    deviceAttributes->Size = sizeof(HID_DEVICE_ATTRIBUTES);
    deviceAttributes->VendorID = 0xDDDD;
    deviceAttributes->ProductID = 0x0001;
    deviceAttributes->VersionNumber = 0x0001;
    WdfRequestSetInformation(Request, sizeof(HID_DEVICE_ATTRIBUTES));
    HidVanePrint("HidMiniGetAttributes Exit = 0x%x", status);
    return status;
}

// Works on the underlying IRP instead of the framework's buffer calls, because the string id
// travels in the Type3InputBuffer value. The request must still be live, as the IRP is used at
// once.
NTSTATUS HidMiniGetString(WDFREQUEST Request)
{
    HidVanePrint("get string");
    PIRP irp = WdfRequestWdmGetIrp(Request);
    PIO_STACK_LOCATION irpStack = IoGetCurrentIrpStackLocation(irp);
    const ULONG_PTR idValue =
        reinterpret_cast<ULONG_PTR>(irpStack->Parameters.DeviceIoControl.Type3InputBuffer);
    // The low 16 bits select the string and the rest is ignored: 0x04090002 yields id 0x0002.
    const USHORT stringId = static_cast<USHORT>(idValue & 0xFFFF);

    PCWSTR string;
    switch (stringId) {
    case HID_STRING_ID_IMANUFACTURER:
        string = G_Manufacturer;
        break;
    case HID_STRING_ID_IPRODUCT:
        string = G_Product;
        break;
    case HID_STRING_ID_ISERIALNUMBER:
        string = G_SerialNumber;
        break;
    default:
        // An unknown id is refused before the output buffer is looked at.
        HidVanePrint("invalid string id = %p", irpStack->Parameters.DeviceIoControl.Type3InputBuffer);
        return STATUS_INVALID_PARAMETER;
    }

    // Includes the terminating null and counts bytes: "1.0" needs (3 + 1) * 2 = 8, so a 6-byte
    // buffer is refused instead of receiving an unterminated string.
    const ULONG bytesNeeded = static_cast<ULONG>((wcslen(string) + 1) * sizeof(WCHAR));
    const ULONG outputLength = irpStack->Parameters.DeviceIoControl.OutputBufferLength;
    if (outputLength < bytesNeeded) {
        HidVanePrint("buffer too small len=%d, needed=%d", (int)outputLength, (int)bytesNeeded);
        return STATUS_BUFFER_TOO_SMALL;
    }
    // Comes after the length check, so a missing buffer with length 0 is reported as too small,
    // and only a null buffer with a sufficient stated length ends here.
    if (!irp->UserBuffer) {
        HidVanePrint("string buffer is null");
        return STATUS_INVALID_USER_BUFFER;
    }
    std::memcpy(irp->UserBuffer, string, bytesNeeded);
    WdfRequestSetInformation(Request, bytesNeeded);
    return STATUS_SUCCESS;
}
