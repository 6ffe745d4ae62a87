#include "driver/hidvane/HidVane.h"

#include <cstring>

// The device ID and the hardware IDs of the virtual child: one multi-string, three NULs at its end.
static const WCHAR G_DeviceId[] = u"HID\\HidVaneDevice\0\0";

NTSTATUS EvtWdmQueryIdPreprocess(WDFDEVICE Device, PIRP Irp)
{
    (void)Device;
    PIO_STACK_LOCATION irpStack = IoGetCurrentIrpStackLocation(Irp);
    NTSTATUS status = Irp->IoStatus.Status;

    // The query is the HID class's for its child when the two drivers above this one sit on different
    // device objects; with fewer than two drivers above there is nothing to compare, and the query is
    // taken for the system's own.
    bool fromHidClass = false;
    if (Irp->CurrentLocation + 2 <= Irp->StackCount) {
        PIO_STACK_LOCATION previousSp = irpStack + 1;
        PIO_STACK_LOCATION hidClassSp = irpStack + 2;
        fromHidClass = previousSp->DeviceObject != hidClassSp->DeviceObject;
    }

    if (fromHidClass) {
        const BUS_QUERY_ID_TYPE idType = irpStack->Parameters.QueryId.IdType;
        if (idType == BusQueryDeviceID || idType == BusQueryHardwareIDs) {
            PWCHAR buffer = static_cast<PWCHAR>(
                ExAllocatePoolWithTag(NonPagedPool, sizeof(G_DeviceId), HIDVANE_POOL_TAG));
            if (buffer) {
                std::memcpy(buffer, G_DeviceId, sizeof(G_DeviceId));
                status = STATUS_SUCCESS;
                Irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(buffer);
            } else {
                status = STATUS_INSUFFICIENT_RESOURCES;
            }
            Irp->IoStatus.Status = status;
        }
    }
    IoCompleteRequest(Irp, IO_NO_INCREMENT);
    return status;
}
