/*
 * Registers the driver and builds its device: a parallel default queue that feeds
 * EvtInternalDeviceControl, a manual queue that holds reads, and a context that carries the HID
 * descriptor and the report descriptor. EvtDeviceAdd works in a fixed order, with settings on
 * DeviceInit first, then the device, then the queues and last the choice of descriptor. The power
 * and removal callbacks log and agree to the change.
 */
#include "driver/hidvane/HidVane.h"

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath)
{
    WDF_DRIVER_CONFIG config;
    WDF_DRIVER_CONFIG_INIT(&config, EvtDeviceAdd);
    return WdfDriverCreate(DriverObject, RegistryPath, WDF_NO_OBJECT_ATTRIBUTES, &config, WDF_NO_HANDLE);
}

NTSTATUS EvtDeviceAdd(WDFDRIVER Driver, PWDFDEVICE_INIT DeviceInit)
{
    (void)Driver;
    // The HID class owns power policy.
    WdfDeviceInitSetPowerPolicyOwnership(DeviceInit, FALSE);

    // Only the ID query is diverted to EvtWdmQueryIdPreprocess; other PnP requests take the
    // framework's normal path.
    UCHAR minorFunctions[] = {IRP_MN_QUERY_ID};
    NTSTATUS status = WdfDeviceInitAssignWdmIrpPreprocessCallback(DeviceInit, EvtWdmQueryIdPreprocess,
                                                                  IRP_MJ_PNP, minorFunctions, 1);
    if (!NT_SUCCESS(status))
        return status;

    WDF_PNPPOWER_EVENT_CALLBACKS pnpPowerCallbacks;
    WDF_PNPPOWER_EVENT_CALLBACKS_INIT(&pnpPowerCallbacks);
    pnpPowerCallbacks.EvtDeviceD0Exit = EvtDeviceD0Exit;
    pnpPowerCallbacks.EvtDeviceQueryRemove = EvtDeviceQueryRemove;
    pnpPowerCallbacks.EvtDeviceQueryStop = EvtDeviceStop;
    WdfDeviceInitSetPnpPowerEventCallbacks(DeviceInit, &pnpPowerCallbacks);

    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, DEVICE_EXTENSION);
    WDFDEVICE device;
    // DeviceInit is used up here, so every setting on it must come earlier. The framework zeroes
    // the new context, so InputMode starts at 0.
    status = WdfDeviceCreate(&DeviceInit, &attributes, &device);
    if (!NT_SUCCESS(status))
        return status;
    PDEVICE_EXTENSION devContext = GetDeviceContext(device);

    WDF_IO_QUEUE_CONFIG queueConfig;
    // Parallel dispatch means that handlers can run at the same time on the same device context.
    WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&queueConfig, WdfIoQueueDispatchParallel);
    queueConfig.EvtIoInternalDeviceControl = EvtInternalDeviceControl;
    queueConfig.PowerManaged = WdfFalse;
    WDFQUEUE queue;
    status = WdfIoQueueCreate(device, &queueConfig, WDF_NO_OBJECT_ATTRIBUTES, &queue);
    if (!NT_SUCCESS(status))
        return status;

    // Reads wait here until a write takes them.
    WDF_IO_QUEUE_CONFIG_INIT(&queueConfig, WdfIoQueueDispatchManual);
    queueConfig.PowerManaged = WdfFalse;
    status = WdfIoQueueCreate(device, &queueConfig, WDF_NO_OBJECT_ATTRIBUTES, &devContext->PingPongQueue);
    if (!NT_SUCCESS(status)) {
        HidVanePrint("could not create ping pong queue");
        return status;
    }

    // The defaults must be copied before the registry is read, because ReadDescriptorFromRegistry
    // overwrites just the report length inside this copy.
    devContext->HidDescriptor = G_DefaultHidDescriptor;

    status = CheckRegistryForDescriptor(device);
    // Any failure of the check selects the built-in descriptor. Once the registry has asked for
    // its own, a failed read fails the device instead of falling back.
    if (NT_SUCCESS(status)) {
        status = ReadDescriptorFromRegistry(device);
        if (!NT_SUCCESS(status)) {
            HidVanePrint("Failed to read descriptor from registry");
            return status;
        }
    } else {
        // The cast drops const to fit the field; the array itself is still constant and must not
        // be written through this pointer.
        devContext->ReportDescriptor = const_cast<PUCHAR>(G_DefaultReportDescriptor);
        HidVanePrint("Using Hard-coded Report descriptor");
        status = STATUS_SUCCESS;
    }
    return status;
}

NTSTATUS EvtDeviceD0Exit(WDFDEVICE Device, WDF_POWER_DEVICE_STATE TargetState)
{
    (void)Device;
    (void)TargetState;
    HidVanePrint("EvtDeviceD0Exit");
    return STATUS_SUCCESS;
}

NTSTATUS EvtDeviceStop(WDFDEVICE Device)
{
    (void)Device;
    HidVanePrint("EvtDeviceStop");
    return STATUS_SUCCESS;
}

NTSTATUS EvtDeviceQueryRemove(WDFDEVICE Device)
{
    (void)Device;
    HidVanePrint("device query remove");
    return STATUS_SUCCESS;
}
