#include "UhidHostFixture.h"

#include "driver/framework/HidMinidriver.h"

#include <cstring>
#include <thread>

using Step = uhidhost::HidClassHost::Step;
using uhidhost::Event;

TEST_F(UhidHostFixture, CreatesTheDeviceWithTheDriversDescriptorIdsAndStrings)
{
    // Default settings name no report descriptor, so the driver falls back to its own, which
    // builtInDescriptor() must match byte for byte.
    startHost(uhidhost::HostSettings());
    const Event create = expectOwnerEvent(UHID_CREATE2);
    EXPECT_EQ(create.create.name, "Quorlen Touchvane");
    EXPECT_EQ(create.create.uniq, "1.0");
    EXPECT_EQ(create.create.phys, "hidvane");
    EXPECT_EQ(create.create.bus, BUS_VIRTUAL);
    EXPECT_EQ(create.create.vendor, 0xDDDDu);
    EXPECT_EQ(create.create.product, 0x0001u);
    EXPECT_EQ(create.create.version, 0x0001u);
    EXPECT_EQ(create.create.country, 0u);
    EXPECT_EQ(create.create.descriptor, builtInDescriptor());
    // The HID class keeps its reads waiting in the driver.
    EXPECT_EQ(m_host->framework().pendingRequests(), size_t(uhidhost::HidClassHost::kHeldReads));
    Event none;
    EXPECT_FALSE(nextOwnerEvent(&none));
}

TEST_F(UhidHostFixture, CreatesTheDeviceWithTheDescriptorOfItsSettings)
{
    startHost(touchSettings());
    EXPECT_EQ(expectOwnerEvent(UHID_CREATE2).create.descriptor, touchDescriptor());
}

TEST_F(UhidHostFixture, OutputReportsComeBackAsInputReportsInOrder)
{
    startHost(touchSettings());
    expectOwnerEvent(UHID_CREATE2);
    EXPECT_EQ(kernelSendsAndHostServes(uhidhost::encodeStart(0)), Step::Handled);
    EXPECT_EQ(kernelSendsAndHostServes(uhidhost::encodeSimple(UHID_OPEN)), Step::Handled);
    // More reports than reads held: each read is held again as soon as it is served.
    for (uint8_t i = 0; i < 5; ++i) {
        // The first byte is report number 1 and i varies the next two, so a repeated or swapped
        // report would not compare equal: i = 4 gives 1, 4, 12, 0x40, 0x7F, 0.
        const Bytes report = {1, i, uint8_t(i * 3), 0x40, 0x7F, 0x00};
        ASSERT_EQ(kernelSendsAndHostServes(
                      uhidhost::encodeOutput(report.data(), report.size(), UHID_OUTPUT_REPORT)),
                  Step::Handled);
        EXPECT_EQ(expectOwnerEvent(UHID_INPUT2).data, report);
    }
    Event none;
    EXPECT_FALSE(nextOwnerEvent(&none));
    EXPECT_EQ(m_host->framework().pendingRequests(), size_t(uhidhost::HidClassHost::kHeldReads));
}

TEST_F(UhidHostFixture, LargestOutputReportComesBackWhole)
{
    startHost(uhidhost::HostSettings());
    expectOwnerEvent(UHID_CREATE2);
    // The counting pattern wraps at 256, so report[255] is 255 and report[256] is 0 again; a cut
    // or a shift by a few bytes shows in the comparison.
    Bytes report(uhidhost::kUhidDataMax);
    for (size_t i = 0; i < report.size(); ++i)
        report[i] = static_cast<uint8_t>(i);
    kernelSendsAndHostServes(uhidhost::encodeOutput(report.data(), report.size(), UHID_OUTPUT_REPORT));
    EXPECT_EQ(expectOwnerEvent(UHID_INPUT2).data, report);
}

TEST_F(UhidHostFixture, EmptyOutputReportIsNotEchoed)
{
    startHost(uhidhost::HostSettings());
    expectOwnerEvent(UHID_CREATE2);
    // An output report of no bytes is still a valid event, so the result is Handled rather than
    // Refused, and the full number of reads is pending afterwards.
    EXPECT_EQ(kernelSendsAndHostServes(uhidhost::encodeOutput(nullptr, 0, UHID_OUTPUT_REPORT)),
              Step::Handled);
    Event none;
    EXPECT_FALSE(nextOwnerEvent(&none));
    EXPECT_EQ(m_host->framework().pendingRequests(), size_t(uhidhost::HidClassHost::kHeldReads));
}

TEST_F(UhidHostFixture, FeatureReportsAreAnsweredByTheDriver)
{
    startHost(touchSettings());
    expectOwnerEvent(UHID_CREATE2);
    // Inside this test the name hides the Step alias above, so a row here is not a handleEvent()
    // result.
    struct Step
    {
        bool set;
        uint8_t report;
        Bytes data;
        uint16_t err;
        Bytes reply;
    };
    // The rows run in order against one driver, so moving one changes the expected replies. The
    // third row sets {7, 2, 0}, the fourth reads it back, and the sixth still reads those bytes
    // after the fifth row's {7, 3, 0} was refused.
    const Step steps[] = {
        {false, 8, {}, 0, {8, 0xFF}},     {false, 7, {}, 0, {7, 0, 0}},     {true, 7, {7, 2, 0}, 0, {}},
        {false, 7, {}, 0, {7, 2, 0}},     {true, 7, {7, 3, 0}, EINVAL, {}}, // no such mode
        {false, 7, {}, 0, {7, 2, 0}},                                       // kept
        {true, 7, {7, 1}, EIO, {}},                                         // too short
        {true, 8, {8, 5, 0}, EINVAL, {}},                                   // not settable
        {false, 9, {}, EINVAL, {}},                                         // not in the descriptor
        {true, 9, {9, 1, 0}, EINVAL, {}},                                   // not in the descriptor
    };
    // Each request gets its own id, from 100 to 109, and the reply must carry it, so an answer to
    // an earlier row cannot pass for this one.
    uint32_t id = 100;
    for (const Step &s : steps) {
        SCOPED_TRACE(std::to_string(id));
        if (s.set) {
            kernelSendsAndHostServes(
                uhidhost::encodeSetReport(id, s.report, UHID_FEATURE_REPORT, s.data.data(), s.data.size()));
            const Event reply = expectOwnerEvent(UHID_SET_REPORT_REPLY);
            EXPECT_EQ(reply.requestId, id);
            EXPECT_EQ(reply.error, s.err);
        } else {
            kernelSendsAndHostServes(uhidhost::encodeGetReport(id, s.report, UHID_FEATURE_REPORT));
            const Event reply = expectOwnerEvent(UHID_GET_REPORT_REPLY);
            EXPECT_EQ(reply.requestId, id);
            EXPECT_EQ(reply.error, s.err);
            EXPECT_EQ(reply.data, s.reply);
        }
        ++id;
    }
}

TEST_F(UhidHostFixture, InputAndOutputReportRequests)
{
    startHost(touchSettings());
    expectOwnerEvent(UHID_CREATE2);
    m_host->framework().setRecordLimit(SIZE_MAX); // the host keeps none; this test reads them
    kernelSendsAndHostServes(uhidhost::encodeGetReport(1, 1, UHID_INPUT_REPORT));
    Event reply = expectOwnerEvent(UHID_GET_REPORT_REPLY);
    EXPECT_EQ(reply.error, 0);
    EXPECT_TRUE(reply.data.empty());
    const Bytes out = {1, 2, 3};
    kernelSendsAndHostServes(uhidhost::encodeSetReport(2, 1, UHID_OUTPUT_REPORT, out.data(), out.size()));
    reply = expectOwnerEvent(UHID_SET_REPORT_REPLY);
    EXPECT_EQ(reply.requestId, 2u);
    EXPECT_EQ(reply.error, 0);
    EXPECT_TRUE(m_host->framework().logHas("HidVane:set output"));
    // A set report leaves the held reads alone.
    Event none;
    EXPECT_FALSE(nextOwnerEvent(&none));
}

TEST_F(UhidHostFixture, StopDestroysTheDeviceAndCancelsHeldReads)
{
    startHost(uhidhost::HostSettings());
    expectOwnerEvent(UHID_CREATE2);
    m_host->framework().setRecordLimit(SIZE_MAX); // the host keeps none; this test reads them
    m_host->stop();
    expectOwnerEvent(UHID_DESTROY);
    Event none;
    EXPECT_FALSE(nextOwnerEvent(&none));
    EXPECT_FALSE(m_host->framework().hasDevice());
    int cancelled = 0;
    for (const wdfsim::Completion &c : m_host->framework().completions())
        cancelled += c.ioControlCode == IOCTL_HID_READ_REPORT && c.status == STATUS_CANCELLED;
    EXPECT_EQ(cancelled, uhidhost::HidClassHost::kHeldReads);
    EXPECT_EQ(m_host->framework().pendingRequests(), 0u);
    m_host->stop(); // once only
    EXPECT_FALSE(nextOwnerEvent(&none));
}

TEST_F(UhidHostFixture, RunServesUntilAskedToStop)
{
    startHost(uhidhost::HostSettings());
    expectOwnerEvent(UHID_CREATE2);
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    // Starts at -1 so that the 0 expected below has to come from run(). The loop's thread writes
    // it and the test reads it only after join(), which orders the two accesses.
    int result = -1;
    std::thread loop([&] { result = m_host->run(stop[0]); });
    const Bytes report = {1, 0x42};
    kernelSends(uhidhost::encodeOutput(report.data(), report.size(), UHID_OUTPUT_REPORT));
    // The loop answers at once; the time-out only bounds a broken loop.
    EXPECT_EQ(expectOwnerEvent(UHID_INPUT2, 10000).data, report);
    // The loop holds the read end of this pipe; a byte arriving there is the request to stop, and
    // the device is destroyed before run() returns.
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    loop.join();
    EXPECT_EQ(result, 0);
    expectOwnerEvent(UHID_DESTROY);
    ::close(stop[0]);
    ::close(stop[1]);
}

TEST_F(UhidHostFixture, RunEndsWhenTheKernelSideCloses)
{
    startHost(uhidhost::HostSettings());
    expectOwnerEvent(UHID_CREATE2);
    ::close(m_kernel);
    m_kernel = -1;
    // With -1 in place of a stop descriptor, the closed peer is what ends the loop. That counts as
    // a normal end, so the result is 0 and the device is still removed.
    EXPECT_EQ(m_host->run(-1), 0);
    EXPECT_FALSE(m_host->framework().hasDevice());
}

TEST_F(UhidHostFixture, RecordsStayBoundedOverManyReports)
{
    startHost(touchSettings());
    expectOwnerEvent(UHID_CREATE2);
    wdfsim::Framework &fw = m_host->framework();
    auto held = [&] { return fw.completions().size() + fw.logLines().size(); };
    auto echo = [&](int reports) {
        for (int i = 0; i < reports; ++i) {
            const Bytes report = {1, uint8_t(i), uint8_t(i >> 8), 0x40, 0x7F, 0x00};
            kernelSendsAndHostServes(
                uhidhost::encodeOutput(report.data(), report.size(), UHID_OUTPUT_REPORT));
            ASSERT_EQ(expectOwnerEvent(UHID_INPUT2).data, report);
        }
    };
    echo(3);
    const size_t early = held();
    // Past the 4096 records that were once kept.
    echo(5000);
    EXPECT_EQ(held(), early);
    EXPECT_EQ(held(), 0u); // nothing in the host reads them
    EXPECT_EQ(fw.pendingRequests(), size_t(uhidhost::HidClassHost::kHeldReads));
}

namespace {
// Works on a copy, so one encoded event can serve several rows. The length must not exceed the
// event's own, or resize() would pad with zeros instead of cutting.
Bytes truncated(Bytes event, size_t length)
{
    event.resize(length);
    return event;
}

Bytes withSize(Bytes event, size_t offset, uint16_t size)
{
    // Only the two size bytes change, so the claimed length no longer agrees with the data. The
    // copy goes through memcpy because the field may be unaligned in the byte buffer; offset + 2
    // must stay within the event.
    std::memcpy(event.data() + offset, &size, sizeof size);
    return event;
}
} // namespace

TEST_F(UhidHostFixture, MalformedOrTruncatedEventsAreRefused)
{
    startHost(uhidhost::HostSettings());
    expectOwnerEvent(UHID_CREATE2);
    const Bytes five = {1, 2, 3, 4, 5};
    // Field positions are u plus the offset within the request struct. For a start event, u + 4
    // leaves half of the 8-byte flags; for a get-report request, u + 5 leaves the 4-byte id and
    // the report number but cuts the type.
    const size_t u = offsetof(struct uhid_event, u);
    const Bytes output = uhidhost::encodeOutput(five.data(), five.size(), UHID_OUTPUT_REPORT);
    // Carries five data bytes, so the row that sets its size to 6 claims one byte more than came.
    const Bytes set = uhidhost::encodeSetReport(9, 7, UHID_FEATURE_REPORT, five.data(), five.size());
    const Bytes bad[] = {
        Bytes{0x06, 0x00},                                                      // no whole type
        truncated(uhidhost::encodeStart(0), u + 4),                             // flags cut
        truncated(output, 100),                                                 // size and type cut
        truncated(output, output.size() - 1),                                   // type cut
        withSize(output, u + offsetof(struct uhid_output_req, size), 4097),     // size past the data
        truncated(uhidhost::encodeGetReport(3, 7, UHID_FEATURE_REPORT), u + 5), // type cut
        truncated(set, u + offsetof(struct uhid_set_report_req, data) - 1),     // size cut
        withSize(set, u + offsetof(struct uhid_set_report_req, size), 6),       // size past what came
        withSize(truncated(set, u + offsetof(struct uhid_set_report_req, data)),
                 u + offsetof(struct uhid_set_report_req, size), 4097), // size past the limit
        uhidhost::encodeSimple(99),                                     // unknown type
        uhidhost::encodeSimple(UHID_CREATE2),                           // not the kernel's to send
    };
    int refused = 0;
    for (const Bytes &event : bad) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(kernelSendsAndHostServes(event), Step::Refused);
        // The macro evaluates ++refused once per row, so the host's count must rise by exactly one
        // each time, from 1 to 11.
        EXPECT_EQ(m_host->refusedEvents(), ++refused);
        Event none;
        EXPECT_FALSE(nextOwnerEvent(&none));
    }
    // The device goes on serving.
    kernelSendsAndHostServes(output);
    EXPECT_EQ(expectOwnerEvent(UHID_INPUT2).data, five);
}

TEST_F(UhidHostFixture, OversizedEventIsRefused)
{
    startHost(uhidhost::HostSettings());
    expectOwnerEvent(UHID_CREATE2);
    // Longer than any uhid event: its tail cannot be taken for a size.
    Bytes event = uhidhost::encodeOutput(nullptr, 0, UHID_OUTPUT_REPORT);
    // A receive buffer of exactly uhidEventSize() bytes would get a cut message that looks whole,
    // so the host has to notice the 16 extra bytes by other means than the length it copied.
    event.resize(uhidhost::uhidEventSize() + 16, 0xFF);
    EXPECT_EQ(kernelSendsAndHostServes(event), Step::Refused);
    EXPECT_EQ(m_host->refusedEvents(), 1);
    Event none;
    EXPECT_FALSE(nextOwnerEvent(&none));
}

TEST_F(UhidHostFixture, DriverThatDoesNotStartCreatesNothing)
{
    uhidhost::HostSettings noDescriptor;
    noDescriptor.hasReadFromRegistry = true;
    noDescriptor.readFromRegistry = 7;
    const struct
    {
        uhidhost::HostSettings settings;
        bool deviceCreateFails;
        const char *error;
    } cases[] = {
        {noDescriptor, false, "the settings give ReadFromRegistry = 7 but no MyReportDescriptor"},
        // Nothing in the settings to blame: the driver's status is all there is to say.
        {uhidhost::HostSettings(), true, "the driver did not start: 0xc000009a"},
        {touchSettings(), true, "the driver did not start: 0xc000009a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        m_host.reset(new uhidhost::HidClassHost(m_owner, c.settings, nullptr));
        if (c.deviceCreateFails)
            m_host->framework().failCall(wdfsim::Call::DeviceCreate, STATUS_INSUFFICIENT_RESOURCES);
        std::string error;
        EXPECT_FALSE(m_host->start(&error));
        EXPECT_EQ(error, c.error);
        Event none;
        EXPECT_FALSE(nextOwnerEvent(&none));
    }
}

TEST_F(UhidHostFixture, DescriptorLongerThanUhidTakesIsRefused)
{
    uhidhost::HostSettings settings = touchSettings();
    // One byte over the limit: 4096 + 1 = 4097, the number the error must name. The start fails
    // before anything is written to the kernel's side.
    settings.reportDescriptor.assign(uhidhost::kUhidDescriptorMax + 1, 0xC0);
    m_host.reset(new uhidhost::HidClassHost(m_owner, settings, nullptr));
    std::string error;
    EXPECT_FALSE(m_host->start(&error));
    EXPECT_EQ(error, "a report descriptor of 4097 bytes: uhid takes 1 to 4096");
    Event none;
    EXPECT_FALSE(nextOwnerEvent(&none));
}

TEST_F(UhidHostFixture, DriverDebugLinesGoToTheDebugStreamOnly)
{
    FILE *debug = std::tmpfile();
    FILE *log = std::tmpfile();
    ASSERT_TRUE(debug && log);
    m_host.reset(new uhidhost::HidClassHost(m_owner, uhidhost::HostSettings(), log, debug));
    std::string error;
    ASSERT_TRUE(m_host->start(&error));
    auto text = [](FILE *f) {
        std::string s(4096, '\0');
        // The host leaves the position behind its last write; a stream also needs repositioning or
        // a flush between writing and reading.
        std::rewind(f);
        s.resize(std::fread(&s[0], 1, s.size(), f));
        return s;
    };
    EXPECT_NE(text(debug).find("HidVane:Using Hard-coded Report descriptor\n"), std::string::npos);
    EXPECT_EQ(text(log).find("HidVane:"), std::string::npos);
    EXPECT_NE(text(log).find("hidvane-host: created \"Quorlen Touchvane\" dddd:0001"), std::string::npos);
    // The host was given both streams, so it goes before they are closed.
    m_host.reset();
    std::fclose(debug);
    std::fclose(log);
}

TEST_F(UhidHostFixture, ReadRefusedAtOnceIsNotSentAgain)
{
    m_host.reset(new uhidhost::HidClassHost(m_owner, uhidhost::HostSettings(), nullptr));
    // Has to be set before start(), which is when the first reads are sent; the read that meets
    // the failure completes at once instead of being held.
    m_host->framework().failCall(wdfsim::Call::ForwardToIoQueue, STATUS_INSUFFICIENT_RESOURCES);
    std::string error;
    ASSERT_TRUE(m_host->start(&error)) << error;
    expectOwnerEvent(UHID_CREATE2);
    EXPECT_EQ(m_host->framework().pendingRequests(), 1u);
    const Bytes report = {1, 9};
    kernelSendsAndHostServes(uhidhost::encodeOutput(report.data(), report.size(), UHID_OUTPUT_REPORT));
    EXPECT_EQ(expectOwnerEvent(UHID_INPUT2).data, report);
    // The remaining read is held again after serving the report, but the refused one is not
    // replaced, so the count stays at 1.
    EXPECT_EQ(m_host->framework().pendingRequests(), 1u);
}

TEST_F(UhidHostFixture, ReadFailedByTheDriverIsHeldAgain)
{
    startHost(uhidhost::HostSettings());
    expectOwnerEvent(UHID_CREATE2);
    // The driver cannot take the oldest read's memory: that read fails, and is held anew.
    m_host->framework().failCall(wdfsim::Call::RetrieveOutputMemory, STATUS_INSUFFICIENT_RESOURCES);
    const Bytes report = {1, 9};
    // This read was already held when it failed, so it is replaced, unlike one refused on arrival.
    // The report that met the failure is not delivered later: the next event seen is the answer to
    // the second send.
    kernelSendsAndHostServes(uhidhost::encodeOutput(report.data(), report.size(), UHID_OUTPUT_REPORT));
    Event none;
    EXPECT_FALSE(nextOwnerEvent(&none));
    EXPECT_EQ(m_host->framework().pendingRequests(), size_t(uhidhost::HidClassHost::kHeldReads));
    kernelSendsAndHostServes(uhidhost::encodeOutput(report.data(), report.size(), UHID_OUTPUT_REPORT));
    EXPECT_EQ(expectOwnerEvent(UHID_INPUT2).data, report);
}
