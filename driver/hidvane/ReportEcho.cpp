#include "driver/hidvane/HidVane.h"

NTSTATUS ReadReport(WDFQUEUE Queue, WDFREQUEST Request, BOOLEAN *Pending)
{
    HidVanePrint("ReadReport Entry");
    PDEVICE_EXTENSION devContext = GetDeviceContext(WdfIoQueueGetDevice(Queue));
    // Held until a write brings the bytes of the next input report.
    NTSTATUS status = WdfRequestForwardToIoQueue(Request, devContext->PingPongQueue);
    if (!NT_SUCCESS(status)) {
        HidVanePrint("could not forward request to ping pong queue");
        return status;
    }
    *Pending = TRUE;
    HidVanePrint("ReadReport Exit = 0x%x", status);
    return status;
}

NTSTATUS WriteReport(WDFQUEUE Queue, WDFREQUEST Request)
{
    HidVanePrint("Entering WriteReport");
    PDEVICE_EXTENSION devContext = GetDeviceContext(WdfIoQueueGetDevice(Queue));

    WDF_REQUEST_PARAMETERS params;
    WDF_REQUEST_PARAMETERS_INIT(&params);
    WdfRequestGetParameters(Request, &params);
    PIRP irp = WdfRequestWdmGetIrp(Request);
    PHID_XFER_PACKET packet = static_cast<PHID_XFER_PACKET>(irp->UserBuffer);
    if (!packet) {
        HidVanePrint("packet is null");
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    // The packet is checked before anything of it is read: a short input, a missing report buffer or
    // an empty report is refused, and a held read is only taken for a report that can be sent.
    if (params.Parameters.DeviceIoControl.InputBufferLength < sizeof(HID_XFER_PACKET)) {
        HidVanePrint("input buffer too small:%d", (int)params.Parameters.DeviceIoControl.InputBufferLength);
        return STATUS_BUFFER_TOO_SMALL;
    }
    if (!packet->reportBuffer) {
        HidVanePrint("report buffer is null");
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    if (packet->reportBufferLen == 0) {
        HidVanePrint("report buffer length is 0");
        return STATUS_INVALID_BUFFER_SIZE;
    }

    WDFREQUEST readRequest;
    NTSTATUS status = WdfIoQueueRetrieveNextRequest(devContext->PingPongQueue, &readRequest);
    if (!NT_SUCCESS(status)) {
        HidVanePrint("could not retrieve read request from pingpong queue");
        return status;
    }

    WDFMEMORY memory;
    status = WdfRequestRetrieveOutputMemory(readRequest, &memory);
    if (!NT_SUCCESS(status)) {
        HidVanePrint("could not get output memory");
        WdfRequestComplete(readRequest, status);
        return status;
    }
    // The copy is bounded by the read's buffer: a longer report fails the read and the write.
    status = WdfMemoryCopyFromBuffer(memory, 0, packet->reportBuffer, packet->reportBufferLen);
    if (!NT_SUCCESS(status)) {
        HidVanePrint("WdfMemoryCopyFromBuffer failed 0x%x", status);
        WdfRequestComplete(readRequest, status);
        return status;
    }

    HidVanePrint("ReportId: %d, Sending packet:", packet->reportId);
    for (ULONG i = 0; i < packet->reportBufferLen; i++)
        HidVanePrint("%d = %x", (int)i, packet->reportBuffer[i]);
    HidVanePrint("------------Packet end---------------");

    WdfRequestCompleteWithInformation(readRequest, STATUS_SUCCESS, packet->reportBufferLen);
    HidVanePrint("Exiting WriteReport");
    WdfRequestSetInformation(Request, 0);
    return STATUS_SUCCESS;
}
