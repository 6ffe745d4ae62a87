#pragma once
// The stand-in's objects and bookkeeping, shared by its control side and its framework calls.

#include "driver/framework/SimFramework.h"

#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

// What the driver sets up before its device is created.
struct WDFDEVICE_INIT
{
    bool powerPolicyOwner = true;
    WDF_PNPPOWER_EVENT_CALLBACKS pnp{};
    PFN_WDFDEVICE_WDM_IRP_PREPROCESS preprocess = nullptr;
    UCHAR preprocessMajor = 0;
    std::vector<UCHAR> preprocessMinors;
    bool consumed = false;
};

namespace wdfsim {

enum class Kind
{
    Driver,
    Device,
    Queue,
    Request,
    Memory,
    Key,
};

struct Object
{
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    Object *parent = nullptr;
    std::vector<Object *> children;
};

struct DriverObj : Object
{
    DriverObj() : Object(Kind::Driver) {}
    WDF_DRIVER_CONFIG config{};
};

struct QueueObj;

struct DeviceObj : Object
{
    DeviceObj() : Object(Kind::Device) {}
    PCWDF_OBJECT_CONTEXT_TYPE_INFO contextType = nullptr;
    std::vector<std::max_align_t> context;
    DEVICE_OBJECT wdm{};
    bool powerPolicyOwner = true;
    WDF_PNPPOWER_EVENT_CALLBACKS pnp{};
    PFN_WDFDEVICE_WDM_IRP_PREPROCESS preprocess = nullptr;
    UCHAR preprocessMajor = 0;
    std::vector<UCHAR> preprocessMinors;
    QueueObj *defaultQueue = nullptr;
    std::vector<QueueObj *> queues;
};

struct QueueObj : Object
{
    QueueObj() : Object(Kind::Queue) {}
    WDF_IO_QUEUE_CONFIG config{};
    DeviceObj *device = nullptr;
    std::deque<struct RequestObj *> held;
};

struct MemoryObj : Object
{
    MemoryObj() : Object(Kind::Memory) {}
    uint8_t *buffer = nullptr;
    SIZE_T size = 0;
    std::vector<uint8_t> owned;
    POOL_TYPE poolType = NonPagedPool;
};

struct RequestObj : Object
{
    RequestObj() : Object(Kind::Request) {}
    enum class Where
    {
        Driver, // being dispatched or taken from a queue by the driver
        Queued, // waiting in a manual queue
    };
    uint64_t id = 0;
    IoRequest io;
    IRP irp{};
    IO_STACK_LOCATION stack[2]{}; // the HID class's location and the driver's
    Where where = Where::Driver;
    QueueObj *queue = nullptr;
    ULONG_PTR information = 0;
    MemoryObj *outputMemory = nullptr;
};

struct KeyObj : Object
{
    KeyObj() : Object(Kind::Key) {}
};

struct RegistryValue
{
    ULONG type = REG_NONE;
    std::vector<uint8_t> data;
};

struct Fault
{
    int skip = 0;
    NTSTATUS status = STATUS_UNSUCCESSFUL;
};

struct Framework::State
{
    mutable std::mutex lock;
    std::unordered_map<const void *, Object *> live;
    DriverObj *driver = nullptr;
    DeviceObj *device = nullptr;
    DRIVER_OBJECT wdmDriver{};
    std::vector<WCHAR> registryPathText;
    UNICODE_STRING registryPath{};

    bool hardwareKeyPresent = true;
    std::map<std::u16string, RegistryValue> registry;
    int openKeys = 0;

    std::map<Call, Fault> faults;
    uint64_t nextRequestId = 1;

    std::deque<Completion> completions;
    std::deque<std::string> log;
    size_t recordLimit = SIZE_MAX;
    FILE *logEcho = nullptr;
    std::vector<std::string> violations;
    std::unordered_map<const void *, PoolBlock> pool;
    std::unordered_map<PIRP, PnpIrp *> pnpIrps;

    // Under the lock.
    bool takeFault(Call call, NTSTATUS *status);
    template <typename T> T *find(const void *handle, Kind kind, const char *call);
    void adopt(Object *parent, Object *child);
    void destroy(Object *object); // with its children
    void violation(const std::string &text);
    template <typename T> void keepRecord(std::deque<T> &records, T record);
    void trimRecords();
};

template <typename T> T *Framework::State::find(const void *handle, Kind kind, const char *call)
{
    auto it = live.find(handle);
    if (it == live.end() || it->second->kind != kind) {
        violation(std::string(call) + ": invalid or stale handle");
        return nullptr;
    }
    return static_cast<T *>(it->second);
}

template <typename T> void Framework::State::keepRecord(std::deque<T> &records, T record)
{
    if (recordLimit == 0)
        return;
    records.push_back(std::move(record));
    trimRecords();
}

// The current framework's state; aborts when no framework is current.
Framework::State &currentState();

// Completes a request the caller already took out of every queue (not under the lock).
void finishRequest(RequestObj *request, NTSTATUS status);

template <typename T> T handleOf(Object *object)
{
    return reinterpret_cast<T>(object);
}

} // namespace wdfsim
