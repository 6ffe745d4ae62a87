/*
 * Lets the device's registry key replace the built-in report descriptor.
 * CheckRegistryForDescriptor reads the switch, and EvtDeviceAdd calls ReadDescriptorFromRegistry
 * only when that succeeds. The second function then points the device context at the stored bytes
 * and updates the length in the HID descriptor to match.
 */
#include "driver/hidvane/HidVane.h"

// wReportLength is 16 bits; an empty descriptor describes nothing.
#define MAX_REPORT_DESCRIPTOR_LENGTH 0xFFFF

// A missing key, a missing value and a value of 0 all come back as failure, which the caller takes
// as a choice of the built-in descriptor and not as an error.
NTSTATUS CheckRegistryForDescriptor(WDFDEVICE Device)
{
    WDFKEY hKey = nullptr;
    NTSTATUS status = WdfDeviceOpenRegistryKey(Device, PLUGPLAY_REGKEY_DEVICE, STANDARD_RIGHTS_ALL,
                                               WDF_NO_OBJECT_ATTRIBUTES, &hKey);
    if (!NT_SUCCESS(status))
        return status;

    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, u"ReadFromRegistry");
    ULONG value = 0;
    status = WdfRegistryQueryULong(hKey, &valueName, &value);
    WdfRegistryClose(hKey);
    if (!NT_SUCCESS(status))
        return status;
    // 0 keeps the built-in descriptor.
    return value != 0 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS ReadDescriptorFromRegistry(WDFDEVICE Device)
{
    PDEVICE_EXTENSION devContext = GetDeviceContext(Device);
    WDFKEY hKey = nullptr;
    NTSTATUS status = WdfDeviceOpenRegistryKey(Device, PLUGPLAY_REGKEY_DEVICE, STANDARD_RIGHTS_ALL,
                                               WDF_NO_OBJECT_ATTRIBUTES, &hKey);
    if (!NT_SUCCESS(status))
        return status;

    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, u"MyReportDescriptor");
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    // The descriptor lives as long as the device.
    attributes.ParentObject = Device;
    WDFMEMORY memory = nullptr;
    // The framework allocates the memory to fit the value, so no size is needed beforehand.
    // Closing the key later does not affect it.
    status = WdfRegistryQueryMemory(hKey, &valueName, NonPagedPool, &attributes, &memory, nullptr);
    if (NT_SUCCESS(status)) {
        SIZE_T length = 0;
        PVOID buffer = WdfMemoryGetBuffer(memory, &length);
        HidVanePrint("No. of report descriptor bytes copied: %d", (int)length);
        if (length == 0 || length > MAX_REPORT_DESCRIPTOR_LENGTH) {
            // Its length would not fit the HID descriptor, or there is nothing to describe.
            HidVanePrint("report descriptor length %d refused", (int)length);
            status = STATUS_INVALID_PARAMETER;
        } else {
            devContext->ReadReportDescriptorFromRegistry = TRUE;
            // The context borrows this pointer from the memory object. Pointer and length must
            // change together, because one describes the other; a refused length changes neither.
            devContext->ReportDescriptor = static_cast<PUCHAR>(buffer);
            devContext->HidDescriptor.DescriptorList[0].wReportLength = static_cast<USHORT>(length);
        }
    }
    WdfRegistryClose(hKey);
    return status;
}
