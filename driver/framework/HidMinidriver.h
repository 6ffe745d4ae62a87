/*
 * Fixes the numbers and memory layouts both sides of a HID request must share. It holds no
 * functions, and its static assertions stop the build when a structure's size drifts.
 */
#pragma once
// What the HID class and a HID minidriver exchange: request codes, descriptors, attributes and the
// transfer packet, as the stand-in defines them.

#include "driver/framework/NtDefs.h"

#define IOCTL_HID_GET_DEVICE_DESCRIPTOR 0xB0003u
#define IOCTL_HID_GET_REPORT_DESCRIPTOR 0xB0007u
#define IOCTL_HID_READ_REPORT 0xB000Bu
#define IOCTL_HID_WRITE_REPORT 0xB000Fu
#define IOCTL_HID_GET_STRING 0xB0013u
#define IOCTL_HID_ACTIVATE_DEVICE 0xB001Fu
#define IOCTL_HID_DEACTIVATE_DEVICE 0xB0023u
#define IOCTL_HID_GET_DEVICE_ATTRIBUTES 0xB0027u
#define IOCTL_HID_SET_FEATURE 0xB0191u
#define IOCTL_HID_GET_FEATURE 0xB0192u
#define IOCTL_HID_SET_OUTPUT_REPORT 0xB0195u
#define IOCTL_HID_GET_INPUT_REPORT 0xB01A2u

#define HID_HID_DESCRIPTOR_TYPE 0x21
#define HID_REPORT_DESCRIPTOR_TYPE 0x22

#define HID_STRING_ID_IMANUFACTURER 14
#define HID_STRING_ID_IPRODUCT 15
#define HID_STRING_ID_ISERIALNUMBER 16

#pragma pack(push, 1)
// The header takes 6 bytes and the one list entry 3, giving 9. Without packing, the entry's length
// field would be aligned and the total would be 10.
struct HID_DESCRIPTOR
{
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT bcdHID;
    UCHAR bCountry;
    UCHAR bNumDescriptors;
    struct _HID_DESCRIPTOR_DESC_LIST
    {
        UCHAR bReportType;
        USHORT wReportLength;
    } DescriptorList[1];
};
#pragma pack(pop)
typedef HID_DESCRIPTOR *PHID_DESCRIPTOR;
static_assert(sizeof(HID_DESCRIPTOR) == 9, "the HID descriptor is 9 packed bytes");

// Four bytes of Size, three 2-byte numbers and 22 reserved bytes make 32, with no padding.
struct HID_DEVICE_ATTRIBUTES
{
    ULONG Size;
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
    USHORT Reserved[11];
};
typedef HID_DEVICE_ATTRIBUTES *PHID_DEVICE_ATTRIBUTES;
static_assert(sizeof(HID_DEVICE_ATTRIBUTES) == 32, "the device attributes are 32 bytes");

// The fields take 13 bytes and pointer alignment rounds them to 16, so a 32-bit build fails the
// assertion.
struct HID_XFER_PACKET
{
    PUCHAR reportBuffer;
    ULONG reportBufferLen;
    UCHAR reportId;
};
typedef HID_XFER_PACKET *PHID_XFER_PACKET;
static_assert(sizeof(HID_XFER_PACKET) == 16, "one transfer packet is 16 bytes on a 64-bit system");
