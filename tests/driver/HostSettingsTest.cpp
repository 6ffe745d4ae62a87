#include "driver/host/HostSettings.h"
#include "driver/host/ReportLayout.h"
#include "driver/host/UhidEvent.h"

#include "UhidHostFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using uhidhost::HostSettings;

TEST(HostSettings, ReadsTheRegistryValues)
{
    HostSettings s;
    std::string error;
    // Mixes the accepted spellings: a CRLF line end, a blank line, spaces around name and value,
    // and bytes split by blanks or commas, with or without 0x. The lone digit 1 is a whole byte,
    // so the list gives seven bytes.
    ASSERT_TRUE(uhidhost::parseHostSettings("# registry of the virtual device\r\n"
                                            "\n"
                                            "  ReadFromRegistry = 0x1  \n"
                                            "MyReportDescriptor = 05 0d,09 0x04, A1 1 c0\n",
                                            &s, &error))
        << error;
    EXPECT_TRUE(s.hasReadFromRegistry);
    EXPECT_EQ(s.readFromRegistry, 1u);
    EXPECT_TRUE(s.hasReportDescriptor);
    EXPECT_EQ(s.reportDescriptor, (std::vector<uint8_t>{0x05, 0x0D, 0x09, 0x04, 0xA1, 0x01, 0xC0}));

    ASSERT_TRUE(
        uhidhost::parseHostSettings("ReadFromRegistry=4294967295\nMyReportDescriptor=\n", &s, &error));
    EXPECT_EQ(s.readFromRegistry, 0xFFFFFFFFu);
    EXPECT_TRUE(s.hasReportDescriptor);
    EXPECT_TRUE(s.reportDescriptor.empty()); // the driver refuses it

    ASSERT_TRUE(uhidhost::parseHostSettings("", &s, &error));
    // Empty text is valid and clears both flags set by the parse before it.
    EXPECT_FALSE(s.hasReadFromRegistry);
    EXPECT_FALSE(s.hasReportDescriptor);
}

TEST(HostSettings, RefusesWhatItCannotRead)
{
    const struct
    {
        const char *text;
        const char *error;
    } cases[] = {
        {"ReadFromRegistry\n", "line 1: expected Name = value"},
        {"\nReadFromRegistry = 4294967296\n", "line 2: ReadFromRegistry is not a 32-bit number"},
        {"ReadFromRegistry = -1\n", "line 1: ReadFromRegistry is not a 32-bit number"},
        {"ReadFromRegistry = 1x\n", "line 1: ReadFromRegistry is not a 32-bit number"},
        {"ReadFromRegistry = \n", "line 1: ReadFromRegistry is not a 32-bit number"},
        {"ReadFromRegistry = 1\nReadFromRegistry = 0\n", "line 2: ReadFromRegistry given twice"},
        {"MyReportDescriptor = 05 100\n", "line 1: MyReportDescriptor is not a list of hex bytes"},
        {"MyReportDescriptor = 0g\n", "line 1: MyReportDescriptor is not a list of hex bytes"},
        {"MyReportDescriptor = 01\nMyReportDescriptor = 02\n", "line 2: MyReportDescriptor given twice"},
        {"readfromregistry = 1\n", "line 1: unknown value \"readfromregistry\""},
        {"\x01\x1b[2J\\ = 1\n", "line 1: unknown value \"\\x01\\x1b[2J\\x5c\""}, // shown, not sent on
    };
    for (const auto &c : cases) {
        HostSettings s;
        s.readFromRegistry = 77;
        std::string error;
        EXPECT_FALSE(uhidhost::parseHostSettings(c.text, &s, &error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(s.readFromRegistry, 77u); // untouched
    }
}

TEST(HostSettings, LoadsAFileAndRefusesAHugeOne)
{
    // mkstemp writes the chosen name over the X characters, so this must be a writable array.
    char path[] = "/tmp/hidvane-settings-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        std::ofstream f(path);
        f << "ReadFromRegistry = 1\nMyReportDescriptor = C0\n";
    }
    HostSettings s;
    std::string error;
    EXPECT_TRUE(uhidhost::loadHostSettings(path, &s, &error)) << error;
    EXPECT_EQ(s.reportDescriptor, std::vector<uint8_t>{0xC0});
    {
        std::ofstream f(path);
        // The text is one comment, valid apart from its size: two leading characters, the limit of
        // 1048576 and a newline make 1048579 bytes.
        f << "# " << std::string(uhidhost::kMaxSettingsFileSize, 'x') << "\n";
    }
    EXPECT_FALSE(uhidhost::loadHostSettings(path, &s, &error));
    EXPECT_NE(error.find("larger than 1048576 bytes"), std::string::npos) << error;
    std::remove(path);
    EXPECT_FALSE(uhidhost::loadHostSettings(path, &s, &error));
}

TEST(ReportLayout, FeatureLengthsByReportId)
{
    const auto touch = uhidhost::ReportLayout::parse(touchDescriptor().data(), touchDescriptor().size());
    EXPECT_TRUE(touch.complete());
    EXPECT_TRUE(touch.numbered());
    EXPECT_EQ(touch.featureLength(7), 3u);
    EXPECT_EQ(touch.featureLength(8), 2u);
    EXPECT_EQ(touch.featureLength(1), 0u);

    const auto builtIn =
        uhidhost::ReportLayout::parse(builtInDescriptor().data(), builtInDescriptor().size());
    EXPECT_EQ(builtIn.featureLength(1), 2u);
    EXPECT_EQ(builtIn.featureLength(7), 0u);

    // Unnumbered reports, push and pop, a long item, and a descriptor cut inside an item.
    const std::vector<uint8_t> d = {0x75, 0x08, 0x95, 0x03, 0xA4, 0x75, 0x01, 0x95, 0x04, 0xB1, 0x02,
                                    0xB4, 0xFE, 0x02, 0x10, 0xAA, 0xBB, 0xB1, 0x02, 0x96, 0x01};
    // The first feature item counts 1 bit times 4. The pop restores size 8 and count 3 from before
    // the push, so the second one adds 24 bits. The last item announces two data bytes but has
    // one, which makes complete() false while the lengths gathered before the cut still count.
    const auto plain = uhidhost::ReportLayout::parse(d.data(), d.size());
    EXPECT_FALSE(plain.numbered());
    EXPECT_FALSE(plain.complete());
    EXPECT_EQ(plain.featureLength(0), 4u); // 4 bits, then 24 bits: 28 bits in 4 bytes
}

TEST(UhidEvent, OwnerEventsDecodeAsEncoded)
{
    uhidhost::CreateParams p;
    p.name = std::string(200, 'n'); // cut to its field
    p.phys = "hidvane";
    p.uniq = "1.0";
    p.bus = 6;
    p.vendor = 0xDDDD;
    p.product = 1;
    p.version = 2;
    p.country = 3;
    p.descriptor = {1, 2, 3};
    uhidhost::Event e;
    Bytes b = uhidhost::encodeCreate2(p);
    ASSERT_EQ(uhidhost::decodeOwnerEvent(b.data(), b.size(), &e), uhidhost::Decode::Ok);
    // The name field holds 128 bytes, and one goes to the terminating NUL.
    EXPECT_EQ(e.create.name, std::string(127, 'n'));
    EXPECT_EQ(e.create.descriptor, p.descriptor);
    EXPECT_EQ(e.create.version, 2u);
    EXPECT_EQ(e.create.country, 3u);
    // With one byte missing the event type is still readable but the body is cut, which is
    // Malformed rather than Truncated.
    EXPECT_EQ(uhidhost::decodeOwnerEvent(b.data(), b.size() - 1, &e), uhidhost::Decode::Malformed);
    // A uhid create event carries at most 4096 descriptor bytes. The encoder signals refusal with
    // an empty buffer, both for one byte too many and for no descriptor.
    p.descriptor.assign(4097, 0);
    EXPECT_TRUE(uhidhost::encodeCreate2(p).empty());
    p.descriptor.clear();
    EXPECT_TRUE(uhidhost::encodeCreate2(p).empty());

    const Bytes data = {9, 8, 7};
    b = uhidhost::encodeGetReportReply(5, 22, data.data(), data.size());
    ASSERT_EQ(uhidhost::decodeOwnerEvent(b.data(), b.size(), &e), uhidhost::Decode::Ok);
    EXPECT_EQ(e.requestId, 5u);
    EXPECT_EQ(e.error, 22);
    EXPECT_EQ(e.data, data);
    b = uhidhost::encodeInput2(data.data(), data.size());
    ASSERT_EQ(uhidhost::decodeOwnerEvent(b.data(), b.size(), &e), uhidhost::Decode::Ok);
    EXPECT_EQ(e.data, data);
    // Three bytes cannot even hold the 32-bit event type.
    EXPECT_EQ(uhidhost::decodeOwnerEvent(b.data(), 3, &e), uhidhost::Decode::Truncated);
}

TEST(UhidEvent, KernelEventsDecodeAsEncoded)
{
    uhidhost::Event e;
    const Bytes data = {1, 2};
    Bytes b = uhidhost::encodeSetReport(77, 7, UHID_FEATURE_REPORT, data.data(), data.size());
    ASSERT_EQ(uhidhost::decodeKernelEvent(b.data(), b.size(), &e), uhidhost::Decode::Ok);
    EXPECT_EQ(e.requestId, 77u);
    EXPECT_EQ(e.reportNumber, 7);
    EXPECT_EQ(e.reportType, UHID_FEATURE_REPORT);
    EXPECT_EQ(e.data, data);
    b = uhidhost::encodeStart(UHID_DEV_NUMBERED_FEATURE_REPORTS);
    ASSERT_EQ(uhidhost::decodeKernelEvent(b.data(), b.size(), &e), uhidhost::Decode::Ok);
    EXPECT_EQ(e.devFlags, uint64_t(UHID_DEV_NUMBERED_FEATURE_REPORTS));
    b = uhidhost::encodeGetReport(3, 8, UHID_FEATURE_REPORT);
    ASSERT_EQ(uhidhost::decodeKernelEvent(b.data(), b.size(), &e), uhidhost::Decode::Ok);
    EXPECT_EQ(e.requestId, 3u);
    EXPECT_EQ(e.reportNumber, 8);
}
