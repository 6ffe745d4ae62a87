/*
 * Declares a small WDF interface in which objects are opaque handles and options travel in plain
 * structs. A caller fills a struct through its INIT helper, which zeroes it and stamps its size,
 * and then passes it to the matching call. Control starts at WdfDriverCreate, which records the
 * device-add callback. That callback receives a PWDFDEVICE_INIT, sets its options and trades it
 * for a device in WdfDeviceCreate, which has to happen before queues can be created on the device.
 * Requests arrive through a queue callback, may be parked in a manual queue, and end in one of the
 * two completion calls.
 */
#pragma once
// The framework calls and types that hidvane uses, as the stand-in provides them. Objects are handles;
// every call checks its handle, so a call on a completed request is caught instead of touching freed
// memory.

#include "driver/framework/NtDefs.h"

// Each handle type points to its own struct, so passing a queue where a request is expected fails
// to compile. The structs are only declared here, which keeps users of this header from reading
// through a handle.
struct WDFDRIVER__;
struct WDFDEVICE__;
struct WDFQUEUE__;
struct WDFREQUEST__;
struct WDFMEMORY__;
struct WDFKEY__;
struct WDFDEVICE_INIT;
typedef WDFDRIVER__ *WDFDRIVER;
typedef WDFDEVICE__ *WDFDEVICE;
typedef WDFQUEUE__ *WDFQUEUE;
typedef WDFREQUEST__ *WDFREQUEST;
typedef WDFMEMORY__ *WDFMEMORY;
typedef WDFKEY__ *WDFKEY;
typedef WDFDEVICE_INIT *PWDFDEVICE_INIT;
// Being a plain PVOID, this accepts every handle type by implicit conversion. Calls that take it
// get no help from the compiler and depend on the lookup at run time.
typedef PVOID WDFOBJECT;

#define WDF_NO_HANDLE nullptr
#define WDF_NO_OBJECT_ATTRIBUTES nullptr

// Typed object contexts.
struct WDF_OBJECT_CONTEXT_TYPE_INFO
{
    PCSTR ContextName;
    SIZE_T ContextSize;
};
typedef const WDF_OBJECT_CONTEXT_TYPE_INFO *PCWDF_OBJECT_CONTEXT_TYPE_INFO;

struct WDF_OBJECT_ATTRIBUTES
{
    ULONG Size;
    // WdfRegistryQueryMemory uses this as the owner of the memory it creates and falls back to the
    // driver when it is null.
    WDFOBJECT ParentObject;
    // Identifies the context type by the address of its info record, not by name or size. Null
    // creates a device without a context.
    PCWDF_OBJECT_CONTEXT_TYPE_INFO ContextTypeInfo;
};
typedef WDF_OBJECT_ATTRIBUTES *PWDF_OBJECT_ATTRIBUTES;

// Overwrites the whole struct, so ParentObject has to be set after this call or it is lost.
inline VOID WDF_OBJECT_ATTRIBUTES_INIT(PWDF_OBJECT_ATTRIBUTES attributes)
{
    *attributes = WDF_OBJECT_ATTRIBUTES{};
    attributes->Size = sizeof(WDF_OBJECT_ATTRIBUTES);
}

// Yields null for a handle that is not a live device or for a type other than the one the device
// was created with.
PVOID WdfObjectGetTypedContextWorker(WDFOBJECT handle, PCWDF_OBJECT_CONTEXT_TYPE_INFO typeInfo);

// Generates an info record and a typed accessor for one context type. The record is a static
// inside an inline function, so all translation units share one address, and the context lookup
// relies on that when it compares pointers. The type must be a single identifier, because it is
// pasted into a function name.
#define WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(type, accessor)                                                   \
    inline PCWDF_OBJECT_CONTEXT_TYPE_INFO WdfContextTypeInfoOf_##type()                                      \
    {                                                                                                        \
        static const WDF_OBJECT_CONTEXT_TYPE_INFO info = {#type, sizeof(type)};                              \
        return &info;                                                                                        \
    }                                                                                                        \
    inline type *accessor(WDFOBJECT handle)                                                                  \
    {                                                                                                        \
        return static_cast<type *>(WdfObjectGetTypedContextWorker(handle, WdfContextTypeInfoOf_##type()));   \
    }

// The do/while wrapper makes the two statements behave as one, for instance under an if without
// braces. It resets the attributes first, so other fields are filled in afterwards.
#define WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(attributes, type)                                            \
    do {                                                                                                     \
        WDF_OBJECT_ATTRIBUTES_INIT(attributes);                                                              \
        (attributes)->ContextTypeInfo = WdfContextTypeInfoOf_##type();                                       \
    } while (0)

// Driver.
typedef NTSTATUS (*PFN_WDF_DRIVER_DEVICE_ADD)(WDFDRIVER driver, PWDFDEVICE_INIT deviceInit);

struct WDF_DRIVER_CONFIG
{
    // WdfDriverCreate rejects a config whose Size is not exactly sizeof(WDF_DRIVER_CONFIG), so a
    // struct that skipped its INIT helper is refused.
    ULONG Size;
    PFN_WDF_DRIVER_DEVICE_ADD EvtDriverDeviceAdd;
};
typedef WDF_DRIVER_CONFIG *PWDF_DRIVER_CONFIG;

inline VOID WDF_DRIVER_CONFIG_INIT(PWDF_DRIVER_CONFIG config, PFN_WDF_DRIVER_DEVICE_ADD evtDeviceAdd)
{
    *config = WDF_DRIVER_CONFIG{};
    config->Size = sizeof(WDF_DRIVER_CONFIG);
    config->EvtDriverDeviceAdd = evtDeviceAdd;
}

NTSTATUS WdfDriverCreate(PDRIVER_OBJECT driverObject, PCUNICODE_STRING registryPath,
                         PWDF_OBJECT_ATTRIBUTES driverAttributes, PWDF_DRIVER_CONFIG driverConfig,
                         WDFDRIVER *driver);

// Device initialisation and PnP/power callbacks.
enum WDF_POWER_DEVICE_STATE
{
    WdfPowerDeviceInvalid = 0,
    WdfPowerDeviceD0,
    WdfPowerDeviceD1,
    WdfPowerDeviceD2,
    WdfPowerDeviceD3,
    WdfPowerDeviceD3Final,
};

typedef NTSTATUS (*PFN_WDF_DEVICE_D0_EXIT)(WDFDEVICE device, WDF_POWER_DEVICE_STATE targetState);
typedef NTSTATUS (*PFN_WDF_DEVICE_QUERY_STOP)(WDFDEVICE device);
typedef NTSTATUS (*PFN_WDF_DEVICE_QUERY_REMOVE)(WDFDEVICE device);

// Callbacks that the driver does not set stay null after the INIT helper. The whole struct is
// copied into the device init, so the caller's copy may be a local variable.
struct WDF_PNPPOWER_EVENT_CALLBACKS
{
    ULONG Size;
    PFN_WDF_DEVICE_D0_EXIT EvtDeviceD0Exit;
    PFN_WDF_DEVICE_QUERY_STOP EvtDeviceQueryStop;
    PFN_WDF_DEVICE_QUERY_REMOVE EvtDeviceQueryRemove;
};
typedef WDF_PNPPOWER_EVENT_CALLBACKS *PWDF_PNPPOWER_EVENT_CALLBACKS;

inline VOID WDF_PNPPOWER_EVENT_CALLBACKS_INIT(PWDF_PNPPOWER_EVENT_CALLBACKS callbacks)
{
    *callbacks = WDF_PNPPOWER_EVENT_CALLBACKS{};
    callbacks->Size = sizeof(WDF_PNPPOWER_EVENT_CALLBACKS);
}

typedef NTSTATUS (*PFN_WDFDEVICE_WDM_IRP_PREPROCESS)(WDFDEVICE device, PIRP irp);

VOID WdfDeviceInitSetPowerPolicyOwnership(PWDFDEVICE_INIT deviceInit, BOOLEAN isPowerPolicyOwner);
// The minor codes are copied during the call, so the array need not outlive it. A null array is
// accepted only with a count of zero.
NTSTATUS WdfDeviceInitAssignWdmIrpPreprocessCallback(
    PWDFDEVICE_INIT deviceInit, PFN_WDFDEVICE_WDM_IRP_PREPROCESS evtDeviceWdmIrpPreprocess,
    UCHAR majorFunction, PUCHAR minorFunctions, ULONG numMinorFunctions);
VOID WdfDeviceInitSetPnpPowerEventCallbacks(PWDFDEVICE_INIT deviceInit,
                                            PWDF_PNPPOWER_EVENT_CALLBACKS pnpPowerEventCallbacks);
NTSTATUS WdfDeviceCreate(PWDFDEVICE_INIT *deviceInit, PWDF_OBJECT_ATTRIBUTES deviceAttributes,
                         WDFDEVICE *device);

// Queues.
enum WDF_IO_QUEUE_DISPATCH_TYPE
{
    // Zero is reserved for an invalid type, so a config that was merely zeroed is refused by
    // WdfIoQueueCreate.
    WdfIoQueueDispatchInvalid = 0,
    WdfIoQueueDispatchSequential,
    WdfIoQueueDispatchParallel,
    // Requests wait in such a queue until the driver asks for them with
    // WdfIoQueueRetrieveNextRequest. It is also the one type that WdfRequestForwardToIoQueue
    // accepts as a destination.
    WdfIoQueueDispatchManual,
};

enum WDF_TRI_STATE
{
    WdfFalse = FALSE,
    WdfTrue = TRUE,
    // A third value next to FALSE and TRUE, so that leaving the choice to the framework can be
    // told apart from an explicit no.
    WdfUseDefault = 2,
};

typedef VOID (*PFN_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL)(WDFQUEUE queue, WDFREQUEST request,
                                                            SIZE_T outputBufferLength,
                                                            SIZE_T inputBufferLength, ULONG ioControlCode);

struct WDF_IO_QUEUE_CONFIG
{
    ULONG Size;
    WDF_IO_QUEUE_DISPATCH_TYPE DispatchType;
    WDF_TRI_STATE PowerManaged;
    // A device may have one default queue; creating a second one fails.
    BOOLEAN DefaultQueue;
    PFN_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL EvtIoInternalDeviceControl;
};
typedef WDF_IO_QUEUE_CONFIG *PWDF_IO_QUEUE_CONFIG;

inline VOID WDF_IO_QUEUE_CONFIG_INIT(PWDF_IO_QUEUE_CONFIG config, WDF_IO_QUEUE_DISPATCH_TYPE dispatchType)
{
    *config = WDF_IO_QUEUE_CONFIG{};
    config->Size = sizeof(WDF_IO_QUEUE_CONFIG);
    config->DispatchType = dispatchType;
    // Must be set explicitly, because the zero left by the reset would read as WdfFalse and not as
    // the default.
    config->PowerManaged = WdfUseDefault;
}

inline VOID WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(PWDF_IO_QUEUE_CONFIG config,
                                                   WDF_IO_QUEUE_DISPATCH_TYPE dispatchType)
{
    // The base helper wipes the struct, so it has to run before DefaultQueue is set.
    WDF_IO_QUEUE_CONFIG_INIT(config, dispatchType);
    config->DefaultQueue = TRUE;
}

NTSTATUS WdfIoQueueCreate(WDFDEVICE device, PWDF_IO_QUEUE_CONFIG config,
                          PWDF_OBJECT_ATTRIBUTES queueAttributes, WDFQUEUE *queue);
WDFDEVICE WdfIoQueueGetDevice(WDFQUEUE queue);
NTSTATUS WdfIoQueueRetrieveNextRequest(WDFQUEUE queue, WDFREQUEST *outRequest);

// Requests.
enum WDF_REQUEST_TYPE
{
    // Zero is a real request type here. Parameters that were initialised but not filled in
    // therefore read as a create request.
    WdfRequestTypeCreate = 0x0,
    WdfRequestTypeDeviceControl = 0xE,
    WdfRequestTypeDeviceControlInternal = 0xF,
};

struct WDF_REQUEST_PARAMETERS
{
    // Narrower than the ULONG Size fields of the other structs. WdfRequestGetParameters does not
    // check it.
    USHORT Size;
    UCHAR MinorFunction;
    WDF_REQUEST_TYPE Type;
    union {
        struct
        {
            SIZE_T OutputBufferLength;
            SIZE_T InputBufferLength;
            ULONG IoControlCode;
            // Carries a pointer-sized value as the sender supplied it, which need not be an
            // address: HidMiniGetString reads a string id from it.
            PVOID Type3InputBuffer;
        } DeviceIoControl;
    } Parameters;
};
typedef WDF_REQUEST_PARAMETERS *PWDF_REQUEST_PARAMETERS;

inline VOID WDF_REQUEST_PARAMETERS_INIT(PWDF_REQUEST_PARAMETERS parameters)
{
    *parameters = WDF_REQUEST_PARAMETERS{};
    parameters->Size = sizeof(WDF_REQUEST_PARAMETERS);
}

NTSTATUS WdfRequestForwardToIoQueue(WDFREQUEST request, WDFQUEUE destinationQueue);
WDFQUEUE WdfRequestGetIoQueue(WDFREQUEST request);
VOID WdfRequestGetParameters(WDFREQUEST request, PWDF_REQUEST_PARAMETERS parameters);
NTSTATUS WdfRequestRetrieveOutputMemory(WDFREQUEST request, WDFMEMORY *memory);
NTSTATUS WdfRequestRetrieveOutputBuffer(WDFREQUEST request, SIZE_T minimumRequiredSize, PVOID *buffer,
                                        SIZE_T *length);
PIRP WdfRequestWdmGetIrp(WDFREQUEST request);
VOID WdfRequestSetInformation(WDFREQUEST request, ULONG_PTR information);
VOID WdfRequestComplete(WDFREQUEST request, NTSTATUS status);
VOID WdfRequestCompleteWithInformation(WDFREQUEST request, NTSTATUS status, ULONG_PTR information);

// Memory.
NTSTATUS WdfMemoryCopyFromBuffer(WDFMEMORY destinationMemory, SIZE_T destinationOffset, PVOID buffer,
                                 SIZE_T numBytesToCopyFrom);
PVOID WdfMemoryGetBuffer(WDFMEMORY memory, SIZE_T *bufferSize);

// Registry.
#define PLUGPLAY_REGKEY_DEVICE 1
#define PLUGPLAY_REGKEY_DRIVER 2

#define REG_NONE 0
#define REG_SZ 1
#define REG_BINARY 3
#define REG_DWORD 4

NTSTATUS WdfDeviceOpenRegistryKey(WDFDEVICE device, ULONG deviceInstanceKeyType, ACCESS_MASK desiredAccess,
                                  PWDF_OBJECT_ATTRIBUTES keyAttributes, WDFKEY *key);
NTSTATUS WdfRegistryQueryULong(WDFKEY key, PCUNICODE_STRING valueName, PULONG value);
NTSTATUS WdfRegistryQueryMemory(WDFKEY key, PCUNICODE_STRING valueName, POOL_TYPE poolType,
                                PWDF_OBJECT_ATTRIBUTES memoryAttributes, WDFMEMORY *memory, PULONG valueType);
VOID WdfRegistryClose(WDFKEY key);
