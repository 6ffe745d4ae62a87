#include "driver/host/HidClassHost.h"

#include "driver/framework/HidMinidriver.h"
#include "driver/hidvane/HidVane.h"

#include <linux/input.h>
#include <linux/uhid.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace uhidhost {

namespace {
// Just two failures are told apart: a bad parameter, such as input mode 3, becomes EINVAL, and a
// report of the wrong length, like every other failure, becomes EIO.
uint16_t errnoOf(NTSTATUS status)
{
    if (NT_SUCCESS(status))
        return 0;
    return status == STATUS_INVALID_PARAMETER ? EINVAL : EIO;
}

// The HID class strings are UTF-16; uhid's are UTF-8.
std::string utf8(const uint8_t *bytes, size_t length)
{
    std::string out;
    for (size_t i = 0; i + 1 < length; i += 2) {
        uint32_t c = bytes[i] | uint32_t(bytes[i + 1]) << 8;
        if (c == 0)
            break;
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < length) {
            const uint32_t low = bytes[i + 2] | uint32_t(bytes[i + 3]) << 8;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string descriptorSizeError(size_t length)
{
    return "a report descriptor of " + std::to_string(length) + " bytes: uhid takes 1 to " +
           std::to_string(kUhidDescriptorMax);
}
} // namespace

HidClassHost::HidClassHost(int uhidFd, const HostSettings &settings, FILE *log, FILE *debugLog)
    : m_nFd(uhidFd), m_pLog(log), m_bHasDescriptor(settings.hasReportDescriptor),
      m_nReadFromRegistry(settings.hasReadFromRegistry ? settings.readFromRegistry : 0),
      m_nDescriptorSize(settings.reportDescriptor.size()), m_pDone(std::make_shared<std::deque<Done>>())
{
    m_framework.setLogEcho(debugLog);
    // Nothing here reads the framework's records: kept, they would grow with every report served.
    m_framework.setRecordLimit(0);
    if (settings.hasReadFromRegistry)
        m_framework.setRegistryDword("ReadFromRegistry", settings.readFromRegistry);
    if (settings.hasReportDescriptor)
        m_framework.setRegistryBinary("MyReportDescriptor", settings.reportDescriptor);
    for (HeldRead &read : m_reads)
        read.buffer.assign(kUhidDataMax, 0);
}

HidClassHost::~HidClassHost()
{
    // The body runs while the framework, the reads and the queue still exist; stop does nothing if
    // run has already called it.
    stop();
}

void HidClassHost::note(const char *format, ...)
{
    if (!m_pLog)
        return;
    va_list args;
    va_start(args, format);
    std::fputs("hidvane-host: ", m_pLog);
    std::vfprintf(m_pLog, format, args);
    std::fputc('\n', m_pLog);
    va_end(args);
}

// Sends one request and returns its status if it completed during the send, or STATUS_PENDING if
// it did not. The byte count is written only on completion, so callers set theirs beforehand.
NTSTATUS HidClassHost::call(ULONG code, void *userBuffer, ULONG outLen, ULONG inLen, void *type3,
                            ULONG_PTR *information)
{
    // Shared, so that a request the driver kept would not write into a gone frame.
    auto done = std::make_shared<wdfsim::Completion>();
    auto completed = std::make_shared<bool>(false);
    wdfsim::IoRequest io;
    io.ioControlCode = code;
    io.userBuffer = userBuffer;
    io.outputBufferLength = outLen;
    io.inputBufferLength = inLen;
    io.type3InputBuffer = type3;
    io.onComplete = [done, completed](const wdfsim::Completion &c) {
        *done = c;
        *completed = true;
    };
    m_framework.sendInternalIoctl(io);
    // A write may have completed a parked read during the send. Serving it here passes the echoed
    // input to the kernel before the caller sees the write's status.
    serveCompletedReads();
    if (!*completed)
        return STATUS_PENDING;
    if (information)
        *information = done->information;
    return done->status;
}

bool HidClassHost::queryString(uintptr_t id, std::string *out)
{
    uint8_t buffer[256] = {};
    ULONG_PTR n = 0;
    // The string ID travels as the value of the type 3 pointer and is not an address to be read.
    // On failure the output string is left alone, so an optional string stays empty in start.
    const NTSTATUS status =
        call(IOCTL_HID_GET_STRING, buffer, sizeof buffer, 0, reinterpret_cast<void *>(id), &n);
    if (!NT_SUCCESS(status))
        return false;
    *out = utf8(buffer, std::min<size_t>(n, sizeof buffer));
    return true;
}

bool HidClassHost::start(std::string *error)
{
    NTSTATUS status = m_framework.loadDriver(DriverEntry);
    if (NT_SUCCESS(status))
        status = m_framework.addDevice();
    if (!NT_SUCCESS(status)) {
        *error = startFailure(status);
        return false;
    }

    uint8_t hid[9] = {};
    ULONG_PTR n = 0;
    status = call(IOCTL_HID_GET_DEVICE_DESCRIPTOR, hid, sizeof hid, 0, nullptr, &n);
    if (!NT_SUCCESS(status) || n != sizeof hid || hid[0] != 9 || hid[1] != HID_HID_DESCRIPTOR_TYPE ||
        hid[5] < 1 || hid[6] != HID_REPORT_DESCRIPTOR_TYPE) {
        *error = "the driver's HID descriptor is unusable";
        return false;
    }
    const size_t reportLength = hid[7] | size_t(hid[8]) << 8;
    if (reportLength == 0 || reportLength > kUhidDescriptorMax) {
        *error = descriptorSizeError(reportLength);
        return false;
    }
    m_created.descriptor.assign(reportLength, 0);
    status = call(IOCTL_HID_GET_REPORT_DESCRIPTOR, m_created.descriptor.data(),
                  static_cast<ULONG>(reportLength), 0, nullptr, &n);
    if (!NT_SUCCESS(status) || n != reportLength) {
        *error = "the driver did not give its report descriptor";
        return false;
    }
    m_layout = ReportLayout::parse(m_created.descriptor.data(), m_created.descriptor.size());

    uint8_t attributes[sizeof(HID_DEVICE_ATTRIBUTES)] = {};
    status = call(IOCTL_HID_GET_DEVICE_ATTRIBUTES, attributes, sizeof attributes, 0, nullptr, &n);
    if (!NT_SUCCESS(status) || n < sizeof attributes) {
        *error = "the driver did not give its attributes";
        return false;
    }
    // Field by field, little-endian as the driver's platform lays them out.
    m_created.vendor = attributes[4] | uint32_t(attributes[5]) << 8;
    m_created.product = attributes[6] | uint32_t(attributes[7]) << 8;
    m_created.version = attributes[8] | uint32_t(attributes[9]) << 8;
    m_created.country = hid[4];
    m_created.bus = BUS_VIRTUAL;

    std::string manufacturer, product, serial;
    queryString(HID_STRING_ID_IMANUFACTURER, &manufacturer);
    queryString(HID_STRING_ID_IPRODUCT, &product);
    queryString(HID_STRING_ID_ISERIALNUMBER, &serial);
    m_created.name = manufacturer.empty() ? product
                     : product.empty()    ? manufacturer
                                          : manufacturer + " " + product;
    m_created.phys = "hidvane";
    m_created.uniq = serial;

    if (!send(encodeCreate2(m_created))) {
        *error = std::string("could not create the uhid device: ") + std::strerror(errno);
        return false;
    }
    m_bCreated = true;
    note("created \"%s\" %04x:%04x with a %zu-byte report descriptor", m_created.name.c_str(),
         m_created.vendor, m_created.product, m_created.descriptor.size());
    for (HeldRead &read : m_reads)
        holdRead(&read);
    serveCompletedReads();
    return true;
}

std::string HidClassHost::startFailure(NTSTATUS status) const
{
    // The driver's status alone does not tell which of the settings it could not use.
    if (m_nReadFromRegistry != 0 && !m_bHasDescriptor && status == STATUS_OBJECT_NAME_NOT_FOUND)
        return "the settings give ReadFromRegistry = " + std::to_string(m_nReadFromRegistry) +
               " but no MyReportDescriptor";
    if (m_nReadFromRegistry != 0 && m_bHasDescriptor && status == STATUS_INVALID_PARAMETER &&
        (m_nDescriptorSize == 0 || m_nDescriptorSize > kUhidDescriptorMax))
        return descriptorSizeError(m_nDescriptorSize);
    char text[64];
    std::snprintf(text, sizeof text, "the driver did not start: 0x%x", unsigned(status));
    return text;
}

// Parks one read in the driver. It goes straight to the framework and not through call, since it
// is meant to outlast this function; its buffer and its entry therefore belong to the host.
void HidClassHost::holdRead(HeldRead *read)
{
    wdfsim::IoRequest io;
    io.ioControlCode = IOCTL_HID_READ_REPORT;
    io.userBuffer = read->buffer.data();
    io.outputBufferLength = static_cast<ULONG>(read->buffer.size());
    // The weak pointer lets a late completion find out that the queue is gone and do nothing.
    std::weak_ptr<std::deque<Done>> done = m_pDone;
    // Completions arrive inside the driver's write; they are served once the write returns.
    io.onComplete = [done, read](const wdfsim::Completion &c) {
        if (auto queue = done.lock())
            queue->push_back(Done{read, c.status, c.information});
    };
    read->id = m_framework.sendInternalIoctl(io);
    // A read the driver fails at once would fail again at once: the host holds one read fewer.
    read->refused = !m_framework.isPending(read->id);
}

void HidClassHost::serveCompletedReads()
{
    while (!m_pDone->empty()) {
        // The entry is copied and removed first, because holdRead below can add to the same queue.
        const Done done = m_pDone->front();
        m_pDone->pop_front();
        if (NT_SUCCESS(done.status)) {
            const size_t n = std::min<size_t>(done.information, done.read->buffer.size());
            // The bytes must be sent before the read is parked again, since the driver then gets
            // the same buffer to fill.
            send(encodeInput2(done.read->buffer.data(), n));
        } else if (done.status != STATUS_CANCELLED) {
            note("a read failed: 0x%x", unsigned(done.status));
        }
        // A refused read is not sent again, which also lets this loop end; otherwise it would fail
        // and be queued forever. While stopping, no read is parked again either.
        if (done.read->refused)
            note("the driver refused a read: 0x%x", unsigned(done.status));
        else if (!m_bStopping)
            holdRead(done.read);
    }
}

bool HidClassHost::send(const Bytes &event)
{
    // Nothing is written for an empty event. The error code is set because start reports errno
    // when the create event cannot be sent.
    if (event.empty()) {
        errno = EINVAL;
        return false;
    }
    // A socket standing in for /dev/uhid must not raise SIGPIPE when its peer is gone.
    ssize_t n = ::send(m_nFd, event.data(), event.size(), MSG_NOSIGNAL);
    // The real uhid device is not a socket, so the send fails without taking any bytes and a plain
    // write delivers the event. An event has to go out whole in one call, so a short write counts
    // as failure and is not continued.
    if (n < 0 && errno == ENOTSOCK)
        n = ::write(m_nFd, event.data(), event.size());
    if (n != static_cast<ssize_t>(event.size())) {
        note("writing a uhid event failed: %s", n < 0 ? std::strerror(errno) : "short write");
        return false;
    }
    return true;
}

HidClassHost::Step HidClassHost::handleEvent()
{
    // The spare byte reveals an overlong record: it makes the count exceed the event size, where
    // an exact buffer would cut the record and let it pass as a normal one.
    Bytes buffer(uhidEventSize() + 1);
    const ssize_t n = ::read(m_nFd, buffer.data(), buffer.size());
    if (n == 0)
        return Step::Closed;
    if (n < 0) {
        // An interrupted or empty read is no fault; run goes back to waiting. A refused event does
        // not end the loop either, unlike Closed and Failed.
        if (errno == EINTR || errno == EAGAIN)
            return Step::Handled;
        note("reading a uhid event failed: %s", std::strerror(errno));
        return Step::Failed;
    }
    Event event;
    // No uhid event is longer than the record; a longer one is not the kernel's.
    const Decode decoded = static_cast<size_t>(n) > uhidEventSize()
                               ? Decode::Malformed
                               : decodeKernelEvent(buffer.data(), static_cast<size_t>(n), &event);
    if (decoded != Decode::Ok) {
        ++m_nRefused;
        const char *why = decoded == Decode::Truncated   ? "truncated"
                          : decoded == Decode::Malformed ? "malformed"
                                                         : "unknown";
        note("refused a %s uhid event (type %u, %zd bytes)", why, event.type, n);
        return Step::Refused;
    }
    switch (event.type) {
    case UHID_START:
        note("started (flags 0x%llx)", static_cast<unsigned long long>(event.devFlags));
        break;
    case UHID_STOP:
        note("stopped by the kernel");
        break;
    case UHID_OPEN:
        note("opened");
        break;
    case UHID_CLOSE:
        note("closed");
        break;
    case UHID_OUTPUT:
        onOutput(event);
        break;
    case UHID_GET_REPORT:
        onGetReport(event);
        break;
    case UHID_SET_REPORT:
        onSetReport(event);
        break;
    default:
        break;
    }
    return Step::Handled;
}

// Passes an output report to the driver, which copies it into a parked read. A report of 1, 5, 6
// completes that read with 3 bytes, call sends them as input, and the read is parked again. With
// no read parked the write fails and is noted; the kernel expects no reply to this event.
void HidClassHost::onOutput(const Event &event)
{
    if (event.reportType != UHID_OUTPUT_REPORT) {
        note("output event of report type %u ignored", event.reportType);
        return;
    }
    Bytes report = event.data;
    HID_XFER_PACKET packet{};
    packet.reportBuffer = report.empty() ? nullptr : report.data();
    packet.reportBufferLen = static_cast<ULONG>(report.size());
    packet.reportId = report.empty() ? 0 : report[0];
    // The input length is that of the packet structure, which is what WriteReport checks; the
    // report's length is inside the packet.
    const NTSTATUS status = call(IOCTL_HID_WRITE_REPORT, &packet, 0, sizeof packet, nullptr, nullptr);
    if (!NT_SUCCESS(status))
        note("output report of %zu bytes not echoed: 0x%x", report.size(), unsigned(status));
}

// Every path sends one reply with the event's request ID, because the requester in the kernel
// waits for it. Errors carry no data.
void HidClassHost::onGetReport(const Event &event)
{
    if (event.reportType == UHID_INPUT_REPORT) {
        HID_XFER_PACKET packet{};
        uint8_t id = event.reportNumber;
        packet.reportBuffer = &id;
        packet.reportBufferLen = 1;
        packet.reportId = id;
        const NTSTATUS status = call(IOCTL_HID_GET_INPUT_REPORT, &packet, sizeof packet, 0, nullptr, nullptr);
        // The driver gives no data with it.
        send(encodeGetReportReply(event.requestId, errnoOf(status), nullptr, 0));
        return;
    }
    if (event.reportType != UHID_FEATURE_REPORT) {
        send(encodeGetReportReply(event.requestId, EIO, nullptr, 0));
        return;
    }
    // Only the reports the descriptor declares, in their declared length, as the HID class asks.
    const size_t length = m_layout.featureLength(event.reportNumber);
    if (length == 0 || length > kUhidDataMax) {
        send(encodeGetReportReply(event.requestId, EINVAL, nullptr, 0));
        return;
    }
    Bytes report(length, 0);
    // The driver picks the report by byte 0 of the buffer, not by the packet's ID field, so the
    // number must be stored here too.
    report[0] = event.reportNumber;
    HID_XFER_PACKET packet{report.data(), static_cast<ULONG>(report.size()), event.reportNumber};
    const NTSTATUS status = call(IOCTL_HID_GET_FEATURE, &packet, sizeof packet, 0, nullptr, nullptr);
    if (NT_SUCCESS(status))
        send(encodeGetReportReply(event.requestId, 0, report.data(), report.size()));
    else
        send(encodeGetReportReply(event.requestId, errnoOf(status), nullptr, 0));
}

// Passes the report on as received and replies once on every path. A feature report the descriptor
// does not declare is answered with EINVAL before it reaches the driver; a declared one is checked
// for length and value by the driver itself.
void HidClassHost::onSetReport(const Event &event)
{
    Bytes report = event.data;
    HID_XFER_PACKET packet{};
    packet.reportBuffer = report.empty() ? nullptr : report.data();
    packet.reportBufferLen = static_cast<ULONG>(report.size());
    packet.reportId = event.reportNumber;
    NTSTATUS status;
    if (event.reportType == UHID_FEATURE_REPORT) {
        if (m_layout.featureLength(event.reportNumber) == 0) {
            send(encodeSetReportReply(event.requestId, EINVAL));
            return;
        }
        status = call(IOCTL_HID_SET_FEATURE, &packet, 0, sizeof packet, nullptr, nullptr);
    } else if (event.reportType == UHID_OUTPUT_REPORT) {
        status = call(IOCTL_HID_SET_OUTPUT_REPORT, &packet, 0, sizeof packet, nullptr, nullptr);
    } else {
        // Other report types never reach the driver; this status becomes EIO in the reply.
        status = STATUS_NOT_SUPPORTED;
    }
    send(encodeSetReportReply(event.requestId, errnoOf(status)));
}

// Waits without a timeout for kernel events or for the stop descriptor; a negative stopFd leaves
// that one out. It returns 1 when polling or reading fails and 0 otherwise, and stops the host in
// either case.
int HidClassHost::run(int stopFd)
{
    int result = 0;
    for (;;) {
        pollfd fds[2] = {{m_nFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(fds, stopFd >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            result = 1;
            break;
        }
        // The stop descriptor is looked at first, so a request to stop wins over events that are
        // still waiting.
        if (stopFd >= 0 && fds[1].revents)
            break;
        // Readable data goes before a hang-up, so events already queued are handled before the
        // loop ends.
        if (fds[0].revents & POLLIN) {
            const Step step = handleEvent();
            if (step == Step::Closed)
                break;
            if (step == Step::Failed) {
                result = 1;
                break;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            break;
        }
    }
    stop();
    return result;
}

void HidClassHost::stop()
{
    if (m_bStopping)
        return;
    // This must be set before the device is removed, or reads completed by the removal would be
    // parked again. Nothing clears it, so a stopped host cannot serve reads again.
    m_bStopping = true;
    if (m_bCreated) {
        send(encodeDestroy());
        m_bCreated = false;
        note("destroyed");
    }
    m_framework.removeDevice();
    // Drains the completions that the removal queued; cancelled reads pass without a note.
    serveCompletedReads();
}

} // namespace uhidhost
