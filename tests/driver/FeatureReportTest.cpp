/*
 * Tests setting and getting feature reports by means of two tables of cases. FeatureFixture turns
 * a FeatureCase into a HID_XFER_PACKET and sends it, while setMode() first puts the driver into a
 * known input mode. The set table checks the mode stored in the device context afterwards; the get
 * table checks the second byte of the caller's report. Both expect a zero byte count, on success
 * as well as on failure, and a given log line.
 */
#include "DriverFixture.h"

namespace {
// One row of either table. The two presence flags remove the packet or its report buffer
// separately, so each null check is reached by itself.
struct FeatureCase
{
    const char *name;
    bool packetPresent;
    ULONG bufferLength; // the request's input (set) or output (get) length
    bool reportPresent;
    Bytes report;
    NTSTATUS status;
    const char *logLine;
    int modeAfter; // set: the input mode afterwards; get: the expected byte 1, or -1 for untouched
};

// Makes gtest print a failing case by its name instead of dumping the struct's bytes.
std::ostream &operator<<(std::ostream &os, const FeatureCase &c)
{
    return os << c.name;
}

// gtest builds the test name from this, so names must be unique within a table and free of spaces
// and punctuation.
std::string caseName(const ::testing::TestParamInfo<FeatureCase> &info)
{
    return info.param.name;
}
} // namespace

class FeatureFixture : public StartedDriver
{
protected:
    // Copies the row's bytes into the caller's report, because a get request writes into them and
    // the caller inspects them after the packet is gone.
    IoResult feature(ULONG code, const FeatureCase &c, Bytes &report)
    {
        report = c.report;
        HID_XFER_PACKET packet{};
        // Only the pointer becomes null; the length and id below still describe the full report,
        // so the null pointer is the only thing wrong.
        packet.reportBuffer = c.reportPresent ? report.data() : nullptr;
        packet.reportBufferLen = static_cast<ULONG>(report.size());
        packet.reportId = report.empty() ? 0 : report[0];
        void *user = c.packetPresent ? &packet : nullptr;
        // A set request passes the packet's size as the input length, a get request as the output
        // length. The other length is 0.
        if (code == IOCTL_HID_SET_FEATURE)
            return ioctl(code, user, 0, c.bufferLength);
        return ioctl(code, user, c.bufferLength, 0);
    }

    // Goes through the driver's own set request, with report id 7 and the mode in byte 1, instead
    // of writing the device context.
    void setMode(uint8_t mode)
    {
        Bytes report = {7, mode, 0};
        HID_XFER_PACKET packet{report.data(), 3, 7};
        ASSERT_EQ(ioctl(IOCTL_HID_SET_FEATURE, &packet, 0, sizeof packet).status, STATUS_SUCCESS);
    }

    // Reads the device context directly, so checking a set does not depend on the get path
    // working.
    int mode() { return GetDeviceContext(fw.device())->InputMode; }
};

class SetFeature : public FeatureFixture, public ::testing::WithParamInterface<FeatureCase>
{
};

TEST_P(SetFeature, Table)
{
    // Starts from mode 1 because the accepted rows set 0 or 2. A mode of 1 afterwards therefore
    // means that nothing was stored.
    setMode(1);
    const FeatureCase &c = GetParam();
    Bytes report;
    IoResult r = feature(IOCTL_HID_SET_FEATURE, c, report);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.information, 0u);
    EXPECT_TRUE(fw.logHas(vaneLine(c.logLine))) << c.logLine;
    EXPECT_EQ(mode(), c.modeAfter);
}

// Length 16 is just enough and 15 is one short. Modes 0 and 2 are accepted while 3 and 255 are
// refused, and 255 still appears as the new mode in the log. A report longer than three bytes is
// accepted, a shorter one is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetFeature,
    ::testing::Values(
        FeatureCase{"Mode0", true, 16, true, {7, 0, 0}, STATUS_SUCCESS, "new mode: 0", 0},
        FeatureCase{"Mode2", true, 16, true, {7, 2, 0}, STATUS_SUCCESS, "current mode: 1", 2},
        FeatureCase{"LongerReport", true, 16, true, {7, 2, 0, 0, 0}, STATUS_SUCCESS, "new mode: 2", 2},
        FeatureCase{"Mode3", true, 16, true, {7, 3, 0}, STATUS_INVALID_PARAMETER, "invalid input mode", 1},
        FeatureCase{"Mode255", true, 16, true, {7, 255, 0}, STATUS_INVALID_PARAMETER, "new mode: 255", 1},
        FeatureCase{
            "ShortInput", true, 15, true, {7, 0, 0}, STATUS_BUFFER_TOO_SMALL, "input buffer too small:15", 1},
        FeatureCase{"NoPacket",
                    false,
                    16,
                    true,
                    {7, 0, 0},
                    STATUS_INVALID_DEVICE_REQUEST,
                    "featurePacket == null",
                    1},
        FeatureCase{"ShortReport",
                    true,
                    16,
                    true,
                    {7, 0},
                    STATUS_INVALID_BUFFER_SIZE,
                    "wrong feature report length expected: 3, actual 2 !",
                    1},
        FeatureCase{"NoReportBuffer",
                    true,
                    16,
                    false,
                    {7, 0, 0},
                    STATUS_INVALID_DEVICE_REQUEST,
                    "feature report buffer is null",
                    1},
        FeatureCase{"MaxCountIsNotSettable",
                    true,
                    16,
                    true,
                    {8, 0, 0},
                    STATUS_INVALID_PARAMETER,
                    "wrong report id: 8",
                    1},
        FeatureCase{"OtherId", true, 16, true, {1, 0, 0}, STATUS_INVALID_PARAMETER, "wrong report id: 1", 1}),
    caseName);

class GetFeature : public FeatureFixture, public ::testing::WithParamInterface<FeatureCase>
{
};

TEST_P(GetFeature, Table)
{
    // Mode 2 differs from both the initial 0 and the 0x77 placed in the report, so a 2 in byte 1
    // can only come from the stored mode.
    setMode(2);
    const FeatureCase &c = GetParam();
    Bytes report;
    IoResult r = feature(IOCTL_HID_GET_FEATURE, c, report);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.information, 0u);
    EXPECT_TRUE(fw.logHas(vaneLine(c.logLine))) << c.logLine;
    // Zero or more is the value the driver must write, 0xFF for the maximum count. With -1 the
    // byte must keep its old value, and a one-byte report has no byte 1 to look at.
    if (c.modeAfter >= 0) {
        EXPECT_EQ(report[1], c.modeAfter);
    } else if (report.size() > 1) {
        EXPECT_EQ(report[1], c.report[1]);
    }
}

// The minimum length depends on the id: 7 needs three bytes and 8 needs two. So {7, 0x77} fails
// while {8, 0x77} passes, and {8} fails again.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetFeature,
    ::testing::Values(
        FeatureCase{"InputMode", true, 16, true, {7, 0x77, 0}, STATUS_SUCCESS, "IOCTL_HID_GET_FEATURE", 2},
        FeatureCase{"MaxCount", true, 16, true, {8, 0x77}, STATUS_SUCCESS, "IOCTL_HID_GET_FEATURE", 0xFF},
        FeatureCase{
            "MaxCountLonger", true, 16, true, {8, 0x77, 0x77}, STATUS_SUCCESS, "IOCTL_HID_GET_FEATURE", 0xFF},
        FeatureCase{
            "InputModeShort",
            true,
            16,
            true,
            {7, 0x77},
            STATUS_INVALID_PARAMETER,
            "wrong feature report id or length expected ids: Feature:7, MaxCount:8 actual:7 expected length: "
            "feature:3, or maxcount:2 actual:2!",
            -1},
        FeatureCase{
            "MaxCountShort",
            true,
            16,
            true,
            {8},
            STATUS_INVALID_PARAMETER,
            "wrong feature report id or length expected ids: Feature:7, MaxCount:8 actual:8 expected length: "
            "feature:3, or maxcount:2 actual:1!",
            -1},
        FeatureCase{
            "OtherId",
            true,
            16,
            true,
            {1, 0x77, 0},
            STATUS_INVALID_PARAMETER,
            "wrong feature report id or length expected ids: Feature:7, MaxCount:8 actual:1 expected length: "
            "feature:3, or maxcount:2 actual:3!",
            -1},
        FeatureCase{"ShortOutput",
                    true,
                    15,
                    true,
                    {8, 0x77},
                    STATUS_BUFFER_TOO_SMALL,
                    "output buffer: 15 too small",
                    -1},
        FeatureCase{"NoPacket",
                    false,
                    16,
                    true,
                    {8, 0x77},
                    STATUS_INVALID_DEVICE_REQUEST,
                    "featurePacket == NULL",
                    -1},
        FeatureCase{"NoReportBuffer",
                    true,
                    16,
                    false,
                    {8, 0x77},
                    STATUS_INVALID_DEVICE_REQUEST,
                    "feature report buffer is null",
                    -1}),
    caseName);

TEST_F(FeatureFixture, InputModeStartsAtZeroAndKeepsTheLastSet)
{
    // The packet points into this vector and is used for all three requests, so the vector must
    // not be resized in between.
    Bytes report = {7, 0x55, 0};
    HID_XFER_PACKET packet{report.data(), 3, 7};
    ASSERT_EQ(ioctl(IOCTL_HID_GET_FEATURE, &packet, sizeof packet).status, STATUS_SUCCESS);
    EXPECT_EQ(report[1], 0);
    setMode(1);
    // Mode 3 is refused, and the get that follows must still return the 1 set before.
    report[1] = 3;
    EXPECT_EQ(ioctl(IOCTL_HID_SET_FEATURE, &packet, 0, sizeof packet).status, STATUS_INVALID_PARAMETER);
    // Overwrites the byte so that the 1 expected below has to be written by the driver.
    report[1] = 0x55;
    ASSERT_EQ(ioctl(IOCTL_HID_GET_FEATURE, &packet, sizeof packet).status, STATUS_SUCCESS);
    EXPECT_EQ(report[1], 1);
}
