/*
 * Starts the driver against different registry contents and checks which report descriptor it
 * serves, the built-in one or the stored one. The simulated key is set up before the device is
 * added, since the choice is made during the add; control requests then read the descriptor back.
 * A missing or unreadable flag falls back to the built-in descriptor, but once the flag asks for
 * the registry, a descriptor that cannot be used fails the add.
 */
#include "DriverFixture.h"

using wdfsim::Call;

namespace {
// Has to match the driver's built-in descriptor byte for byte; it is 31 bytes long.
const Bytes kBuiltIn = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01,
                        0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0xB1, 0x00,
                        0x09, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00, 0xC0};

// Gives 3, 10, 17 and so on modulo 256. Since 7 is odd, a value comes back only after 256 bytes,
// so a copy shifted by a few bytes does not pass for the original.
Bytes patterned(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

// A flagType other than REG_DWORD stores two fixed bytes and leaves flag unused. fromRegistry is
// checked only when addStatus is a success.
struct RegistryCase
{
    const char *name;
    bool keyPresent;
    bool hasFlag;
    ULONG flagType;
    ULONG flag;
    bool hasDescriptor;
    size_t descriptorLength;
    NTSTATUS addStatus;
    bool fromRegistry;
    const char *logLine;
};

std::ostream &operator<<(std::ostream &os, const RegistryCase &c)
{
    return os << c.name;
}
} // namespace

class RegistrySelection : public DriverFixture, public ::testing::WithParamInterface<RegistryCase>
{
};

TEST_P(RegistrySelection, PicksTheDescriptorAndReadsItBackExactly)
{
    const RegistryCase &c = GetParam();
    fw.setHardwareKeyPresent(c.keyPresent);
    if (c.hasFlag) {
        if (c.flagType == REG_DWORD)
            fw.setRegistryDword("ReadFromRegistry", c.flag);
        else
            fw.setRegistryValue("ReadFromRegistry", c.flagType, Bytes{1, 0});
    }
    const Bytes stored = patterned(c.descriptorLength);
    if (c.hasDescriptor)
        fw.setRegistryBinary("MyReportDescriptor", stored);

    ASSERT_EQ(startDriver(), c.addStatus);
    EXPECT_TRUE(fw.logHas(vaneLine(c.logLine))) << c.logLine;
    if (!NT_SUCCESS(c.addStatus)) {
        // A refused add must leave no device behind, so there is nothing to read back.
        EXPECT_FALSE(fw.hasDevice());
        return;
    }
    const Bytes &expected = c.fromRegistry ? stored : kBuiltIn;
    EXPECT_EQ(GetDeviceContext(fw.device())->ReadReportDescriptorFromRegistry, c.fromRegistry ? TRUE : FALSE);

    Bytes hid(9, 0);
    ASSERT_EQ(ioctl(IOCTL_HID_GET_DEVICE_DESCRIPTOR, hid.data(), 9).status, STATUS_SUCCESS);
    // Bytes 7 and 8 hold the descriptor length, low byte first: 40 is stored as 0x28, 0x00.
    // Sixteen bits hold at most 65535, the longest length the table expects to be accepted.
    EXPECT_EQ(hid[7] | hid[8] << 8, static_cast<int>(expected.size()));

    // Four spare bytes of 0xCC after the descriptor would show a write past its end.
    Bytes out(expected.size() + 4, 0xCC);
    IoResult r = ioctl(IOCTL_HID_GET_REPORT_DESCRIPTOR, out.data(), static_cast<ULONG>(out.size()));
    ASSERT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.information, expected.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(Bytes(out.end() - 4, out.end()), Bytes(4, 0xCC));
}

// NoKey still stores a flag and a descriptor, which the missing key must hide. The flag counts as
// zero or non-zero, 0xFFFFFFFF included. Lengths 0 and 65536 lie just outside the accepted range,
// 1 and 65535 at its ends, and the failing rows show that there is no fallback to the built-in
// descriptor.
INSTANTIATE_TEST_SUITE_P(
    Table, RegistrySelection,
    ::testing::Values(RegistryCase{"NoKey", false, true, REG_DWORD, 1, true, 40, STATUS_SUCCESS, false,
                                   "Using Hard-coded Report descriptor"},
                      RegistryCase{"NoFlag", true, false, REG_DWORD, 0, true, 40, STATUS_SUCCESS, false,
                                   "Using Hard-coded Report descriptor"},
                      RegistryCase{"FlagZero", true, true, REG_DWORD, 0, true, 40, STATUS_SUCCESS, false,
                                   "Using Hard-coded Report descriptor"},
                      RegistryCase{"FlagNotADword", true, true, REG_BINARY, 0, true, 40, STATUS_SUCCESS,
                                   false, "Using Hard-coded Report descriptor"},
                      RegistryCase{"FlagOne", true, true, REG_DWORD, 1, true, 40, STATUS_SUCCESS, true,
                                   "No. of report descriptor bytes copied: 40"},
                      RegistryCase{"FlagAnyNonZero", true, true, REG_DWORD, 0xFFFFFFFF, true, 1,
                                   STATUS_SUCCESS, true, "No. of report descriptor bytes copied: 1"},
                      RegistryCase{"LongestDescriptor", true, true, REG_DWORD, 1, true, 65535, STATUS_SUCCESS,
                                   true, "No. of report descriptor bytes copied: 65535"},
                      RegistryCase{"FlagWithoutDescriptor", true, true, REG_DWORD, 1, false, 0,
                                   STATUS_OBJECT_NAME_NOT_FOUND, false,
                                   "Failed to read descriptor from registry"},
                      RegistryCase{"EmptyDescriptor", true, true, REG_DWORD, 1, true, 0,
                                   STATUS_INVALID_PARAMETER, false, "report descriptor length 0 refused"},
                      RegistryCase{"DescriptorTooLong", true, true, REG_DWORD, 1, true, 65536,
                                   STATUS_INVALID_PARAMETER, false,
                                   "report descriptor length 65536 refused"}),
    [](const ::testing::TestParamInfo<RegistryCase> &info) { return std::string(info.param.name); });

TEST_F(DriverFixture, FlagReadFailureKeepsTheBuiltInDescriptor)
{
    fw.setRegistryDword("ReadFromRegistry", 1);
    fw.setRegistryBinary("MyReportDescriptor", patterned(10));
    // Both stored values are good, so only the failed flag read can explain the built-in choice.
    fw.failCall(Call::RegistryQueryULong, STATUS_INSUFFICIENT_RESOURCES);
    ASSERT_EQ(startDriver(), STATUS_SUCCESS);
    EXPECT_TRUE(fw.logHas(vaneLine("Using Hard-coded Report descriptor")));
}

TEST_F(DriverFixture, DescriptorReadFailuresFailTheAdd)
{
    fw.setRegistryDword("ReadFromRegistry", 1);
    fw.setRegistryBinary("MyReportDescriptor", patterned(10));
    // Loaded once and added twice, so that each add meets a single failure.
    ASSERT_EQ(fw.loadDriver(DriverEntry), STATUS_SUCCESS);
    // The second opening of the key, then the read itself.
    fw.failCall(Call::OpenRegistryKey, STATUS_ACCESS_DENIED, 1);
    EXPECT_EQ(fw.addDevice(), STATUS_ACCESS_DENIED);
    // The earlier failure is used up by now, so this add opens the key and fails at the read.
    fw.failCall(Call::RegistryQueryMemory, STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(fw.addDevice(), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(countLines(vaneLine("Failed to read descriptor from registry")), 2u);
}

TEST_F(DriverFixture, RegistryDescriptorLivesAsLongAsTheDevice)
{
    fw.setRegistryDword("ReadFromRegistry", 1);
    fw.setRegistryBinary("MyReportDescriptor", patterned(12));
    ASSERT_EQ(startDriver(), STATUS_SUCCESS);
    // Changing the registry afterwards changes nothing the device answers.
    fw.setRegistryBinary("MyReportDescriptor", patterned(3));
    Bytes out(12, 0);
    ASSERT_EQ(ioctl(IOCTL_HID_GET_REPORT_DESCRIPTOR, out.data(), 12).status, STATUS_SUCCESS);
    // Twelve bytes come back, not the new three: the device answers from what it read during the
    // add.
    EXPECT_EQ(out, patterned(12));
    fw.removeDevice();
}
