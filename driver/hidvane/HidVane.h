#pragma once
// hidvane: a virtual HID minidriver that hands every written output report back as the next input
// report, with its report descriptor built in or taken from the device's registry key.

#include "driver/framework/HidMinidriver.h"
#include "driver/framework/Wdf.h"

// Every message goes to the debugger as the prefix and then the text.
#define HidVanePrint(format, ...)                                                                            \
    do {                                                                                                     \
        DbgPrint("HidVane:");                                                                                \
        DbgPrint(format "\n", ##__VA_ARGS__);                                                                \
    } while (0)

struct DEVICE_EXTENSION
{
    HID_DESCRIPTOR HidDescriptor;
    PUCHAR ReportDescriptor;
    BOOLEAN ReadReportDescriptorFromRegistry;
    UCHAR InputMode;
    WDFQUEUE PingPongQueue;
};
typedef DEVICE_EXTENSION *PDEVICE_EXTENSION;

WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DEVICE_EXTENSION, GetDeviceContext)

// Feature reports.
#define HIDVANE_FEATURE_INPUT_MODE 7
#define HIDVANE_FEATURE_MAX_CONTACT_COUNT 8
#define HIDVANE_INPUT_MODE_REPORT_LENGTH 3
#define HIDVANE_MAX_COUNT_REPORT_LENGTH 2
#define HIDVANE_MAX_CONTACT_COUNT 0xFF

// Pool tag of the device-ID answer: "HVDT" in memory order.
#define HIDVANE_POOL_TAG ((ULONG)'H' | ((ULONG)'V' << 8) | ((ULONG)'D' << 16) | ((ULONG)'T' << 24))

extern const HID_DESCRIPTOR G_DefaultHidDescriptor;
extern const UCHAR G_DefaultReportDescriptor[31];

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);
NTSTATUS EvtDeviceAdd(WDFDRIVER Driver, PWDFDEVICE_INIT DeviceInit);
VOID EvtInternalDeviceControl(WDFQUEUE Queue, WDFREQUEST Request, SIZE_T OutputBufferLength,
                              SIZE_T InputBufferLength, ULONG IoControlCode);
NTSTATUS EvtWdmQueryIdPreprocess(WDFDEVICE Device, PIRP Irp);
NTSTATUS EvtDeviceD0Exit(WDFDEVICE Device, WDF_POWER_DEVICE_STATE TargetState);
NTSTATUS EvtDeviceStop(WDFDEVICE Device);
NTSTATUS EvtDeviceQueryRemove(WDFDEVICE Device);

NTSTATUS HidMiniGetHIDDescriptor(WDFDEVICE Device, WDFREQUEST Request);
NTSTATUS HidMiniGetReportDescriptor(WDFDEVICE Device, WDFREQUEST Request);
NTSTATUS HidMiniGetDeviceAttributes(WDFREQUEST Request);
NTSTATUS ReadReport(WDFQUEUE Queue, WDFREQUEST Request, BOOLEAN *Pending);
NTSTATUS WriteReport(WDFQUEUE Queue, WDFREQUEST Request);
NTSTATUS HidMiniGetString(WDFREQUEST Request);
NTSTATUS HidMiniSetFeature(WDFQUEUE Queue, WDFREQUEST Request);
NTSTATUS HidMiniGetFeature(WDFQUEUE Queue, WDFREQUEST Request);
NTSTATUS HidMiniGetInputReport(WDFQUEUE Queue, WDFREQUEST Request);
NTSTATUS HidMiniSetOutputReport(WDFQUEUE Queue, WDFREQUEST Request);

NTSTATUS CheckRegistryForDescriptor(WDFDEVICE Device);
NTSTATUS ReadDescriptorFromRegistry(WDFDEVICE Device);
