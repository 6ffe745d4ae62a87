/*
 * Base fixtures that load the driver into a simulated framework, add a device and send it internal
 * I/O requests. send() issues a request and returns its id, result() looks up how that id
 * completed, and ioctl() joins the two for requests that finish at once. Reads are different:
 * read() returns an id whose completion comes later, typically after write(), and delivered() then
 * gives the bytes. After each test the framework must have recorded no rule violations and no open
 * registry keys.
 */
#pragma once
// Plays the PnP manager and the HID class around hidvane in the framework stand-in.

#include "driver/framework/SimFramework.h"
#include "driver/hidvane/HidVane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline std::string vaneLine(const std::string &text)
{
    return "HidVane:" + text;
}

// The defaults describe a request that is still held: not completed, STATUS_PENDING, zero bytes.
struct IoResult
{
    bool completed = false;
    NTSTATUS status = STATUS_PENDING;
    ULONG_PTR information = 0;
    Bytes output;
};

class DriverFixture : public ::testing::Test
{
private:
    // Before the framework: held reads are cancelled into them when it goes.
    std::deque<Bytes> m_readBuffers;

protected:
    wdfsim::Framework fw;

    NTSTATUS startDriver()
    {
        NTSTATUS status = fw.loadDriver(DriverEntry);
        if (!NT_SUCCESS(status))
            return status;
        return fw.addDevice();
    }

    // Runs for derived fixtures too; one that overrides it has to call this version or lose both
    // checks.
    void TearDown() override
    {
        EXPECT_EQ(fw.violations(), std::vector<std::string>());
        EXPECT_EQ(fw.openRegistryKeys(), 0);
    }

    IoResult result(uint64_t id) const
    {
        IoResult r;
        wdfsim::Completion c;
        if (fw.completionOf(id, &c)) {
            r.completed = true;
            r.status = c.status;
            r.information = c.information;
            r.output = c.output;
        }
        return r;
    }

    uint64_t send(ULONG code, void *userBuffer, ULONG outLen, ULONG inLen = 0, void *type3 = nullptr)
    {
        wdfsim::IoRequest io;
        io.ioControlCode = code;
        io.userBuffer = userBuffer;
        io.outputBufferLength = outLen;
        io.inputBufferLength = inLen;
        io.type3InputBuffer = type3;
        return fw.sendInternalIoctl(io);
    }

    IoResult ioctl(ULONG code, void *userBuffer, ULONG outLen, ULONG inLen = 0, void *type3 = nullptr)
    {
        return result(send(code, userBuffer, outLen, inLen, type3));
    }

    // A read as the HID class sends it: held in the driver until a write fills it.
    uint64_t read(size_t bufferSize = 64)
    {
        // A deque does not move its elements when it grows at the end, so pointers handed to
        // earlier reads that are still held stay valid. A vector of buffers would not promise that
        // for the buffer objects.
        m_readBuffers.emplace_back(bufferSize, 0xEE);
        Bytes &buffer = m_readBuffers.back();
        return send(IOCTL_HID_READ_REPORT, buffer.data(), static_cast<ULONG>(buffer.size()));
    }

    // The packet and the report live only for this call, so the driver must be done with both
    // before it returns.
    IoResult write(Bytes report)
    {
        HID_XFER_PACKET packet{};
        packet.reportBuffer = report.data();
        packet.reportBufferLen = static_cast<ULONG>(report.size());
        // The report id is the first byte of the report; an empty report is sent with id 0.
        packet.reportId = report.empty() ? 0 : report[0];
        return ioctl(IOCTL_HID_WRITE_REPORT, &packet, 0, sizeof(packet));
    }

    IoResult writePacket(HID_XFER_PACKET *packet, ULONG inLen = sizeof(HID_XFER_PACKET))
    {
        return ioctl(IOCTL_HID_WRITE_REPORT, packet, 0, inLen);
    }

    // The bytes a completed read delivered.
    Bytes delivered(uint64_t readId) const
    {
        IoResult r = result(readId);
        // A read still held gives an empty result, and so does a count larger than the captured
        // output, which would otherwise run past its end.
        if (!r.completed || r.information > r.output.size())
            return Bytes();
        return Bytes(r.output.begin(), r.output.begin() + static_cast<long>(r.information));
    }

    size_t countLines(const std::string &line) const
    {
        size_t n = 0;
        for (const std::string &l : fw.logLines())
            n += l == line;
        return n;
    }
};

// Starts the driver with the built-in descriptor before each test.
class StartedDriver : public DriverFixture
{
protected:
    // A fatal failure in SetUp() keeps the test body from running against a missing device.
    void SetUp() override { ASSERT_EQ(startDriver(), STATUS_SUCCESS); }
};
