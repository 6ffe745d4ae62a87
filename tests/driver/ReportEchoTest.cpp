/*
 * Exercises the path from a held read to the write that fills it. A read is put in a queue and
 * stays pending; a write checks its packet, takes the oldest read, copies the report into it and
 * completes both requests. Failures split along that order: a bad packet leaves the held reads
 * alone, while a failure after a read was taken ends the read and the write with the same status.
 */
#include "DriverFixture.h"

using wdfsim::Call;
using ReportEcho = StartedDriver;

TEST_F(ReportEcho, WritesCompleteHeldReadsOldestFirst)
{
    const uint64_t first = read();
    const uint64_t second = read();
    const uint64_t third = read();
    EXPECT_TRUE(fw.isPending(first));
    EXPECT_TRUE(fw.logHas(vaneLine("request is pending, status: 0x0")));

    IoResult w = write({0x01, 0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(w.status, STATUS_SUCCESS);
    EXPECT_EQ(w.information, 0u);
    EXPECT_EQ(delivered(first), (Bytes{0x01, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(result(first).status, STATUS_SUCCESS);
    EXPECT_TRUE(fw.isPending(second));
    EXPECT_TRUE(fw.isPending(third));

    EXPECT_EQ(write({0x02, 0x99}).status, STATUS_SUCCESS);
    EXPECT_EQ(delivered(second), (Bytes{0x02, 0x99}));
    EXPECT_EQ(write({0x03}).status, STATUS_SUCCESS);
    EXPECT_EQ(delivered(third), (Bytes{0x03}));
    EXPECT_EQ(fw.pendingRequests(), 0u);

    EXPECT_TRUE(fw.logHas(vaneLine("ReportId: 1, Sending packet:")));
    // Index and hex value of the last report byte, 0x44 at position 4.
    EXPECT_TRUE(fw.logHas(vaneLine("4 = 44")));
    EXPECT_TRUE(fw.logHas(vaneLine("------------Packet end---------------")));
    EXPECT_TRUE(fw.logHas(vaneLine("Exiting WriteReport")));
}

TEST_F(ReportEcho, WriteWithNoReaderFailsAndProducesNothing)
{
    // A report is not stored for later, so the sender has to write again once a read is held.
    IoResult w = write({0x01, 0x05});
    EXPECT_EQ(w.status, STATUS_NO_MORE_ENTRIES);
    EXPECT_TRUE(fw.logHas(vaneLine("could not retrieve read request from pingpong queue")));
    // The next read is not filled by the lost write.
    const uint64_t r = read();
    EXPECT_TRUE(fw.isPending(r));
    EXPECT_EQ(write({0x01, 0x06}).status, STATUS_SUCCESS);
    EXPECT_EQ(delivered(r), (Bytes{0x01, 0x06}));
}

TEST_F(ReportEcho, OversizeWriteFailsTheReadInsteadOfOverrunningIt)
{
    // The five-byte report exceeds the oldest read's four bytes, and the longer read behind it is
    // not tried instead.
    const uint64_t small = read(4);
    const uint64_t next = read(8);
    IoResult w = write({1, 2, 3, 4, 5});
    EXPECT_EQ(w.status, STATUS_BUFFER_TOO_SMALL);
    IoResult r = result(small);
    EXPECT_EQ(r.status, STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(r.information, 0u);
    // The 0xEE bytes are intact, so nothing was copied, not even the part that would fit.
    EXPECT_EQ(r.output, Bytes(4, 0xEE));
    EXPECT_TRUE(fw.logHas(vaneLine("WdfMemoryCopyFromBuffer failed 0xc0000023")));
    EXPECT_FALSE(fw.logHas(vaneLine("ReportId: 1, Sending packet:")));
    // A report that fits goes to the next read.
    EXPECT_EQ(write({1, 2, 3, 4, 5}).status, STATUS_SUCCESS);
    EXPECT_EQ(delivered(next), (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(ReportEcho, ReportThatFillsTheReadExactly)
{
    // The limit is inclusive: three bytes fit a three-byte read.
    const uint64_t r = read(3);
    EXPECT_EQ(write({7, 8, 9}).status, STATUS_SUCCESS);
    EXPECT_EQ(delivered(r), (Bytes{7, 8, 9}));
}

struct BadPacket
{
    const char *name;
    bool packetPresent;
    ULONG inputLength;
    bool reportBufferPresent;
    ULONG reportLength;
    NTSTATUS status;
    const char *logLine;
};

class BadWritePacket : public StartedDriver, public ::testing::WithParamInterface<BadPacket>
{
};

TEST_P(BadWritePacket, IsRefusedBeforeAnyReadIsTaken)
{
    const BadPacket &c = GetParam();
    const uint64_t held = read();
    uint8_t report[4] = {1, 2, 3, 4};
    HID_XFER_PACKET packet{};
    packet.reportBuffer = c.reportBufferPresent ? report : nullptr;
    packet.reportBufferLen = c.reportLength;
    packet.reportId = 1;
    IoResult w = writePacket(c.packetPresent ? &packet : nullptr, c.inputLength);
    EXPECT_EQ(w.status, c.status);
    EXPECT_TRUE(fw.logHas(vaneLine(c.logLine)));
    EXPECT_FALSE(fw.logHas(vaneLine("ReportId: 1, Sending packet:")));
    // The packet is checked before the queue is touched, so a bad write does not cost a reader its
    // request.
    EXPECT_TRUE(fw.isPending(held));
}

// Each row breaks one condition. 16 is the size of the packet structure with 64-bit pointers, so
// 15 is one byte short, and NoPacket claims the full length so that only the null pointer can
// cause the refusal.
INSTANTIATE_TEST_SUITE_P(
    Table, BadWritePacket,
    ::testing::Values(
        BadPacket{"NoPacket", false, 16, true, 4, STATUS_INVALID_DEVICE_REQUEST, "packet is null"},
        BadPacket{"ShortInput", true, 15, true, 4, STATUS_BUFFER_TOO_SMALL, "input buffer too small:15"},
        BadPacket{"NoInput", true, 0, true, 4, STATUS_BUFFER_TOO_SMALL, "input buffer too small:0"},
        BadPacket{"NoReportBuffer", true, 16, false, 4, STATUS_INVALID_DEVICE_REQUEST,
                  "report buffer is null"},
        BadPacket{"EmptyReport", true, 16, true, 0, STATUS_INVALID_BUFFER_SIZE, "report buffer length is 0"}),
    [](const ::testing::TestParamInfo<BadPacket> &info) { return std::string(info.param.name); });

TEST_F(ReportEcho, RemovalCancelsHeldReads)
{
    const uint64_t a = read();
    const uint64_t b = read();
    fw.removeDevice();
    EXPECT_EQ(result(a).status, STATUS_CANCELLED);
    EXPECT_EQ(result(b).status, STATUS_CANCELLED);
    EXPECT_EQ(result(a).information, 0u);
    EXPECT_EQ(fw.pendingRequests(), 0u);
}

TEST_F(ReportEcho, CancelledReadIsSkipped)
{
    const uint64_t a = read();
    const uint64_t b = read();
    EXPECT_TRUE(fw.cancelRequest(a));
    // A request completes once, so a second cancel finds nothing to do. The same holds below for a
    // read already filled by a write.
    EXPECT_FALSE(fw.cancelRequest(a));
    EXPECT_EQ(result(a).status, STATUS_CANCELLED);
    EXPECT_EQ(write({4, 4}).status, STATUS_SUCCESS);
    EXPECT_EQ(delivered(b), (Bytes{4, 4}));
    EXPECT_FALSE(fw.cancelRequest(b));
}

TEST_F(ReportEcho, ReadThatCannotBeHeldFailsAtOnce)
{
    fw.failCall(Call::ForwardToIoQueue, STATUS_INSUFFICIENT_RESOURCES);
    const uint64_t r = read();
    // A read that did not reach the queue would never be met by a write, so it has to be completed
    // here with the error.
    EXPECT_EQ(result(r).status, STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_TRUE(fw.logHas(vaneLine("could not forward request to ping pong queue")));
    EXPECT_TRUE(fw.logHas(vaneLine("request is completed with status: 0xc000009a")));
}

TEST_F(ReportEcho, HeldReadWhoseMemoryFailsIsCompletedWithTheFailure)
{
    const uint64_t r = read();
    // The read has already left the queue when its memory is fetched; without a completion it
    // would stay pending with nothing to finish it.
    fw.failCall(Call::RetrieveOutputMemory, STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(write({1, 2}).status, STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(result(r).status, STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_TRUE(fw.logHas(vaneLine("could not get output memory")));
}

TEST_F(ReportEcho, ReadWithoutBufferIsFailedByTheWrite)
{
    // A missing buffer goes unnoticed until a write needs it, so the read is first accepted and
    // held.
    const uint64_t r = send(IOCTL_HID_READ_REPORT, nullptr, 0);
    EXPECT_TRUE(fw.isPending(r));
    EXPECT_EQ(write({1, 2}).status, STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(result(r).status, STATUS_BUFFER_TOO_SMALL);
}
