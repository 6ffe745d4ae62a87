// The system calls of the stand-in: strings, debug output, pool and IRP completion.

#include "driver/framework/FrameworkState.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

using namespace wdfsim;

SIZE_T wcslen(PCWSTR string)
{
    SIZE_T n = 0;
    while (string[n] != 0)
        ++n;
    return n;
}

// The text is not copied, so the source must outlive the destination. For "ab" Length is 4 and
// MaximumLength 6; both are 16-bit byte counts, which bounds the usable text length.
VOID RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source)
{
    destination->Buffer = const_cast<PWSTR>(source);
    if (!source) {
        destination->Length = destination->MaximumLength = 0;
        return;
    }
    const SIZE_T bytes = wcslen(source) * sizeof(WCHAR);
    destination->Length = static_cast<USHORT>(bytes);
    destination->MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
}

ULONG DbgPrint(PCSTR format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(&text[0], text.size() + 1, format, args);
    va_end(args);

    // Lines are gathered per thread, so the prefix call and the text call of one message stay together
    // while several handlers print at once.
    thread_local std::string partial;
    partial += text;
    Framework::State &s = currentState();
    size_t end;
    while ((end = partial.find('\n')) != std::string::npos) {
        std::string line = partial.substr(0, end);
        partial.erase(0, end + 1);
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.logEcho)
            std::fprintf(s.logEcho, "%s\n", line.c_str());
        s.keepRecord(s.log, std::move(line));
    }
    return STATUS_SUCCESS;
}

PVOID ExAllocatePoolWithTag(POOL_TYPE poolType, SIZE_T numberOfBytes, ULONG tag)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    NTSTATUS status;
    // The fault is tested first, so a zero-byte request also uses up a skip or a pending failure.
    if (s.takeFault(Call::AllocatePool, &status) || numberOfBytes == 0)
        return nullptr;
    void *p = std::malloc(numberOfBytes);
    if (p)
        s.pool[p] = PoolBlock{p, poolType, numberOfBytes, tag};
    return p;
}

// An address missing from the table, such as null or a block already freed, is reported and not
// passed to free.
VOID ExFreePoolWithTag(PVOID p, ULONG tag)
{
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.pool.find(p);
    if (it == s.pool.end()) {
        s.violation("ExFreePool: not a pool block");
        return;
    }
    // Tag 0 turns the check off, which ExFreePool relies on. A wrong tag is reported, but the
    // block is still freed.
    if (tag != 0 && it->second.tag != tag)
        s.violation("ExFreePoolWithTag: wrong tag");
    s.pool.erase(it);
    std::free(p);
}

VOID ExFreePool(PVOID p)
{
    ExFreePoolWithTag(p, 0);
}

// Only counts the completion; the status stays as the driver left it in the IRP. An IRP is known
// here just while sendPnpIrp is running it.
VOID IofCompleteRequest(PIRP irp, CCHAR priorityBoost)
{
    (void)priorityBoost;
    Framework::State &s = currentState();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.pnpIrps.find(irp);
    if (it == s.pnpIrps.end()) {
        s.violation("IofCompleteRequest: not an IRP the system sent");
        return;
    }
    it->second->noteCompleted();
    if (it->second->completions() > 1)
        s.violation("IofCompleteRequest: the IRP is completed twice");
}
