// The framework calls of the stand-in. Each checks its handles; misuse is recorded as a violation and
// answered with a failure status instead of undefined behaviour.

#include "driver/framework/FrameworkState.h"

#include <cstring>

using namespace wdfsim;

namespace {
// Length counts bytes, not characters, and the buffer need not be terminated, so the count is
// divided by the character size: a Length of 8 with two-byte characters gives 4. A null name or
// null buffer becomes the empty string, which is then looked up like any other name.
std::u16string nameOf(PCUNICODE_STRING name)
{
    if (!name || !name->Buffer)
        return std::u16string();
    return std::u16string(name->Buffer, name->Length / sizeof(WCHAR));
}
} // namespace

// Only devices are looked up, so the accessors generated in the header work on device handles
// alone.
PVOID WdfObjectGetTypedContextWorker(WDFOBJECT handle, PCWDF_OBJECT_CONTEXT_TYPE_INFO typeInfo)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    DeviceObj *device = s.find<DeviceObj>(handle, Kind::Device, "WdfObjectGetTypedContext");
    if (!device)
        return nullptr;
    // Compares the address of the info record. A device created without a context type fails here
    // as well, since the caller's record differs from the null it holds.
    if (device->contextType != typeInfo) {
        s.violation("WdfObjectGetTypedContext: the object has no context of that type");
        return nullptr;
    }
    return device->context.data();
}

// Sets up the root object that WdfDeviceCreate later uses as the parent of the device. It succeeds
// once; while a driver exists, a further call fails and leaves the first one untouched.
NTSTATUS WdfDriverCreate(PDRIVER_OBJECT driverObject, PCUNICODE_STRING registryPath,
                         PWDF_OBJECT_ATTRIBUTES driverAttributes, PWDF_DRIVER_CONFIG driverConfig,
                         WDFDRIVER *driver)
{
    (void)driverAttributes;
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    NTSTATUS status;
    // Fault injection comes before the argument checks here, so an injected status is returned
    // even for bad arguments, and nothing has been created yet.
    if (s.takeFault(Call::DriverCreate, &status))
        return status;
    if (!driverObject || !registryPath || !driverConfig || driverConfig->Size != sizeof(WDF_DRIVER_CONFIG)) {
        s.violation("WdfDriverCreate: bad arguments");
        return STATUS_INVALID_PARAMETER;
    }
    if (s.driver) {
        s.violation("WdfDriverCreate: called twice");
        return STATUS_INVALID_DEVICE_STATE;
    }
    s.driver = new DriverObj;
    // Copies the config, so the caller may keep its own on the stack.
    s.driver->config = *driverConfig;
    s.adopt(nullptr, s.driver);
    // The handle is optional; passing WDF_NO_HANDLE still creates the driver.
    if (driver)
        *driver = handleOf<WDFDRIVER>(s.driver);
    return STATUS_SUCCESS;
}

// Has no status to return and only stores the flag. It takes effect when WdfDeviceCreate copies
// it, so it must be called before that.
VOID WdfDeviceInitSetPowerPolicyOwnership(PWDFDEVICE_INIT deviceInit, BOOLEAN isPowerPolicyOwner)
{
    deviceInit->powerPolicyOwner = isPowerPolicyOwner != FALSE;
}

// Stores one callback for one major code and a list of minors. A second call replaces the earlier
// registration instead of adding to it.
NTSTATUS WdfDeviceInitAssignWdmIrpPreprocessCallback(
    PWDFDEVICE_INIT deviceInit, PFN_WDFDEVICE_WDM_IRP_PREPROCESS evtDeviceWdmIrpPreprocess,
    UCHAR majorFunction, PUCHAR minorFunctions, ULONG numMinorFunctions)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    NTSTATUS status;
    if (s.takeFault(Call::AssignPreprocess, &status))
        return status;
    if (!evtDeviceWdmIrpPreprocess || (numMinorFunctions > 0 && !minorFunctions))
        return STATUS_INVALID_PARAMETER;
    deviceInit->preprocess = evtDeviceWdmIrpPreprocess;
    deviceInit->preprocessMajor = majorFunction;
    // Replaces the old list with a copy of the caller's array. With a count of zero the range is
    // empty, which is why a null pointer is acceptable in that case.
    deviceInit->preprocessMinors.assign(minorFunctions, minorFunctions + numMinorFunctions);
    return STATUS_SUCCESS;
}

VOID WdfDeviceInitSetPnpPowerEventCallbacks(PWDFDEVICE_INIT deviceInit,
                                            PWDF_PNPPOWER_EVENT_CALLBACKS pnpPowerEventCallbacks)
{
    // Copies the struct as a whole, so a later call also clears callbacks that it leaves null.
    deviceInit->pnp = *pnpPowerEventCallbacks;
}

// Turns the init block into a device. Settings are copied one by one, so a new field in the init
// block has no effect on the device until it is copied here too. On failure the init block is
// neither consumed nor cleared, and the caller still holds it.
NTSTATUS WdfDeviceCreate(PWDFDEVICE_INIT *deviceInit, PWDF_OBJECT_ATTRIBUTES deviceAttributes,
                         WDFDEVICE *device)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    NTSTATUS status;
    if (s.takeFault(Call::DeviceCreate, &status))
        return status;
    // An init block serves for one device. The consumed flag catches a caller that kept its own
    // copy of the pointer after an earlier success.
    if (!deviceInit || !*deviceInit || (*deviceInit)->consumed || !device) {
        s.violation("WdfDeviceCreate: bad arguments");
        return STATUS_INVALID_PARAMETER;
    }
    if (s.device) {
        s.violation("WdfDeviceCreate: a device exists");
        return STATUS_INVALID_DEVICE_STATE;
    }
    WDFDEVICE_INIT *init = *deviceInit;
    auto *obj = new DeviceObj;
    obj->powerPolicyOwner = init->powerPolicyOwner;
    obj->pnp = init->pnp;
    obj->preprocess = init->preprocess;
    obj->preprocessMajor = init->preprocessMajor;
    obj->preprocessMinors = init->preprocessMinors;
    obj->wdm.DriverObject = &s.wdmDriver;
    // Attributes are optional, and attributes without a type give the device no context.
    if (deviceAttributes && deviceAttributes->ContextTypeInfo) {
        obj->contextType = deviceAttributes->ContextTypeInfo;
        // The size is rounded up to whole max_align_t units, which keeps the storage aligned for
        // any ordinary context struct. If a unit has 16 bytes, a 40-byte context takes (40 + 15) /
        // 16 = 3 units, or 48 bytes.
        const SIZE_T size = obj->contextType->ContextSize;
        // Zeroed, as the framework hands every context out.
        obj->context.assign((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t),
                            std::max_align_t{});
        // Works on raw bytes, so it also clears padding that value-initialising the units need not
        // reach.
        std::memset(obj->context.data(), 0, obj->context.size() * sizeof(std::max_align_t));
    }
    // Both steps end the life of the init block for the driver: the flag covers other copies of
    // the pointer, and the null covers the caller's own variable.
    init->consumed = true;
    *deviceInit = nullptr;
    s.adopt(s.driver, obj);
    s.device = obj;
    *device = handleOf<WDFDEVICE>(obj);
    return STATUS_SUCCESS;
}

// The queue becomes a child of the device and is also listed in it. All checks run before the
// allocation, so a failed call leaves the device as it was.
NTSTATUS WdfIoQueueCreate(WDFDEVICE device, PWDF_IO_QUEUE_CONFIG config,
                          PWDF_OBJECT_ATTRIBUTES queueAttributes, WDFQUEUE *queue)
{
    (void)queueAttributes;
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    DeviceObj *dev = s.find<DeviceObj>(device, Kind::Device, "WdfIoQueueCreate");
    if (!dev)
        return STATUS_INVALID_HANDLE;
    NTSTATUS status;
    if (s.takeFault(Call::QueueCreate, &status))
        return status;
    // The exact size test shows that the config went through its INIT helper, and the dispatch
    // type must have been chosen.
    if (!config || config->Size != sizeof(WDF_IO_QUEUE_CONFIG) ||
        config->DispatchType == WdfIoQueueDispatchInvalid) {
        s.violation("WdfIoQueueCreate: bad configuration");
        return STATUS_INVALID_PARAMETER;
    }
    if (config->DefaultQueue && dev->defaultQueue) {
        s.violation("WdfIoQueueCreate: a second default queue");
        return STATUS_INVALID_DEVICE_STATE;
    }
    auto *obj = new QueueObj;
    obj->config = *config;
    obj->device = dev;
    s.adopt(dev, obj);
    dev->queues.push_back(obj);
    // Recorded only after the checks have passed, so a rejected config cannot occupy the default
    // slot.
    if (config->DefaultQueue)
        dev->defaultQueue = obj;
    if (queue)
        *queue = handleOf<WDFQUEUE>(obj);
    return STATUS_SUCCESS;
}

WDFDEVICE WdfIoQueueGetDevice(WDFQUEUE queue)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    QueueObj *obj = s.find<QueueObj>(queue, Kind::Queue, "WdfIoQueueGetDevice");
    return obj ? handleOf<WDFDEVICE>(obj->device) : nullptr;
}

// Takes the oldest waiting request and hands it back to the driver, which then has to complete it
// or forward it to a different queue.
NTSTATUS WdfIoQueueRetrieveNextRequest(WDFQUEUE queue, WDFREQUEST *outRequest)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    QueueObj *obj = s.find<QueueObj>(queue, Kind::Queue, "WdfIoQueueRetrieveNextRequest");
    if (!obj || !outRequest)
        return STATUS_INVALID_PARAMETER;
    *outRequest = nullptr;
    // A request is taken by hand only from a manual queue; asking another type is recorded as
    // misuse, whereas an empty manual queue is an ordinary result.
    if (obj->config.DispatchType != WdfIoQueueDispatchManual) {
        s.violation("WdfIoQueueRetrieveNextRequest: not a manual queue");
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    NTSTATUS status;
    // Tested before the queue is touched, so an injected failure loses no request and a later call
    // can still fetch it.
    if (s.takeFault(Call::RetrieveNextRequest, &status))
        return status;
    if (obj->held.empty())
        return STATUS_NO_MORE_ENTRIES;
    // Taken from the front while forwarding appends at the back, so requests leave in the order
    // they came. The queue recorded in the request is left unchanged.
    RequestObj *request = obj->held.front();
    obj->held.pop_front();
    request->where = RequestObj::Where::Driver;
    *outRequest = handleOf<WDFREQUEST>(request);
    return STATUS_SUCCESS;
}

// Parks a request that the driver holds in a manual queue. On any failure the request stays where
// it was, so a driver that held it must still complete it.
NTSTATUS WdfRequestForwardToIoQueue(WDFREQUEST request, WDFQUEUE destinationQueue)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    RequestObj *req = s.find<RequestObj>(request, Kind::Request, "WdfRequestForwardToIoQueue");
    QueueObj *queue = s.find<QueueObj>(destinationQueue, Kind::Queue, "WdfRequestForwardToIoQueue");
    if (!req || !queue)
        return STATUS_INVALID_PARAMETER;
    // The driver must hold the request at this moment, and the destination must differ from the
    // request's current queue. A request just retrieved from a manual queue therefore cannot be
    // put straight back into it.
    if (req->where != RequestObj::Where::Driver || queue == req->queue) {
        s.violation("WdfRequestForwardToIoQueue: the request is not the driver's to forward");
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    if (queue->config.DispatchType != WdfIoQueueDispatchManual) {
        s.violation("WdfRequestForwardToIoQueue: the stand-in forwards to manual queues only");
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    NTSTATUS status;
    if (s.takeFault(Call::ForwardToIoQueue, &status))
        return status;
    // The three updates belong together under the lock: the state blocks completion while the
    // request waits, the queue field changes what WdfRequestGetIoQueue reports, and the list makes
    // the request retrievable.
    req->where = RequestObj::Where::Queued;
    req->queue = queue;
    queue->held.push_back(req);
    return STATUS_SUCCESS;
}

// Reports the queue that last received the request, so after a forward it is the destination and
// no longer the queue that first presented it.
WDFQUEUE WdfRequestGetIoQueue(WDFREQUEST request)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    RequestObj *req = s.find<RequestObj>(request, Kind::Request, "WdfRequestGetIoQueue");
    return req ? handleOf<WDFQUEUE>(req->queue) : nullptr;
}

// Every request is reported as an internal device control with minor function 0. With a bad handle
// the struct is left alone, so callers see whatever their INIT helper put there.
VOID WdfRequestGetParameters(WDFREQUEST request, PWDF_REQUEST_PARAMETERS parameters)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    RequestObj *req = s.find<RequestObj>(request, Kind::Request, "WdfRequestGetParameters");
    if (!req || !parameters)
        return;
    parameters->Type = WdfRequestTypeDeviceControlInternal;
    parameters->MinorFunction = 0;
    parameters->Parameters.DeviceIoControl.OutputBufferLength = req->io.outputBufferLength;
    parameters->Parameters.DeviceIoControl.InputBufferLength = req->io.inputBufferLength;
    parameters->Parameters.DeviceIoControl.IoControlCode = req->io.ioControlCode;
    parameters->Parameters.DeviceIoControl.Type3InputBuffer = req->io.type3InputBuffer;
}

// Wraps the sender's buffer in a memory object without copying, so writes through the handle land
// directly in that buffer.
NTSTATUS WdfRequestRetrieveOutputMemory(WDFREQUEST request, WDFMEMORY *memory)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    RequestObj *req = s.find<RequestObj>(request, Kind::Request, "WdfRequestRetrieveOutputMemory");
    if (!req || !memory)
        return STATUS_INVALID_PARAMETER;
    *memory = nullptr;
    NTSTATUS status;
    if (s.takeFault(Call::RetrieveOutputMemory, &status))
        return status;
    if (!req->io.userBuffer || req->io.outputBufferLength == 0)
        return STATUS_BUFFER_TOO_SMALL;
    // Created on first use and kept with the request, so repeated calls return the same handle.
    // The request is its parent, and the handle should not be used after completion.
    if (!req->outputMemory) {
        req->outputMemory = new MemoryObj;
        req->outputMemory->buffer = static_cast<uint8_t *>(req->io.userBuffer);
        req->outputMemory->size = req->io.outputBufferLength;
        s.adopt(req, req->outputMemory);
    }
    *memory = handleOf<WDFMEMORY>(req->outputMemory);
    return STATUS_SUCCESS;
}

// Gives the raw buffer address instead of a memory object. Both outputs are cleared before the
// later checks, so a caller that ignores the status finds null and 0.
NTSTATUS WdfRequestRetrieveOutputBuffer(WDFREQUEST request, SIZE_T minimumRequiredSize, PVOID *buffer,
                                        SIZE_T *length)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    RequestObj *req = s.find<RequestObj>(request, Kind::Request, "WdfRequestRetrieveOutputBuffer");
    if (!req || !buffer)
        return STATUS_INVALID_PARAMETER;
    *buffer = nullptr;
    if (length)
        *length = 0;
    NTSTATUS status;
    if (s.takeFault(Call::RetrieveOutputBuffer, &status))
        return status;
    // An empty buffer fails even when the minimum is 0. With a minimum of 8, a length of 7 fails
    // and 8 passes; the length returned is the full buffer size, not the minimum.
    if (!req->io.userBuffer || req->io.outputBufferLength == 0 ||
        req->io.outputBufferLength < minimumRequiredSize)
        return STATUS_BUFFER_TOO_SMALL;
    *buffer = req->io.userBuffer;
    if (length)
        *length = req->io.outputBufferLength;
    return STATUS_SUCCESS;
}

PIRP WdfRequestWdmGetIrp(WDFREQUEST request)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    RequestObj *req = s.find<RequestObj>(request, Kind::Request, "WdfRequestWdmGetIrp");
    // Points into the request object itself, so the IRP may be used only as long as the request
    // has not been completed.
    return req ? &req->irp : nullptr;
}

// Stores the value for a later WdfRequestComplete. WdfRequestCompleteWithInformation overwrites
// it.
VOID WdfRequestSetInformation(WDFREQUEST request, ULONG_PTR information)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    RequestObj *req = s.find<RequestObj>(request, Kind::Request, "WdfRequestSetInformation");
    if (req)
        req->information = information;
}

namespace {
// Shared end of both completion calls. A null information pointer keeps the value set earlier,
// while a pointer to 0 stores an actual 0. A rejected completion changes nothing, and the request
// stays live.
void complete(WDFREQUEST request, NTSTATUS status, const ULONG_PTR *information)
{
    Framework::State &s = currentState();
    RequestObj *req = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        req = s.find<RequestObj>(request, Kind::Request, "WdfRequestComplete");
        if (!req)
            return; // completed before: the framework would stop here
        // A queued request is still in its queue's list; completing it would leave that list
        // pointing at a finished request. The driver must retrieve it first.
        if (req->where == RequestObj::Where::Queued) {
            s.violation("WdfRequestComplete: the request waits in a queue");
            return;
        }
        if (status == STATUS_PENDING) {
            s.violation("WdfRequestComplete: STATUS_PENDING is no completion status");
            return;
        }
        if (information)
            req->information = *information;
        // No longer reachable by its handle from here on: a second completion is caught.
        s.live.erase(req);
    }
    // Runs after the inner scope has released the lock. std::mutex cannot be locked twice by one
    // thread, so code reached from here that takes the same lock would otherwise deadlock.
    finishRequest(req, status);
}
} // namespace

VOID WdfRequestComplete(WDFREQUEST request, NTSTATUS status)
{
    complete(request, status, nullptr);
}

VOID WdfRequestCompleteWithInformation(WDFREQUEST request, NTSTATUS status, ULONG_PTR information)
{
    // The address of the parameter is enough, because complete reads it before it returns and does
    // not keep it.
    complete(request, status, &information);
}

// Copies all bytes or none; an oversized copy fails instead of being cut short. A null source is
// accepted only for a length of 0.
NTSTATUS WdfMemoryCopyFromBuffer(WDFMEMORY destinationMemory, SIZE_T destinationOffset, PVOID buffer,
                                 SIZE_T numBytesToCopyFrom)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    MemoryObj *mem = s.find<MemoryObj>(destinationMemory, Kind::Memory, "WdfMemoryCopyFromBuffer");
    if (!mem || (!buffer && numBytesToCopyFrom > 0))
        return STATUS_INVALID_PARAMETER;
    NTSTATUS status;
    if (s.takeFault(Call::MemoryCopyFromBuffer, &status))
        return status;
    // Testing the offset first keeps the subtraction from wrapping, and comparing with the
    // remainder avoids an overflow in offset plus length. For a size of 31 and an offset of 30,
    // one byte fits and two are refused.
    if (destinationOffset > mem->size || numBytesToCopyFrom > mem->size - destinationOffset)
        return STATUS_BUFFER_TOO_SMALL;
    if (numBytesToCopyFrom > 0)
        std::memcpy(mem->buffer + destinationOffset, buffer, numBytesToCopyFrom);
    return STATUS_SUCCESS;
}

// Returns the address without copying, so the pointer is good only while the memory object lives.
// An invalid handle gives null and a size of 0.
PVOID WdfMemoryGetBuffer(WDFMEMORY memory, SIZE_T *bufferSize)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    MemoryObj *mem = s.find<MemoryObj>(memory, Kind::Memory, "WdfMemoryGetBuffer");
    if (bufferSize)
        *bufferSize = mem ? mem->size : 0;
    return mem ? mem->buffer : nullptr;
}

// Creates a new key object per call as a child of the device. Each successful open needs its own
// WdfRegistryClose.
NTSTATUS WdfDeviceOpenRegistryKey(WDFDEVICE device, ULONG deviceInstanceKeyType, ACCESS_MASK desiredAccess,
                                  PWDF_OBJECT_ATTRIBUTES keyAttributes, WDFKEY *key)
{
    (void)desiredAccess;
    (void)keyAttributes;
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    DeviceObj *dev = s.find<DeviceObj>(device, Kind::Device, "WdfDeviceOpenRegistryKey");
    if (!dev || !key)
        return STATUS_INVALID_PARAMETER;
    *key = nullptr;
    NTSTATUS status;
    if (s.takeFault(Call::OpenRegistryKey, &status))
        return status;
    // Only the hardware key is kept.
    if (deviceInstanceKeyType != PLUGPLAY_REGKEY_DEVICE || !s.hardwareKeyPresent)
        return STATUS_OBJECT_NAME_NOT_FOUND;
    auto *obj = new KeyObj;
    s.adopt(dev, obj);
    ++s.openKeys;
    *key = handleOf<WDFKEY>(obj);
    return STATUS_SUCCESS;
}

// The key handle is only validated; the value itself comes from the one registry map in the shared
// state. On failure the caller's variable is not written, so a default placed there beforehand
// survives.
NTSTATUS WdfRegistryQueryULong(WDFKEY key, PCUNICODE_STRING valueName, PULONG value)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.find<KeyObj>(key, Kind::Key, "WdfRegistryQueryULong") || !value)
        return STATUS_INVALID_PARAMETER;
    NTSTATUS status;
    if (s.takeFault(Call::RegistryQueryULong, &status))
        return status;
    auto it = s.registry.find(nameOf(valueName));
    if (it == s.registry.end())
        return STATUS_OBJECT_NAME_NOT_FOUND;
    // The type alone is not enough: the stored data must also be exactly four bytes, since each is
    // indexed below.
    if (it->second.type != REG_DWORD || it->second.data.size() != 4)
        return STATUS_OBJECT_TYPE_MISMATCH;
    // Assembled from the lowest byte up, independent of the host's byte order: 34 12 00 00 gives
    // 0x1234. Each byte is widened to ULONG before shifting, so the top byte does not run into a
    // sign bit.
    const auto &b = it->second.data;
    *value = ULONG(b[0]) | ULONG(b[1]) << 8 | ULONG(b[2]) << 16 | ULONG(b[3]) << 24;
    return STATUS_SUCCESS;
}

// Returns a value of any type and size as a memory object holding its own copy, so later changes
// to the registry do not reach it. The caller checks valueType and the size before interpreting
// the bytes.
NTSTATUS WdfRegistryQueryMemory(WDFKEY key, PCUNICODE_STRING valueName, POOL_TYPE poolType,
                                PWDF_OBJECT_ATTRIBUTES memoryAttributes, WDFMEMORY *memory, PULONG valueType)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.find<KeyObj>(key, Kind::Key, "WdfRegistryQueryMemory") || !memory)
        return STATUS_INVALID_PARAMETER;
    *memory = nullptr;
    NTSTATUS status;
    if (s.takeFault(Call::RegistryQueryMemory, &status))
        return status;
    auto it = s.registry.find(nameOf(valueName));
    if (it == s.registry.end())
        return STATUS_OBJECT_NAME_NOT_FOUND;
    // Without a parent in the attributes the memory belongs to the driver, so it can outlast the
    // device whose key was read. Name the device as parent to tie the two together.
    Object *parent = s.driver;
    if (memoryAttributes && memoryAttributes->ParentObject) {
        // Counts before indexing, because indexing a map with an unknown handle would insert an
        // empty entry into the table of live objects.
        parent =
            s.live.count(memoryAttributes->ParentObject) ? s.live[memoryAttributes->ParentObject] : nullptr;
        if (!parent) {
            s.violation("WdfRegistryQueryMemory: invalid parent");
            return STATUS_INVALID_PARAMETER;
        }
    }
    auto *obj = new MemoryObj;
    obj->owned = it->second.data;
    obj->owned.reserve(1); // a buffer address even for an empty value
    // Taken after the copy and the reserve, since either can move the storage and leave an earlier
    // address dangling.
    obj->buffer = obj->owned.data();
    obj->size = obj->owned.size();
    obj->poolType = poolType;
    s.adopt(parent, obj);
    if (valueType)
        *valueType = it->second.type;
    *memory = handleOf<WDFMEMORY>(obj);
    return STATUS_SUCCESS;
}

// Ends the key object, so the handle cannot be used again. Memory obtained through the key has
// another parent and stays usable.
VOID WdfRegistryClose(WDFKEY key)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    KeyObj *obj = s.find<KeyObj>(key, Kind::Key, "WdfRegistryClose");
    if (obj)
        s.destroy(obj);
}
