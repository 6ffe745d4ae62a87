#include "driver/framework/FrameworkState.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace wdfsim {

namespace {
Framework *g_current = nullptr;

// Each byte becomes one 16-bit unit with no decoding, so registry names should be ASCII to match
// what the driver asks for.
std::u16string wide(const std::string &text)
{
    return std::u16string(text.begin(), text.end());
}
} // namespace

Framework::State &currentState()
{
    if (!g_current) {
        std::fprintf(stderr, "framework stand-in: a framework call with no framework\n");
        std::abort();
    }
    return g_current->state();
}

// With a skip of 2, two calls count it down to 1 and 0 and succeed, the third gets the status and
// erases the entry, and the fourth succeeds again. The status is left unwritten when the result is
// false.
bool Framework::State::takeFault(Call call, NTSTATUS *status)
{
    auto it = faults.find(call);
    if (it == faults.end())
        return false;
    if (it->second.skip > 0) {
        --it->second.skip;
        return false;
    }
    *status = it->second.status;
    faults.erase(it);
    return true;
}

// A null parent makes the child a root, which nothing else destroys for it. The caller holds the
// lock.
void Framework::State::adopt(Object *parent, Object *child)
{
    child->parent = parent;
    if (parent)
        parent->children.push_back(child);
    // The key is the same address that handleOf turns into a handle, so find can check a handle
    // without dereferencing it.
    live[child] = child;
}

void Framework::State::destroy(Object *object)
{
    // The loop walks a copy because each child's destroy erases that child from this object's own
    // list.
    for (Object *child : std::vector<Object *>(object->children))
        destroy(child);
    if (object->parent) {
        auto &siblings = object->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), object), siblings.end());
    }
    live.erase(object);
    // The count drops here so that a key destroyed along with its parent is counted as closed too.
    if (object->kind == Kind::Key)
        --openKeys;
    delete object;
}

void Framework::State::violation(const std::string &text)
{
    violations.push_back(text);
    std::fprintf(stderr, "framework stand-in: %s\n", text.c_str());
}

void Framework::State::trimRecords()
{
    while (completions.size() > recordLimit)
        completions.pop_front();
    while (log.size() > recordLimit)
        log.pop_front();
}

void finishRequest(RequestObj *request, NTSTATUS status)
{
    Framework::State &s = currentState();
    Completion record;
    std::function<void(const Completion &)> onComplete;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        record.id = request->id;
        record.ioControlCode = request->io.ioControlCode;
        record.status = status;
        record.information = request->information;
        if (request->io.userBuffer && request->io.outputBufferLength > 0) {
            auto *bytes = static_cast<const uint8_t *>(request->io.userBuffer);
            record.output.assign(bytes, bytes + request->io.outputBufferLength);
        }
        request->irp.IoStatus.Status = status;
        request->irp.IoStatus.Information = request->information;
        s.keepRecord(s.completions, record);
        onComplete = std::move(request->io.onComplete);
        s.destroy(request);
    }
    if (onComplete)
        onComplete(record);
}

// The current location must lie between 1 and the stack count. With 3 locations and current
// location 2, the IRP points at array element 1, and element 2 belongs to the driver above.
PnpIrp::PnpIrp(int stackCount, int currentLocation)
{
    m_pLocations = new IO_STACK_LOCATION[stackCount]();
    m_irp.StackCount = static_cast<CCHAR>(stackCount);
    m_irp.CurrentLocation = static_cast<CCHAR>(currentLocation);
    m_irp.CurrentStackLocation = &m_pLocations[currentLocation - 1];
    m_irp.IoStatus.Status = STATUS_NOT_SUPPORTED; // what PnP IRPs start with
}

PnpIrp::~PnpIrp()
{
    delete[] m_pLocations;
}

IO_STACK_LOCATION &PnpIrp::location(int index)
{
    return m_pLocations[index - 1];
}

Framework::Framework() : d(new State)
{
    static const char path[] = "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\hidvane";
    // sizeof includes the terminating zero, which RtlInitUnicodeString needs to find the length.
    // The text lives in State because the UNICODE_STRING only points at it.
    d->registryPathText.assign(path, path + sizeof(path));
    RtlInitUnicodeString(&d->registryPath, d->registryPathText.data());
    // The newest framework becomes current; an earlier one is not restored when this one goes.
    g_current = this;
}

Framework::~Framework()
{
    // This comes first because the removal callbacks may make framework calls, which need
    // g_current and the objects still in place.
    removeDevice();
    {
        std::lock_guard<std::mutex> guard(d->lock);
        if (d->driver)
            d->destroy(d->driver);
        for (auto &block : d->pool)
            std::free(const_cast<void *>(block.first));
        // Destroying a root also erases its children from the live table, so the loop walks a copy
        // and looks each address up again before touching the object. Objects with a parent are
        // left for their root to take.
        for (auto &entry : std::unordered_map<const void *, Object *>(d->live))
            if (d->live.count(entry.first) && !entry.second->parent)
                d->destroy(entry.second);
    }
    if (g_current == this)
        g_current = nullptr;
}

Framework *Framework::current()
{
    return g_current;
}

void Framework::setHardwareKeyPresent(bool present)
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->hardwareKeyPresent = present;
}

void Framework::setRegistryDword(const std::string &name, ULONG value)
{
    // The value is stored low byte first whatever the host's byte order: 0x01020304 becomes 04 03
    // 02 01.
    std::vector<uint8_t> bytes(4);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    setRegistryValue(name, REG_DWORD, bytes);
}

void Framework::setRegistryBinary(const std::string &name, const std::vector<uint8_t> &bytes)
{
    setRegistryValue(name, REG_BINARY, bytes);
}

void Framework::setRegistryValue(const std::string &name, ULONG type, const std::vector<uint8_t> &bytes)
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->registry[wide(name)] = RegistryValue{type, bytes};
}

int Framework::openRegistryKeys() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->openKeys;
}

// There is one fault per kind of call, so a second setting replaces the first along with its
// remaining skip count.
void Framework::failCall(Call call, NTSTATUS status, int skip)
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->faults[call] = Fault{skip, status};
}

NTSTATUS Framework::loadDriver(PDRIVER_INITIALIZE driverEntry)
{
    return driverEntry(&d->wdmDriver, &d->registryPath);
}

NTSTATUS Framework::addDevice()
{
    PFN_WDF_DRIVER_DEVICE_ADD add = nullptr;
    {
        std::lock_guard<std::mutex> guard(d->lock);
        if (!d->driver || d->device) {
            d->violation("addDevice: no driver, or a device exists");
            return STATUS_INVALID_DEVICE_STATE;
        }
        add = d->driver->config.EvtDriverDeviceAdd;
    }
    if (!add)
        return STATUS_INVALID_DEVICE_STATE;
    // The init object is the framework's; WdfDeviceCreate takes what the driver set in it.
    WDFDEVICE_INIT init;
    // The lock is not held here, since the callback creates its device and queues through calls
    // that lock the state themselves.
    NTSTATUS status = add(handleOf<WDFDRIVER>(d->driver), &init);
    if (!NT_SUCCESS(status)) {
        std::lock_guard<std::mutex> guard(d->lock);
        // A failed add takes the device it created with it.
        if (d->device) {
            d->destroy(d->device);
            d->device = nullptr;
        }
        // The check follows the device's destruction, so keys that were its children have already
        // left the count.
        if (d->openKeys != 0)
            d->violation("device add failed with a registry key left open");
    }
    return status;
}

// Does nothing without a device, which lets the destructor call it unconditionally. The lock is
// taken in separate stretches so that the driver's callbacks and finishRequest run without it.
void Framework::removeDevice()
{
    WDFDEVICE handle = nullptr;
    WDF_PNPPOWER_EVENT_CALLBACKS pnp{};
    std::vector<RequestObj *> cancelled;
    {
        std::lock_guard<std::mutex> guard(d->lock);
        if (!d->device)
            return;
        handle = handleOf<WDFDEVICE>(d->device);
        pnp = d->device->pnp;
    }
    if (pnp.EvtDeviceQueryRemove)
        pnp.EvtDeviceQueryRemove(handle);
    {
        std::lock_guard<std::mutex> guard(d->lock);
        for (QueueObj *queue : d->device->queues) {
            for (RequestObj *request : queue->held) {
                // Leaving the Queued state under the lock keeps cancelRequest from finding the
                // same request and finishing it a second time.
                request->where = RequestObj::Where::Driver;
                cancelled.push_back(request);
            }
            queue->held.clear();
        }
    }
    for (RequestObj *request : cancelled) {
        request->information = 0;
        finishRequest(request, STATUS_CANCELLED);
    }
    if (pnp.EvtDeviceD0Exit)
        pnp.EvtDeviceD0Exit(handle, WdfPowerDeviceD3Final);
    std::lock_guard<std::mutex> guard(d->lock);
    // Each request still live gets its own violation. Such requests are the device's children, so
    // they are deleted below without a completion record or a callback.
    for (auto &entry : d->live)
        if (entry.second->kind == Kind::Request)
            d->violation("device removed while the driver still owns a request");
    // Unlike the check after a failed add, this one runs before the device is destroyed, so a key
    // parented to the device still counts as open.
    if (d->openKeys != 0)
        d->violation("device removed with a registry key open");
    d->destroy(d->device);
    d->device = nullptr;
}

bool Framework::hasDevice() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->device != nullptr;
}

WDFDEVICE Framework::device() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return handleOf<WDFDEVICE>(d->device);
}

// The pointer leads into the device object itself and is valid only until the device is removed.
PDEVICE_OBJECT Framework::deviceObject() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->device ? &d->device->wdm : nullptr;
}

bool Framework::deviceIsPowerPolicyOwner() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->device && d->device->powerPolicyOwner;
}

std::vector<QueueInfo> Framework::queues() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    std::vector<QueueInfo> out;
    if (d->device)
        for (QueueObj *queue : d->device->queues)
            out.push_back(QueueInfo{queue->config.DispatchType, queue->config.PowerManaged,
                                    queue->config.DefaultQueue != FALSE});
    return out;
}

uint64_t Framework::sendInternalIoctl(const IoRequest &io)
{
    auto *request = new RequestObj;
    PFN_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL callback = nullptr;
    QueueObj *queue = nullptr;
    {
        std::lock_guard<std::mutex> guard(d->lock);
        request->id = d->nextRequestId++;
        request->io = io;
        IO_STACK_LOCATION &own = request->stack[0];
        own.MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
        own.Parameters.DeviceIoControl.OutputBufferLength = io.outputBufferLength;
        own.Parameters.DeviceIoControl.InputBufferLength = io.inputBufferLength;
        own.Parameters.DeviceIoControl.IoControlCode = io.ioControlCode;
        own.Parameters.DeviceIoControl.Type3InputBuffer = io.type3InputBuffer;
        // The upper location is copied before DeviceObject is filled in, so only the driver's own
        // location, stack[0], names the device.
        request->stack[1] = own;
        request->irp.UserBuffer = io.userBuffer;
        request->irp.StackCount = 2;
        request->irp.CurrentLocation = 1;
        request->irp.CurrentStackLocation = &request->stack[0];
        request->irp.IoStatus.Status = STATUS_PENDING;
        if (d->device) {
            own.DeviceObject = &d->device->wdm;
            queue = d->device->defaultQueue;
        }
        // Being the device's child ties the request's lifetime to it; with no device the request
        // is a root until it is finished below.
        d->adopt(d->device, request);
        if (queue) {
            request->queue = queue;
            callback = queue->config.EvtIoInternalDeviceControl;
        }
    }
    // The id is read now because the driver may complete the request inside the callback, which
    // deletes it.
    const uint64_t id = request->id;
    // With no device, default queue or handler the request is still completed, so the sender gets
    // a record and its callback in this case too.
    if (!callback) {
        finishRequest(request, STATUS_INVALID_DEVICE_STATE);
        return id;
    }
    callback(handleOf<WDFQUEUE>(queue), handleOf<WDFREQUEST>(request), io.outputBufferLength,
             io.inputBufferLength, io.ioControlCode);
    return id;
}

bool Framework::cancelRequest(uint64_t id)
{
    RequestObj *found = nullptr;
    {
        std::lock_guard<std::mutex> guard(d->lock);
        for (auto &entry : d->live) {
            if (entry.second->kind != Kind::Request)
                continue;
            auto *request = static_cast<RequestObj *>(entry.second);
            if (request->id == id && request->where == RequestObj::Where::Queued) {
                found = request;
                break;
            }
        }
        if (!found)
            return false;
        // Leaving the queue and changing state happen under one lock, so neither a second cancel
        // nor a device removal can pick the request up before finishRequest runs.
        auto &held = found->queue->held;
        held.erase(std::remove(held.begin(), held.end(), found), held.end());
        found->where = RequestObj::Where::Driver;
        found->information = 0;
    }
    finishRequest(found, STATUS_CANCELLED);
    return true;
}

bool Framework::isPending(uint64_t id) const
{
    std::lock_guard<std::mutex> guard(d->lock);
    for (auto &entry : d->live)
        if (entry.second->kind == Kind::Request && static_cast<RequestObj *>(entry.second)->id == id)
            return true;
    return false;
}

size_t Framework::pendingRequests() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    size_t n = 0;
    for (auto &entry : d->live)
        if (entry.second->kind == Kind::Request)
            ++n;
    return n;
}

NTSTATUS Framework::sendPnpIrp(PnpIrp &irp)
{
    PFN_WDFDEVICE_WDM_IRP_PREPROCESS preprocess = nullptr;
    WDFDEVICE handle = nullptr;
    {
        std::lock_guard<std::mutex> guard(d->lock);
        IO_STACK_LOCATION *own = irp.irp()->CurrentStackLocation;
        if (d->device) {
            handle = handleOf<WDFDEVICE>(d->device);
            own->DeviceObject = &d->device->wdm;
            const auto &minors = d->device->preprocessMinors;
            // An empty minor list accepts every minor code of the major. With IRP_MJ_PNP and only
            // IRP_MN_QUERY_ID listed, a start IRP skips the driver and is passed down.
            if (d->device->preprocess && own->MajorFunction == d->device->preprocessMajor &&
                (minors.empty() ||
                 std::find(minors.begin(), minors.end(), own->MinorFunction) != minors.end()))
                preprocess = d->device->preprocess;
        }
        // The IRP is registered before the driver sees it, because IofCompleteRequest reports an
        // IRP it cannot find here.
        d->pnpIrps[irp.irp()] = &irp;
    }
    if (preprocess) {
        preprocess(handle, irp.irp());
    } else {
        // Not the driver's: the framework sends it on down the stack.
        irp.notePassedDown();
    }
    std::lock_guard<std::mutex> guard(d->lock);
    d->pnpIrps.erase(irp.irp());
    // The driver has to complete the IRP or send it on before its callback returns; finishing it
    // later is reported as a violation.
    if (preprocess && irp.completions() == 0 && !irp.passedDown())
        d->violation("a preprocessed IRP was neither completed nor sent on");
    return irp.irp()->IoStatus.Status;
}

std::vector<Completion> Framework::completions() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return std::vector<Completion>(d->completions.begin(), d->completions.end());
}

// False does not prove that a request is pending, since its record may have been trimmed or
// cleared. A null out only asks whether the record exists.
bool Framework::completionOf(uint64_t id, Completion *out) const
{
    std::lock_guard<std::mutex> guard(d->lock);
    for (const Completion &c : d->completions)
        if (c.id == id) {
            if (out)
                *out = c;
            return true;
        }
    return false;
}

std::vector<std::string> Framework::logLines() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return std::vector<std::string>(d->log.begin(), d->log.end());
}

// The whole line must match, without its newline, which DbgPrint strips.
bool Framework::logHas(const std::string &line) const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return std::find(d->log.begin(), d->log.end(), line) != d->log.end();
}

// Violations are kept, so misuse seen earlier still shows after a clear.
void Framework::clearRecords()
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->completions.clear();
    d->log.clear();
}

void Framework::setRecordLimit(size_t limit)
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->recordLimit = limit;
    d->trimRecords();
}

void Framework::setLogEcho(FILE *stream)
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->logEcho = stream;
}

std::vector<std::string> Framework::violations() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->violations;
}

// Lists the blocks not yet freed, in no particular order.
std::vector<PoolBlock> Framework::poolBlocks() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    std::vector<PoolBlock> out;
    for (auto &entry : d->pool)
        out.push_back(entry.second);
    return out;
}

} // namespace wdfsim
