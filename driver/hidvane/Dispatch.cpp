/*
 * Takes the HID class's internal device-control requests from the default queue, passes each to
 * the handler for its code and completes it with the status that handler returns. Handlers do not
 * complete the request they are given, so one completion at the end answers the successes, the
 * failures and the unknown codes alike. The exception is a read that ReadReport has moved to the
 * ping-pong queue: it is no longer this function's to complete, and the function returns without
 * touching it.
 */
#include "driver/hidvane/HidVane.h"

VOID EvtInternalDeviceControl(WDFQUEUE Queue, WDFREQUEST Request, SIZE_T OutputBufferLength,
                              SIZE_T InputBufferLength, ULONG IoControlCode)
{
    (void)OutputBufferLength;
    (void)InputBufferLength;
    WDFDEVICE device = WdfIoQueueGetDevice(Queue);
    NTSTATUS status = STATUS_SUCCESS;
    // ReadReport sets this after its forward succeeds. When the forward fails it stays FALSE, so
    // the read is still owned here and is completed below with the error.
    BOOLEAN pending = FALSE;

    switch (IoControlCode) {
    case IOCTL_HID_GET_DEVICE_DESCRIPTOR:
        HidVanePrint("IOCTL_HID_GET_DEVICE_DESCRIPTOR");
        status = HidMiniGetHIDDescriptor(device, Request);
        break;
    case IOCTL_HID_GET_REPORT_DESCRIPTOR:
        HidVanePrint("IOCTL_HID_GET_REPORT_DESCRIPTOR");
        status = HidMiniGetReportDescriptor(device, Request);
        break;
    case IOCTL_HID_READ_REPORT:
        HidVanePrint("IOCTL_HID_READ_REPORT");
        status = ReadReport(Queue, Request, &pending);
        break;
    case IOCTL_HID_WRITE_REPORT:
        HidVanePrint("IOCTL_HID_WRITE_REPORT");
        status = WriteReport(Queue, Request);
        break;
    case IOCTL_HID_GET_STRING:
        HidVanePrint("IOCTL_HID_GET_STRING");
        status = HidMiniGetString(Request);
        break;
    case IOCTL_HID_ACTIVATE_DEVICE:
        HidVanePrint("IOCTL_HID_ACTIVATE_DEVICE");
        status = STATUS_NOT_SUPPORTED;
        break;
    case IOCTL_HID_DEACTIVATE_DEVICE:
        HidVanePrint("IOCTL_HID_DEACTIVATE_DEVICE");
        status = STATUS_NOT_SUPPORTED;
        break;
    case IOCTL_HID_GET_DEVICE_ATTRIBUTES:
        HidVanePrint("IOCTL_HID_GET_DEVICE_ATTRIBUTES");
        status = HidMiniGetDeviceAttributes(Request);
        break;
    case IOCTL_HID_SET_FEATURE:
        HidVanePrint("IOCTL_HID_SET_FEATURE");
        status = HidMiniSetFeature(Queue, Request);
        break;
    case IOCTL_HID_GET_FEATURE:
        HidVanePrint("IOCTL_HID_GET_FEATURE");
        status = HidMiniGetFeature(Queue, Request);
        break;
    case IOCTL_HID_SET_OUTPUT_REPORT:
        HidVanePrint("IOCTL_HID_SET_OUTPUT_REPORT");
        status = HidMiniSetOutputReport(Queue, Request);
        break;
    case IOCTL_HID_GET_INPUT_REPORT:
        HidVanePrint("IOCTL_HID_GET_INPUT_REPORT");
        status = HidMiniGetInputReport(Queue, Request);
        break;
    default:
        HidVanePrint("Unknown or unsupported IOCTL (%x)", IoControlCode);
        status = STATUS_NOT_SUPPORTED;
        break;
    }

    if (pending) {
        // A held read belongs to the ping-pong queue now; only a write or a cancel completes it.
        HidVanePrint("request is pending, status: 0x%x", status);
        return;
    }
    // This call carries a status but no byte count, so a handler that returns data must set the
    // request's information before it returns. The request may be gone afterwards, which is why
    // the message below uses the local status.
    WdfRequestComplete(Request, status);
    HidVanePrint("request is completed with status: 0x%x", status);
}
