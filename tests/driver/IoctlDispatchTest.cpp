#include "DriverFixture.h"

using IoctlDispatch = StartedDriver;

// Every request code once, each with a sound buffer: its log name, its status, and one completion.
TEST_F(IoctlDispatch, EveryCodeOnce)
{
    Bytes out(64, 0);
    Bytes report = {7, 1, 0};
    HID_XFER_PACKET packet{report.data(), 3, 7};
    // The read stays pending until the write row, so its buffer has to outlive the loop iteration
    // that sends it.
    Bytes readBuffer(8, 0);

    // Requests that bring a report in pass the packet as input and those that fetch one pass it as
    // output, so only the matching length is non-zero. type3 carries a plain number in the
    // pointer, used by the string request alone.
    struct Row
    {
        ULONG code;
        const char *name;
        void *user;
        ULONG outLen;
        ULONG inLen;
        void *type3;
        NTSTATUS status;
    };
    // The read has to come before the write: with no read held, the write would end with
    // STATUS_NO_MORE_ENTRIES instead of success.
    const Row rows[] = {
        {IOCTL_HID_GET_DEVICE_DESCRIPTOR, "IOCTL_HID_GET_DEVICE_DESCRIPTOR", out.data(), 64, 0, nullptr,
         STATUS_SUCCESS},
        {IOCTL_HID_GET_REPORT_DESCRIPTOR, "IOCTL_HID_GET_REPORT_DESCRIPTOR", out.data(), 64, 0, nullptr,
         STATUS_SUCCESS},
        {IOCTL_HID_READ_REPORT, "IOCTL_HID_READ_REPORT", readBuffer.data(), 8, 0, nullptr, STATUS_PENDING},
        {IOCTL_HID_WRITE_REPORT, "IOCTL_HID_WRITE_REPORT", &packet, 0, sizeof packet, nullptr,
         STATUS_SUCCESS},
        {IOCTL_HID_GET_STRING, "IOCTL_HID_GET_STRING", out.data(), 64, 0, reinterpret_cast<void *>(15),
         STATUS_SUCCESS},
        {IOCTL_HID_ACTIVATE_DEVICE, "IOCTL_HID_ACTIVATE_DEVICE", nullptr, 0, 0, nullptr,
         STATUS_NOT_SUPPORTED},
        {IOCTL_HID_DEACTIVATE_DEVICE, "IOCTL_HID_DEACTIVATE_DEVICE", nullptr, 0, 0, nullptr,
         STATUS_NOT_SUPPORTED},
        {IOCTL_HID_GET_DEVICE_ATTRIBUTES, "IOCTL_HID_GET_DEVICE_ATTRIBUTES", out.data(), 64, 0, nullptr,
         STATUS_SUCCESS},
        {IOCTL_HID_SET_FEATURE, "IOCTL_HID_SET_FEATURE", &packet, 0, sizeof packet, nullptr, STATUS_SUCCESS},
        {IOCTL_HID_GET_FEATURE, "IOCTL_HID_GET_FEATURE", &packet, sizeof packet, 0, nullptr, STATUS_SUCCESS},
        {IOCTL_HID_SET_OUTPUT_REPORT, "IOCTL_HID_SET_OUTPUT_REPORT", &packet, 0, sizeof packet, nullptr,
         STATUS_SUCCESS},
        {IOCTL_HID_GET_INPUT_REPORT, "IOCTL_HID_GET_INPUT_REPORT", &packet, sizeof packet, 0, nullptr,
         STATUS_SUCCESS},
    };
    uint64_t readId = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const size_t logBefore = fw.logLines().size();
        const size_t completionsBefore = fw.completions().size();
        const uint64_t id = send(row.code, row.user, row.outLen, row.inLen, row.type3);
        const std::vector<std::string> all = fw.logLines();
        // Keeps just the lines logged by this request; the first names the code and the last gives
        // the outcome.
        const std::vector<std::string> log(all.begin() + static_cast<long>(logBefore), all.end());
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), vaneLine(row.name));
        if (row.status == STATUS_PENDING) {
            readId = id;
            EXPECT_TRUE(fw.isPending(id));
            // The logged status is that of putting the read aside, 0x0, not STATUS_PENDING.
            EXPECT_EQ(log.back(), vaneLine("request is pending, status: 0x0"));
            continue;
        }
        IoResult r = result(id);
        EXPECT_TRUE(r.completed);
        EXPECT_EQ(r.status, row.status);
        char last[64];
        std::snprintf(last, sizeof last, "request is completed with status: 0x%x", (unsigned)row.status);
        EXPECT_EQ(log.back(), vaneLine(last));
        // A write completes the held read as well as itself.
        EXPECT_EQ(fw.completions().size() - completionsBefore, row.code == IOCTL_HID_WRITE_REPORT ? 2u : 1u);
    }
    EXPECT_EQ(delivered(readId), (Bytes{7, 1, 0}));
    EXPECT_EQ(report, (Bytes{7, 1, 0})); // get-input leaves the report alone
    EXPECT_TRUE(fw.logHas(vaneLine("set output")));
    EXPECT_TRUE(fw.logHas(vaneLine("get input")));
}

TEST_F(IoctlDispatch, UnknownCodesAreNotSupported)
{
    for (ULONG code : {0u, 0xB0000u, 0xB0017u, 0xB01A3u, 0x220003u}) {
        // The 0xAB fill and the zero length checked below show that a refused request leaves the
        // caller's buffer alone.
        Bytes out(16, 0xAB);
        IoResult r = ioctl(code, out.data(), 16);
        EXPECT_EQ(r.status, STATUS_NOT_SUPPORTED);
        EXPECT_EQ(r.information, 0u);
        EXPECT_EQ(out, Bytes(16, 0xAB));
        char line[64];
        std::snprintf(line, sizeof line, "Unknown or unsupported IOCTL (%x)", code);
        EXPECT_TRUE(fw.logHas(vaneLine(line))) << line;
    }
}

TEST_F(IoctlDispatch, GetInputReportSucceedsWithNoData)
{
    Bytes report = {1, 0x42};
    HID_XFER_PACKET packet{report.data(), 2, 1};
    IoResult r = ioctl(IOCTL_HID_GET_INPUT_REPORT, &packet, sizeof packet);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.information, 0u);
    EXPECT_EQ(report, (Bytes{1, 0x42}));
}

TEST_F(IoctlDispatch, RecordLimitKeepsTheLatest)
{
    fw.setRecordLimit(4);
    uint64_t last = 0;
    for (int i = 0; i < 10; ++i)
        last = send(IOCTL_HID_ACTIVATE_DEVICE, nullptr, 0);
    const auto completions = fw.completions();
    ASSERT_EQ(completions.size(), 4u);
    EXPECT_EQ(completions.back().id, last);
    EXPECT_EQ(fw.logLines().size(), 4u);
    EXPECT_EQ(fw.logLines().back(), vaneLine("request is completed with status: 0xc00000bb"));
    fw.setRecordLimit(0);
    send(IOCTL_HID_ACTIVATE_DEVICE, nullptr, 0);
    EXPECT_TRUE(fw.completions().empty());
    EXPECT_TRUE(fw.logLines().empty());
}
