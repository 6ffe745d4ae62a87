#pragma once
// Kernel types, statuses, IRPs, pool and debug output of the framework stand-in. Sizes are those of
// 64-bit Windows: ULONG is 32 bits and WCHAR 16 bits, whatever the Linux compiler says about long and
// wchar_t.

#include <cstddef>
#include <cstdint>

typedef void VOID;
typedef void *PVOID;
typedef uint8_t UCHAR;
typedef UCHAR *PUCHAR;
typedef char CHAR;
typedef char CCHAR;
typedef const char *PCSTR;
typedef uint16_t USHORT;
typedef USHORT *PUSHORT;
typedef uint32_t ULONG;
typedef ULONG *PULONG;
typedef int32_t LONG;
typedef uint64_t ULONG64;
typedef uintptr_t ULONG_PTR;
typedef size_t SIZE_T;
typedef UCHAR BOOLEAN;
typedef char16_t WCHAR;
typedef WCHAR *PWCHAR;
typedef WCHAR *PWSTR;
typedef const WCHAR *PCWSTR;
typedef ULONG ACCESS_MASK;
typedef LONG NTSTATUS;

static_assert(sizeof(ULONG) == 4, "ULONG is 32 bits");
static_assert(sizeof(WCHAR) == 2, "WCHAR is 16 bits");

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define NT_SUCCESS(status) (((NTSTATUS)(status)) >= 0)

// Status values as the kernel defines them.
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#define STATUS_PENDING ((NTSTATUS)0x00000103L)
#define STATUS_BUFFER_OVERFLOW ((NTSTATUS)0x80000005L)
#define STATUS_NO_MORE_ENTRIES ((NTSTATUS)0x8000001AL)
#define STATUS_UNSUCCESSFUL ((NTSTATUS)0xC0000001L)
#define STATUS_NOT_IMPLEMENTED ((NTSTATUS)0xC0000002L)
#define STATUS_INVALID_HANDLE ((NTSTATUS)0xC0000008L)
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#define STATUS_INVALID_DEVICE_REQUEST ((NTSTATUS)0xC0000010L)
#define STATUS_NO_MEMORY ((NTSTATUS)0xC0000017L)
#define STATUS_ACCESS_DENIED ((NTSTATUS)0xC0000022L)
#define STATUS_BUFFER_TOO_SMALL ((NTSTATUS)0xC0000023L)
#define STATUS_OBJECT_TYPE_MISMATCH ((NTSTATUS)0xC0000024L)
#define STATUS_OBJECT_NAME_NOT_FOUND ((NTSTATUS)0xC0000034L)
#define STATUS_INSUFFICIENT_RESOURCES ((NTSTATUS)0xC000009AL)
#define STATUS_INVALID_USER_BUFFER ((NTSTATUS)0xC00000E8L)
#define STATUS_NOT_SUPPORTED ((NTSTATUS)0xC00000BBL)
#define STATUS_CANCELLED ((NTSTATUS)0xC0000120L)
#define STATUS_INVALID_BUFFER_SIZE ((NTSTATUS)0xC0000206L)
#define STATUS_INVALID_DEVICE_STATE ((NTSTATUS)0xC0000184L)

#define STANDARD_RIGHTS_ALL ((ACCESS_MASK)0x001F0000L)

// Wide strings: a byte length without the terminator.
struct UNICODE_STRING
{
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
};
typedef UNICODE_STRING *PUNICODE_STRING;
typedef const UNICODE_STRING *PCUNICODE_STRING;

VOID RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source);
// The 16-bit wide string length (the C library's wcslen counts 32-bit wchar_t).
SIZE_T wcslen(PCWSTR string);

// Debug output goes to the stand-in's kernel debugger (its log).
ULONG DbgPrint(PCSTR format, ...) __attribute__((format(printf, 1, 2)));

// Pool memory.
enum POOL_TYPE
{
    NonPagedPool = 0,
    PagedPool = 1,
};
PVOID ExAllocatePoolWithTag(POOL_TYPE poolType, SIZE_T numberOfBytes, ULONG tag);
VOID ExFreePoolWithTag(PVOID p, ULONG tag);
VOID ExFreePool(PVOID p);

// Device objects and IRPs, reduced to the fields a minidriver reads.
struct DRIVER_OBJECT;
typedef DRIVER_OBJECT *PDRIVER_OBJECT;

struct DEVICE_OBJECT
{
    PDRIVER_OBJECT DriverObject;
    DEVICE_OBJECT *AttachedDevice; // the next device above in its stack
};
typedef DEVICE_OBJECT *PDEVICE_OBJECT;

struct DRIVER_OBJECT
{
    PDEVICE_OBJECT DeviceObject;
};

#define IRP_MJ_CREATE 0x00
#define IRP_MJ_CLOSE 0x02
#define IRP_MJ_DEVICE_CONTROL 0x0e
#define IRP_MJ_INTERNAL_DEVICE_CONTROL 0x0f
#define IRP_MJ_PNP 0x1b

#define IRP_MN_START_DEVICE 0x00
#define IRP_MN_QUERY_DEVICE_RELATIONS 0x07
#define IRP_MN_QUERY_ID 0x13

enum BUS_QUERY_ID_TYPE
{
    BusQueryDeviceID = 0,
    BusQueryHardwareIDs = 1,
    BusQueryCompatibleIDs = 2,
    BusQueryInstanceID = 3,
    BusQueryDeviceSerialNumber = 4,
    BusQueryContainerID = 5,
};

struct IO_STACK_LOCATION
{
    UCHAR MajorFunction;
    UCHAR MinorFunction;
    UCHAR Flags;
    UCHAR Control;
    union {
        struct
        {
            ULONG OutputBufferLength;
            ULONG InputBufferLength;
            ULONG IoControlCode;
            PVOID Type3InputBuffer;
        } DeviceIoControl;
        struct
        {
            BUS_QUERY_ID_TYPE IdType;
        } QueryId;
    } Parameters;
    PDEVICE_OBJECT DeviceObject;
};
typedef IO_STACK_LOCATION *PIO_STACK_LOCATION;

struct IO_STATUS_BLOCK
{
    NTSTATUS Status;
    ULONG_PTR Information;
};

struct IRP
{
    IO_STATUS_BLOCK IoStatus;
    union {
        PVOID SystemBuffer;
    } AssociatedIrp;
    PVOID UserBuffer;
    CCHAR StackCount;      // number of stack locations
    CCHAR CurrentLocation; // 1-based index of the current location; drivers above use higher ones
    PIO_STACK_LOCATION CurrentStackLocation;
};
typedef IRP *PIRP;

inline PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP irp)
{
    return irp->CurrentStackLocation;
}

#define IO_NO_INCREMENT 0
VOID IofCompleteRequest(PIRP irp, CCHAR priorityBoost);
#define IoCompleteRequest(irp, boost) IofCompleteRequest((irp), (boost))

typedef NTSTATUS (*PDRIVER_INITIALIZE)(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath);
