/*
 * Sends the HID descriptor, report descriptor, attributes and string requests to a started driver
 * and compares the returned bytes. The normal answers go through everyLength(), which repeats one
 * request over a range of output sizes and checks status, byte count and the bytes beyond the
 * answer. The remaining tests cover string ids outside the accepted range, a null buffer and
 * framework calls made to fail. Log lines are checked as well, so the wording of the driver's
 * messages is part of what is tested.
 */
#include "DriverFixture.h"

namespace {
const Bytes kHidDescriptor = {0x09, 0x21, 0x00, 0x01, 0x00, 0x01, 0x22, 0x1F, 0x00};
const Bytes kBuiltIn = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x01,
                        0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0xB1, 0x00,
                        0x09, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00, 0xC0};
// The zeros at the end are compared too. As the output buffer is filled with kFill beforehand, the
// driver has to write them itself.
const Bytes kAttributes = {0x20, 0, 0, 0, 0xDD, 0xDD, 0x01, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0,
                           0,    0, 0, 0, 0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0};
// Not zero, so a byte the driver left alone can be told from a zero it wrote.
constexpr uint8_t kFill = 0xAA;

// Widens each character to two bytes, low byte first, and includes the terminator: "1.0" becomes
// 31 00 2E 00 30 00 00 00, eight bytes. It suits plain ASCII text only, as the high byte is fixed
// at zero.
Bytes wideBytes(const char *text)
{
    Bytes b;
    for (const char *p = text;; ++p) {
        b.push_back(static_cast<uint8_t>(*p));
        b.push_back(0);
        // The test comes after the push, so the terminating zero is in the result, and an empty
        // text gives two bytes.
        if (!*p)
            break;
    }
    return b;
}

// Sends `code` with every output length from 0 to `expected.size() + 3`: shorter than `needed` fails
// with STATUS_BUFFER_TOO_SMALL and leaves the buffer untouched, longer gets exactly `expected`.
void everyLength(DriverFixture *, const std::function<IoResult(Bytes &)> &send, const Bytes &expected,
                 size_t needed)
{
    // For a nine-byte answer this makes 13 requests: lengths 0 to 8 must fail, and 9 to 12 must
    // succeed with up to three filler bytes left over.
    for (size_t len = 0; len <= expected.size() + 3; ++len) {
        SCOPED_TRACE("output length " + std::to_string(len));
        Bytes out(len, kFill);
        IoResult r = send(out);
        // The checks below read the status and the buffer, which mean nothing for a request still
        // held, so the sweep ends here in that case.
        ASSERT_TRUE(r.completed);
        if (len < needed) {
            EXPECT_EQ(r.status, STATUS_BUFFER_TOO_SMALL);
            EXPECT_EQ(r.information, 0u);
            EXPECT_EQ(out, Bytes(len, kFill));
        } else {
            EXPECT_EQ(r.status, STATUS_SUCCESS);
            // The reported count is the size of the answer, not of the caller's buffer.
            EXPECT_EQ(r.information, expected.size());
            EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(expected.size())), expected);
            EXPECT_EQ(Bytes(out.begin() + static_cast<long>(expected.size()), out.end()),
                      Bytes(len - expected.size(), kFill));
        }
    }
}
} // namespace

using DescriptorRequest = StartedDriver;

TEST_F(DescriptorRequest, HidDescriptorAtEveryLength)
{
    everyLength(
        this,
        [this](Bytes &out) {
            // data() of an empty vector need not be null, so length 0 passes an explicit null
            // pointer.
            return ioctl(IOCTL_HID_GET_DEVICE_DESCRIPTOR, out.empty() ? nullptr : out.data(),
                         static_cast<ULONG>(out.size()));
        },
        kHidDescriptor, 9);
    EXPECT_TRUE(fw.logHas(vaneLine("Copying 9 bytes to HIDCLASS buffer")));
    // 0x1f is 31, the size of kBuiltIn, so a change to the report descriptor's length has to show
    // up here and in kHidDescriptor.
    EXPECT_TRUE(fw.logHas(vaneLine("wReportLength: 0x1f")));
    EXPECT_TRUE(fw.logHas(vaneLine("HidMiniGetHIDDescriptor Exit = 0x0")));
}

TEST_F(DescriptorRequest, ReportDescriptorAtEveryLength)
{
    everyLength(
        this,
        [this](Bytes &out) {
            return ioctl(IOCTL_HID_GET_REPORT_DESCRIPTOR, out.empty() ? nullptr : out.data(),
                         static_cast<ULONG>(out.size()));
        },
        kBuiltIn, 31);
    EXPECT_TRUE(fw.logHas(vaneLine("HidMiniGetReportDescriptor Exit = 0x0")));
}

TEST_F(DescriptorRequest, AttributesAtEveryLengthWithReservedZeroed)
{
    everyLength(
        this,
        [this](Bytes &out) {
            return ioctl(IOCTL_HID_GET_DEVICE_ATTRIBUTES, out.empty() ? nullptr : out.data(),
                         static_cast<ULONG>(out.size()));
        },
        kAttributes, 32);
    EXPECT_TRUE(fw.logHas(vaneLine("HidMiniGetAttributes Exit = 0x0")));
}

struct StringCase
{
    // Pointer-sized because the id is sent as the value of a pointer argument.
    uintptr_t id;
    const char *text;
};

class StringRequest : public StartedDriver, public ::testing::WithParamInterface<StringCase>
{
};

TEST_P(StringRequest, ExactBytesAtEveryLength)
{
    const Bytes expected = wideBytes(GetParam().text);
    everyLength(
        this,
        [this](Bytes &out) {
            // The last argument is the id itself cast to a pointer, not the address of an id.
            return ioctl(IOCTL_HID_GET_STRING, out.empty() ? nullptr : out.data(),
                         static_cast<ULONG>(out.size()), 0, reinterpret_cast<void *>(GetParam().id));
        },
        expected, expected.size());
    // Comes from the sweep's first step. A null buffer of length 0 is reported as too small,
    // whereas a null buffer with a length of 64 is rejected as invalid in
    // StringWithoutBufferFailsCleanly.
    EXPECT_TRUE(fw.logHas(vaneLine("buffer too small len=0, needed=" + std::to_string(expected.size()))));
}

// The id is the low 16 bits of the value: what lies above them does not matter.
INSTANTIATE_TEST_SUITE_P(Strings, StringRequest,
                         ::testing::Values(StringCase{14, "Quorlen"}, StringCase{15, "Touchvane"},
                                           StringCase{16, "1.0"}, StringCase{0x4090000E, "Quorlen"},
                                           StringCase{0x10010, "1.0"}));

TEST_F(DescriptorRequest, SerialNumberNeedsEightBytes)
{
    // Six bytes would hold the three characters but not the terminator: (3 + 1) * 2 = 8.
    Bytes six(6, kFill), eight(8, kFill);
    EXPECT_EQ(ioctl(IOCTL_HID_GET_STRING, six.data(), 6, 0, reinterpret_cast<void *>(16)).status,
              STATUS_BUFFER_TOO_SMALL);
    EXPECT_TRUE(fw.logHas(vaneLine("buffer too small len=6, needed=8")));
    IoResult r = ioctl(IOCTL_HID_GET_STRING, eight.data(), 8, 0, reinterpret_cast<void *>(16));
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.information, 8u);
    EXPECT_EQ(eight, wideBytes("1.0"));
}

TEST_F(DescriptorRequest, UnknownStringIdsFail)
{
    // 13 and 17 sit just outside the accepted ids 14 to 16. 0x1000D has the low 16 bits 0x000D,
    // which is 13, so it fails although its upper bits are set.
    for (uintptr_t id :
         {uintptr_t(0), uintptr_t(1), uintptr_t(13), uintptr_t(17), uintptr_t(0xFFFF), uintptr_t(0x1000D)}) {
        Bytes out(64, kFill);
        IoResult r = ioctl(IOCTL_HID_GET_STRING, out.data(), 64, 0, reinterpret_cast<void *>(id));
        EXPECT_EQ(r.status, STATUS_INVALID_PARAMETER) << id;
        EXPECT_EQ(r.information, 0u);
        EXPECT_EQ(out, Bytes(64, kFill));
    }
    char text[64];
    // The expected text is built with %p at run time because the way a pointer is printed depends
    // on the C library.
    std::snprintf(text, sizeof text, "invalid string id = %p", reinterpret_cast<void *>(0x1000D));
    EXPECT_TRUE(fw.logHas(vaneLine(text)));
}

TEST_F(DescriptorRequest, StringWithoutBufferFailsCleanly)
{
    IoResult r = ioctl(IOCTL_HID_GET_STRING, nullptr, 64, 0, reinterpret_cast<void *>(15));
    EXPECT_EQ(r.status, STATUS_INVALID_USER_BUFFER);
    EXPECT_EQ(r.information, 0u);
    EXPECT_TRUE(fw.logHas(vaneLine("string buffer is null")));
}

TEST_F(DescriptorRequest, CopyFailureFailsTheRequest)
{
    fw.failCall(wdfsim::Call::MemoryCopyFromBuffer, STATUS_INSUFFICIENT_RESOURCES);
    Bytes out(9, kFill);
    EXPECT_EQ(ioctl(IOCTL_HID_GET_DEVICE_DESCRIPTOR, out.data(), 9).status, STATUS_INSUFFICIENT_RESOURCES);
    // Without the output memory there is nothing to copy into, so the buffer must still hold only
    // filler afterwards.
    fw.failCall(wdfsim::Call::RetrieveOutputMemory, STATUS_INSUFFICIENT_RESOURCES);
    Bytes rd(31, kFill);
    EXPECT_EQ(ioctl(IOCTL_HID_GET_REPORT_DESCRIPTOR, rd.data(), 31).status, STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(rd, Bytes(31, kFill));
}
