/*
 * Answers the feature-report requests, whose one piece of lasting state is InputMode in the device
 * context: HidMiniSetFeature stores it and HidMiniGetFeature reads it back, along with a fixed
 * contact count. Both find a HID_XFER_PACKET through the IRP's UserBuffer, check the packet and
 * its report buffer, and take the report ID from the first byte of the report. They return a
 * status and leave completion to the dispatcher. The input and output report handlers accept the
 * request without moving data.
 */
#include "driver/hidvane/HidVane.h"

NTSTATUS HidMiniSetFeature(WDFQUEUE Queue, WDFREQUEST Request)
{
    PDEVICE_EXTENSION devContext = GetDeviceContext(WdfIoQueueGetDevice(Queue));
    WDF_REQUEST_PARAMETERS params;
    WDF_REQUEST_PARAMETERS_INIT(&params);
    WdfRequestGetParameters(Request, &params);
    // This length is that of the packet structure, not of the report; the report's own length is
    // in reportBufferLen and is checked separately.
    if (params.Parameters.DeviceIoControl.InputBufferLength < sizeof(HID_XFER_PACKET)) {
        HidVanePrint("input buffer too small:%d", (int)params.Parameters.DeviceIoControl.InputBufferLength);
        return STATUS_BUFFER_TOO_SMALL;
    }
    PHID_XFER_PACKET featurePacket = static_cast<PHID_XFER_PACKET>(WdfRequestWdmGetIrp(Request)->UserBuffer);
    if (!featurePacket) {
        HidVanePrint("featurePacket == null");
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    // Three bytes are required although just the first two are read. A report of 7, 2 is refused,
    // while 7, 2, 0 sets mode 2.
    if (featurePacket->reportBufferLen < HIDVANE_INPUT_MODE_REPORT_LENGTH) {
        HidVanePrint("wrong feature report length expected: %d, actual %d !",
                     HIDVANE_INPUT_MODE_REPORT_LENGTH, (int)featurePacket->reportBufferLen);
        return STATUS_INVALID_BUFFER_SIZE;
    }
    if (!featurePacket->reportBuffer) {
        HidVanePrint("feature report buffer is null");
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    const UCHAR reportId = featurePacket->reportBuffer[0];
    if (reportId != HIDVANE_FEATURE_INPUT_MODE) {
        // The device has no other settable feature report.
        HidVanePrint("wrong report id: %d", reportId);
        return STATUS_INVALID_PARAMETER;
    }
    const UCHAR newMode = featurePacket->reportBuffer[1];
    HidVanePrint("new mode: %d", newMode);
    HidVanePrint("current mode: %d", devContext->InputMode);
    // Modes 0, 1 and 2 are accepted. A refused value leaves the stored mode as it was, since the
    // store comes after this check.
    if (newMode > 2) {
        HidVanePrint("invalid input mode");
        return STATUS_INVALID_PARAMETER;
    }
    devContext->InputMode = newMode;
    return STATUS_SUCCESS;
}

NTSTATUS HidMiniGetFeature(WDFQUEUE Queue, WDFREQUEST Request)
{
    PDEVICE_EXTENSION devContext = GetDeviceContext(WdfIoQueueGetDevice(Queue));
    WDF_REQUEST_PARAMETERS params;
    WDF_REQUEST_PARAMETERS_INIT(&params);
    WdfRequestGetParameters(Request, &params);
    if (params.Parameters.DeviceIoControl.OutputBufferLength < sizeof(HID_XFER_PACKET)) {
        HidVanePrint("output buffer: %d too small",
                     (int)params.Parameters.DeviceIoControl.OutputBufferLength);
        return STATUS_BUFFER_TOO_SMALL;
    }
    PHID_XFER_PACKET featurePacket = static_cast<PHID_XFER_PACKET>(WdfRequestWdmGetIrp(Request)->UserBuffer);
    if (!featurePacket) {
        HidVanePrint("featurePacket == NULL");
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    // The ID is read from the buffer, so at least one byte must be there before the next step.
    if (!featurePacket->reportBuffer || featurePacket->reportBufferLen == 0) {
        HidVanePrint("feature report buffer is null");
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    const UCHAR reportId = featurePacket->reportBuffer[0];
    const ULONG length = featurePacket->reportBufferLen;
    // The caller puts the wanted ID in byte 0 and the answer goes into byte 1. With mode 2 stored,
    // 7, 0, 0 comes back as 7, 2, 0; further bytes keep what the caller put there. A known ID with
    // too short a buffer ends in the same error as an unknown ID.
    if (reportId == HIDVANE_FEATURE_INPUT_MODE && length >= HIDVANE_INPUT_MODE_REPORT_LENGTH) {
        featurePacket->reportBuffer[1] = devContext->InputMode;
    } else if (reportId == HIDVANE_FEATURE_MAX_CONTACT_COUNT && length >= HIDVANE_MAX_COUNT_REPORT_LENGTH) {
        featurePacket->reportBuffer[1] = HIDVANE_MAX_CONTACT_COUNT;
    } else {
        HidVanePrint(
            "wrong feature report id or length expected ids: Feature:%d, MaxCount:%d actual:%d expected "
            "length: feature:%d, or maxcount:%d actual:%d!",
            HIDVANE_FEATURE_INPUT_MODE, HIDVANE_FEATURE_MAX_CONTACT_COUNT, reportId,
            HIDVANE_INPUT_MODE_REPORT_LENGTH, HIDVANE_MAX_COUNT_REPORT_LENGTH, (int)length);
        return STATUS_INVALID_PARAMETER;
    }
    return STATUS_SUCCESS;
}

NTSTATUS HidMiniGetInputReport(WDFQUEUE Queue, WDFREQUEST Request)
{
    (void)Queue;
    (void)Request;
    HidVanePrint("get input");
    return STATUS_SUCCESS;
}

NTSTATUS HidMiniSetOutputReport(WDFQUEUE Queue, WDFREQUEST Request)
{
    (void)Queue;
    (void)Request;
    HidVanePrint("set output");
    return STATUS_SUCCESS;
}
