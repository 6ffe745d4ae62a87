#pragma once
// Control side of the framework stand-in: what plays the system around the driver (the PnP manager,
// the HID class, the registry) in tests and in the uhid host. One Framework is current at a time; the
// driver's framework calls go to it.

#include "driver/framework/Wdf.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wdfsim {

// Framework and system calls whose failure a test can force.
enum class Call
{
    DriverCreate,
    AssignPreprocess,
    DeviceCreate,
    QueueCreate,
    RetrieveNextRequest,
    ForwardToIoQueue,
    RetrieveOutputMemory,
    RetrieveOutputBuffer,
    MemoryCopyFromBuffer,
    OpenRegistryKey,
    RegistryQueryULong,
    RegistryQueryMemory,
    AllocatePool,
};

struct Completion
{
    uint64_t id = 0;
    ULONG ioControlCode = 0;
    NTSTATUS status = STATUS_SUCCESS;
    ULONG_PTR information = 0;
    std::vector<uint8_t> output; // the whole output buffer as it was at completion
};

// One internal device-control request as the HID class sends it.
struct IoRequest
{
    ULONG ioControlCode = 0;
    PVOID userBuffer = nullptr;
    ULONG outputBufferLength = 0;
    ULONG inputBufferLength = 0;
    PVOID type3InputBuffer = nullptr;
    // Called once, on the completing thread, after the completion is recorded.
    std::function<void(const Completion &)> onComplete;
};

struct QueueInfo
{
    WDF_IO_QUEUE_DISPATCH_TYPE dispatchType = WdfIoQueueDispatchInvalid;
    WDF_TRI_STATE powerManaged = WdfUseDefault;
    bool isDefault = false;
};

struct PoolBlock
{
    const void *address = nullptr;
    POOL_TYPE poolType = NonPagedPool;
    SIZE_T size = 0;
    ULONG tag = 0;
};

// A PnP IRP with exactly StackCount stack locations on the heap, so that reading past them is caught.
class PnpIrp
{
public:
    PnpIrp(int stackCount, int currentLocation);
    ~PnpIrp();
    PnpIrp(const PnpIrp &) = delete;
    PnpIrp &operator=(const PnpIrp &) = delete;

    PIRP irp() { return &m_irp; }
    // 1-based, as the IRP counts its locations.
    IO_STACK_LOCATION &location(int index);
    int completions() const { return m_nCompletions; }
    bool passedDown() const { return m_bPassedDown; }

    // Kept by the framework as it sees the IRP completed or sent on.
    void noteCompleted() { ++m_nCompletions; }
    void notePassedDown() { m_bPassedDown = true; }

private:
    IRP m_irp{};
    IO_STACK_LOCATION *m_pLocations = nullptr;
    int m_nCompletions = 0;
    bool m_bPassedDown = false;
};

class Framework
{
public:
    Framework();
    ~Framework();
    Framework(const Framework &) = delete;
    Framework &operator=(const Framework &) = delete;

    static Framework *current();

    // The device's hardware key.
    void setHardwareKeyPresent(bool present);
    void setRegistryDword(const std::string &name, ULONG value);
    void setRegistryBinary(const std::string &name, const std::vector<uint8_t> &bytes);
    void setRegistryValue(const std::string &name, ULONG type, const std::vector<uint8_t> &bytes);
    int openRegistryKeys() const;

    // The next call of this kind after `skip` successful ones fails once with `status`.
    void failCall(Call call, NTSTATUS status, int skip = 0);

    NTSTATUS loadDriver(PDRIVER_INITIALIZE driverEntry);
    NTSTATUS addDevice();
    // Query remove, held requests cancelled, D0 exit, then the device and its children go.
    void removeDevice();
    bool hasDevice() const;
    WDFDEVICE device() const;
    PDEVICE_OBJECT deviceObject() const;
    bool deviceIsPowerPolicyOwner() const;
    std::vector<QueueInfo> queues() const;

    // Dispatches on the calling thread (the default queue is parallel). Returns the request's id.
    uint64_t sendInternalIoctl(const IoRequest &request);
    // Cancels a request that waits in a manual queue; false when the driver holds it or it is done.
    bool cancelRequest(uint64_t id);
    bool isPending(uint64_t id) const;
    size_t pendingRequests() const;
    NTSTATUS sendPnpIrp(PnpIrp &irp);

    std::vector<Completion> completions() const;
    bool completionOf(uint64_t id, Completion *out) const;
    std::vector<std::string> logLines() const;
    bool logHas(const std::string &line) const;
    void clearRecords();
    // Keeps only the latest `limit` completions and debug lines (0: none), for a long-running host;
    // every record is kept until this is called.
    void setRecordLimit(size_t limit);
    // Copies every debug line to a stream as well (the host's standard error).
    void setLogEcho(FILE *stream);
    // Misuse a checked framework would stop on (double completion, stale handles, leaked keys).
    std::vector<std::string> violations() const;
    std::vector<PoolBlock> poolBlocks() const;

    struct State;
    State &state() { return *d; }

private:
    std::unique_ptr<State> d;
};

} // namespace wdfsim
