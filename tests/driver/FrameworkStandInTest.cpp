// What the stand-in guarantees the driver's tests: completion exactly once, checked handles,
// bounded memory copies, cancellation that races no retrieval.

#include "driver/framework/SimFramework.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// The driver callbacks are plain functions with no pointer to the test, so they pass the queue and
// the request handles on through these globals.
WDFQUEUE g_manual = nullptr;
std::vector<WDFREQUEST> g_dispatched;

// Only records the handle and completes nothing, which leaves each test to decide when and how a
// request ends.
VOID keepRequest(WDFQUEUE, WDFREQUEST request, SIZE_T, SIZE_T, ULONG)
{
    g_dispatched.push_back(request);
}

NTSTATUS addDevice(WDFDRIVER, PWDFDEVICE_INIT init)
{
    WDFDEVICE device;
    NTSTATUS status = WdfDeviceCreate(&init, WDF_NO_OBJECT_ATTRIBUTES, &device);
    if (!NT_SUCCESS(status))
        return status;
    WDF_IO_QUEUE_CONFIG config;
    // Parallel dispatch hands over a second request while the first is still open, which the
    // cancellation test needs.
    WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&config, WdfIoQueueDispatchParallel);
    config.EvtIoInternalDeviceControl = keepRequest;
    status = WdfIoQueueCreate(device, &config, WDF_NO_OBJECT_ATTRIBUTES, nullptr);
    if (!NT_SUCCESS(status))
        return status;
    // Initialising the config again clears the handler and the default flag set for the first
    // queue. Requests in a manual queue wait until they are retrieved.
    WDF_IO_QUEUE_CONFIG_INIT(&config, WdfIoQueueDispatchManual);
    return WdfIoQueueCreate(device, &config, WDF_NO_OBJECT_ATTRIBUTES, &g_manual);
}

NTSTATUS driverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING path)
{
    WDF_DRIVER_CONFIG config;
    WDF_DRIVER_CONFIG_INIT(&config, addDevice);
    return WdfDriverCreate(driver, path, WDF_NO_OBJECT_ATTRIBUTES, &config, WDF_NO_HANDLE);
}

class StandIn : public ::testing::Test
{
protected:
    // Declared before the framework so that it is destroyed after it; open requests point into
    // this buffer.
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(8, 0);
    wdfsim::Framework fw;

    void SetUp() override
    {
        // Handles left from the previous test belong to a framework that no longer exists.
        g_dispatched.clear();
        ASSERT_EQ(fw.loadDriver(driverEntry), STATUS_SUCCESS);
        ASSERT_EQ(fw.addDevice(), STATUS_SUCCESS);
    }

    uint64_t send()
    {
        wdfsim::IoRequest io;
        io.ioControlCode = 0x1234;
        io.userBuffer = m_buffer.data();
        io.outputBufferLength = static_cast<ULONG>(m_buffer.size());
        return fw.sendInternalIoctl(io);
    }
};
} // namespace

TEST_F(StandIn, SecondCompletionIsCaughtNotDone)
{
    const uint64_t id = send();
    ASSERT_EQ(g_dispatched.size(), 1u);
    WdfRequestCompleteWithInformation(g_dispatched[0], STATUS_SUCCESS, 3);
    EXPECT_TRUE(fw.violations().empty());
    WdfRequestComplete(g_dispatched[0], STATUS_UNSUCCESSFUL);
    WdfRequestSetInformation(g_dispatched[0], 9);
    // The second completion and the late change of the byte count are one violation each, and
    // neither alters the recorded result.
    EXPECT_EQ(fw.violations().size(), 2u);
    ASSERT_EQ(fw.completions().size(), 1u);
    EXPECT_EQ(fw.completions()[0].id, id);
    EXPECT_EQ(fw.completions()[0].status, STATUS_SUCCESS);
    EXPECT_EQ(fw.completions()[0].information, 3u);
}

TEST_F(StandIn, MemoryCopiesAndBuffersAreBounded)
{
    send();
    WDFMEMORY memory;
    ASSERT_EQ(WdfRequestRetrieveOutputMemory(g_dispatched[0], &memory), STATUS_SUCCESS);
    uint8_t source[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The buffer has 8 bytes. Nine from offset 0 and eight from offset 1 both end at 9, and offset
    // 9 is already past the end even for an empty copy. Six from offset 2 end exactly at 8 and
    // fit.
    EXPECT_EQ(WdfMemoryCopyFromBuffer(memory, 0, source, 9), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(WdfMemoryCopyFromBuffer(memory, 1, source, 8), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(WdfMemoryCopyFromBuffer(memory, 9, source, 0), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(m_buffer, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(WdfMemoryCopyFromBuffer(memory, 2, source, 6), STATUS_SUCCESS);
    EXPECT_EQ(m_buffer, (std::vector<uint8_t>{0, 0, 1, 2, 3, 4, 5, 6}));
    PVOID buffer;
    SIZE_T length;
    // The second argument is the minimum size wanted: 9 is refused, while 8 succeeds and reports
    // the full length.
    EXPECT_EQ(WdfRequestRetrieveOutputBuffer(g_dispatched[0], 9, &buffer, &length), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(WdfRequestRetrieveOutputBuffer(g_dispatched[0], 8, &buffer, &length), STATUS_SUCCESS);
    EXPECT_EQ(length, 8u);
    WdfRequestComplete(g_dispatched[0], STATUS_SUCCESS);
    // The request's memory goes with it.
    EXPECT_EQ(WdfMemoryCopyFromBuffer(memory, 0, source, 1), STATUS_INVALID_PARAMETER);
    // The one violation is the use of the memory after completion; the refused copies above are
    // ordinary errors and do not count.
    EXPECT_EQ(fw.violations().size(), 1u);
}

TEST_F(StandIn, QueuedRequestIsEitherCancelledOrRetrievedNeverBoth)
{
    const uint64_t a = send();
    const uint64_t b = send();
    ASSERT_EQ(WdfRequestForwardToIoQueue(g_dispatched[0], g_manual), STATUS_SUCCESS);
    ASSERT_EQ(WdfRequestForwardToIoQueue(g_dispatched[1], g_manual), STATUS_SUCCESS);
    // Completing a request that waits in a queue is the framework's job, not the driver's.
    WdfRequestComplete(g_dispatched[0], STATUS_SUCCESS);
    // The completion is refused and the request stays in the queue, which is why the cancel on the
    // next line still succeeds.
    EXPECT_EQ(fw.violations().size(), 1u);
    EXPECT_TRUE(fw.cancelRequest(a));
    WDFREQUEST next;
    ASSERT_EQ(WdfIoQueueRetrieveNextRequest(g_manual, &next), STATUS_SUCCESS);
    // The cancelled request has left the queue, so the next one out is the second.
    EXPECT_EQ(next, g_dispatched[1]);
    EXPECT_FALSE(fw.cancelRequest(b)); // the driver holds it now
    EXPECT_EQ(WdfIoQueueRetrieveNextRequest(g_manual, &next), STATUS_NO_MORE_ENTRIES);
    WdfRequestComplete(g_dispatched[1], STATUS_SUCCESS);
    wdfsim::Completion c;
    ASSERT_TRUE(fw.completionOf(a, &c));
    EXPECT_EQ(c.status, STATUS_CANCELLED);
    // One request ended by cancellation and the other by completion, so none is left open.
    EXPECT_EQ(fw.pendingRequests(), 0u);
}

TEST_F(StandIn, RemovalWithARequestInTheDriversHandsIsCaught)
{
    // The request is neither completed nor queued here, so the framework cannot cancel it on
    // removal and records a violation.
    send();
    fw.removeDevice();
    EXPECT_EQ(fw.violations().size(), 1u);
}
