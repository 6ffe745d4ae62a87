/*
 * Converts uhid events between raw bytes and the Event and CreateParams structures, for both ends
 * of the connection. The device owner uses decodeKernelEvent with the create, input, reply and
 * destroy encoders; decodeOwnerEvent and the remaining encoders mirror them for the kernel's end.
 * Encoders get a zeroed buffer from header and fill fields by offset, while decoders clear the
 * output, read the type and check lengths before touching the fields. After a refusal the output
 * may be partly filled, so the returned Decode value has to be looked at first.
 */
#include "driver/host/UhidEvent.h"

#include <linux/uhid.h>

#include <algorithm>
#include <cstring>

namespace uhidhost {

namespace {
// Offsets of the union members' fields within the whole event.
constexpr size_t kU = offsetof(struct uhid_event, u);

// Copying through memcpy avoids misaligned access, as the kernel's structures are packed. Nothing
// here checks bounds: the buffer must already reach past the field. Callers name T explicitly so
// that the width written matches the kernel's field.
template <typename T> void put(Bytes &b, size_t offset, T value)
{
    std::memcpy(b.data() + offset, &value, sizeof(T));
}

// The caller must have checked that the field lies within the bytes received.
template <typename T> T get(const uint8_t *bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// The terminator comes from the zeroed buffer, not from this copy, so the field must not have been
// written before. Longer text is cut: a 64-byte field keeps 63 characters.
void putText(Bytes &b, size_t offset, size_t field, const std::string &text)
{
    // Always terminated within its field.
    const size_t n = std::min(text.size(), field - 1);
    std::memcpy(b.data() + offset, text.data(), n);
}

// Stops at the end of the field when the sender left out the terminator.
std::string getText(const uint8_t *bytes, size_t offset, size_t field)
{
    const auto *start = reinterpret_cast<const char *>(bytes + offset);
    return std::string(start, strnlen(start, field));
}

// The length must be at least four bytes to hold the type. Zero filling gives fields that are not
// set later a defined value.
Bytes header(uint32_t type, size_t length)
{
    Bytes b(length, 0);
    put<uint32_t>(b, 0, type);
    return b;
}
} // namespace

// The union is as large as its largest member, so a buffer of this size holds an event of any
// type.
size_t uhidEventSize()
{
    return sizeof(struct uhid_event);
}

// The type is stored before the rest is checked, so it can still be reported when the event is
// refused, unless fewer than four bytes came in.
Decode decodeKernelEvent(const uint8_t *bytes, size_t length, Event *out)
{
    *out = Event();
    if (length < sizeof(uint32_t))
        return Decode::Truncated;
    out->type = get<uint32_t>(bytes, 0);
    switch (out->type) {
    case UHID_START: {
        const size_t flags = kU + offsetof(struct uhid_start_req, dev_flags);
        if (length < flags + sizeof(uint64_t))
            return Decode::Truncated;
        out->devFlags = get<uint64_t>(bytes, flags);
        return Decode::Ok;
    }
    // These carry no payload that matters here; extra bytes are ignored.
    case UHID_STOP:
    case UHID_OPEN:
    case UHID_CLOSE:
        return Decode::Ok;
    case UHID_OUTPUT: {
        const size_t data = kU + offsetof(struct uhid_output_req, data);
        const size_t size = kU + offsetof(struct uhid_output_req, size);
        const size_t rtype = kU + offsetof(struct uhid_output_req, rtype);
        // The report type is the last field, after the full-size data array, so this one check
        // covers the array and its size too. That is why the size below is compared with the
        // array's capacity and not with the length.
        if (length < rtype + 1)
            return Decode::Truncated;
        const uint16_t n = get<uint16_t>(bytes, size);
        if (n > kUhidDataMax)
            return Decode::Malformed;
        out->reportType = bytes[rtype];
        out->data.assign(bytes + data, bytes + data + n);
        return Decode::Ok;
    }
    case UHID_GET_REPORT: {
        const size_t rtype = kU + offsetof(struct uhid_get_report_req, rtype);
        if (length < rtype + 1)
            return Decode::Truncated;
        out->requestId = get<uint32_t>(bytes, kU + offsetof(struct uhid_get_report_req, id));
        out->reportNumber = bytes[kU + offsetof(struct uhid_get_report_req, rnum)];
        out->reportType = bytes[rtype];
        return Decode::Ok;
    }
    case UHID_SET_REPORT: {
        const size_t size = kU + offsetof(struct uhid_set_report_req, size);
        const size_t data = kU + offsetof(struct uhid_set_report_req, data);
        // Data comes last in this record, so reaching its offset proves that the fixed fields are
        // all present.
        if (length < data)
            return Decode::Truncated;
        out->requestId = get<uint32_t>(bytes, kU + offsetof(struct uhid_set_report_req, id));
        out->reportNumber = bytes[kU + offsetof(struct uhid_set_report_req, rnum)];
        out->reportType = bytes[kU + offsetof(struct uhid_set_report_req, rtype)];
        const uint16_t n = get<uint16_t>(bytes, size);
        // Data here is as long as the sender made it, so the size must also fit what was received.
        // With data at offset 12, a 15-byte event may claim 3 bytes; claiming 4 is malformed.
        if (n > kUhidDataMax || length < data + n)
            return Decode::Malformed;
        out->data.assign(bytes + data, bytes + data + n);
        return Decode::Ok;
    }
    default:
        return Decode::Unknown;
    }
}

// An empty descriptor also gives an empty result, so callers must check for that before sending.
// The event ends right after the descriptor bytes instead of filling the whole descriptor array.
Bytes encodeCreate2(const CreateParams &p)
{
    if (p.descriptor.empty() || p.descriptor.size() > kUhidDescriptorMax)
        return Bytes();
    const size_t rd = kU + offsetof(struct uhid_create2_req, rd_data);
    Bytes b = header(UHID_CREATE2, rd + p.descriptor.size());
    putText(b, kU + offsetof(struct uhid_create2_req, name), sizeof(uhid_create2_req::name), p.name);
    putText(b, kU + offsetof(struct uhid_create2_req, phys), sizeof(uhid_create2_req::phys), p.phys);
    putText(b, kU + offsetof(struct uhid_create2_req, uniq), sizeof(uhid_create2_req::uniq), p.uniq);
    // The limit checked above keeps this cast from losing bits.
    put<uint16_t>(b, kU + offsetof(struct uhid_create2_req, rd_size),
                  static_cast<uint16_t>(p.descriptor.size()));
    put<uint16_t>(b, kU + offsetof(struct uhid_create2_req, bus), p.bus);
    put<uint32_t>(b, kU + offsetof(struct uhid_create2_req, vendor), p.vendor);
    put<uint32_t>(b, kU + offsetof(struct uhid_create2_req, product), p.product);
    put<uint32_t>(b, kU + offsetof(struct uhid_create2_req, version), p.version);
    put<uint32_t>(b, kU + offsetof(struct uhid_create2_req, country), p.country);
    std::memcpy(b.data() + rd, p.descriptor.data(), p.descriptor.size());
    return b;
}

// Reports beyond the limit are cut without notice, and the size field holds the cut length. The
// event ends with the data, so a 3-byte report makes a 9-byte event.
Bytes encodeInput2(const uint8_t *data, size_t size)
{
    size = std::min(size, kUhidDataMax);
    const size_t at = kU + offsetof(struct uhid_input2_req, data);
    Bytes b = header(UHID_INPUT2, at + size);
    put<uint16_t>(b, kU + offsetof(struct uhid_input2_req, size), static_cast<uint16_t>(size));
    // With no data the pointer may be null, which memcpy does not allow even for zero bytes.
    if (size)
        std::memcpy(b.data() + at, data, size);
    return b;
}

// The id must be the one from the request, since it ties the answer to it. A reply that reports an
// error can go out with no data.
Bytes encodeGetReportReply(uint32_t id, uint16_t err, const uint8_t *data, size_t size)
{
    size = std::min(size, kUhidDataMax);
    const size_t at = kU + offsetof(struct uhid_get_report_reply_req, data);
    Bytes b = header(UHID_GET_REPORT_REPLY, at + size);
    put<uint32_t>(b, kU + offsetof(struct uhid_get_report_reply_req, id), id);
    put<uint16_t>(b, kU + offsetof(struct uhid_get_report_reply_req, err), err);
    put<uint16_t>(b, kU + offsetof(struct uhid_get_report_reply_req, size), static_cast<uint16_t>(size));
    if (size)
        std::memcpy(b.data() + at, data, size);
    return b;
}

Bytes encodeSetReportReply(uint32_t id, uint16_t err)
{
    Bytes b = header(UHID_SET_REPORT_REPLY, kU + sizeof(struct uhid_set_report_reply_req));
    put<uint32_t>(b, kU + offsetof(struct uhid_set_report_reply_req, id), id);
    put<uint16_t>(b, kU + offsetof(struct uhid_set_report_reply_req, err), err);
    return b;
}

// The type alone is enough, as this event has no payload.
Bytes encodeDestroy()
{
    return header(UHID_DESTROY, sizeof(uint32_t));
}

Decode decodeOwnerEvent(const uint8_t *bytes, size_t length, Event *out)
{
    *out = Event();
    if (length < sizeof(uint32_t))
        return Decode::Truncated;
    out->type = get<uint32_t>(bytes, 0);
    switch (out->type) {
    case UHID_DESTROY:
        return Decode::Ok;
    case UHID_CREATE2: {
        const size_t rd = kU + offsetof(struct uhid_create2_req, rd_data);
        // The descriptor is the last field, so this check covers the texts and numbers read below.
        if (length < rd)
            return Decode::Truncated;
        CreateParams &c = out->create;
        c.name = getText(bytes, kU + offsetof(struct uhid_create2_req, name), sizeof(uhid_create2_req::name));
        c.phys = getText(bytes, kU + offsetof(struct uhid_create2_req, phys), sizeof(uhid_create2_req::phys));
        c.uniq = getText(bytes, kU + offsetof(struct uhid_create2_req, uniq), sizeof(uhid_create2_req::uniq));
        c.bus = get<uint16_t>(bytes, kU + offsetof(struct uhid_create2_req, bus));
        c.vendor = get<uint32_t>(bytes, kU + offsetof(struct uhid_create2_req, vendor));
        c.product = get<uint32_t>(bytes, kU + offsetof(struct uhid_create2_req, product));
        c.version = get<uint32_t>(bytes, kU + offsetof(struct uhid_create2_req, version));
        c.country = get<uint32_t>(bytes, kU + offsetof(struct uhid_create2_req, country));
        const uint16_t n = get<uint16_t>(bytes, kU + offsetof(struct uhid_create2_req, rd_size));
        // By now the other fields are already filled in, so a malformed event still leaves them in
        // the output.
        if (n > kUhidDescriptorMax || length < rd + n)
            return Decode::Malformed;
        c.descriptor.assign(bytes + rd, bytes + rd + n);
        return Decode::Ok;
    }
    case UHID_INPUT2: {
        const size_t at = kU + offsetof(struct uhid_input2_req, data);
        if (length < at)
            return Decode::Truncated;
        const uint16_t n = get<uint16_t>(bytes, kU + offsetof(struct uhid_input2_req, size));
        if (n > kUhidDataMax || length < at + n)
            return Decode::Malformed;
        out->data.assign(bytes + at, bytes + at + n);
        return Decode::Ok;
    }
    case UHID_GET_REPORT_REPLY: {
        const size_t at = kU + offsetof(struct uhid_get_report_reply_req, data);
        if (length < at)
            return Decode::Truncated;
        // The id and error are stored before the size is checked and stay set if the data turns
        // out to be malformed.
        out->requestId = get<uint32_t>(bytes, kU + offsetof(struct uhid_get_report_reply_req, id));
        out->error = get<uint16_t>(bytes, kU + offsetof(struct uhid_get_report_reply_req, err));
        const uint16_t n = get<uint16_t>(bytes, kU + offsetof(struct uhid_get_report_reply_req, size));
        if (n > kUhidDataMax || length < at + n)
            return Decode::Malformed;
        out->data.assign(bytes + at, bytes + at + n);
        return Decode::Ok;
    }
    case UHID_SET_REPORT_REPLY:
        // This record has a fixed size, so one length check is enough and it cannot be malformed.
        if (length < kU + sizeof(struct uhid_set_report_reply_req))
            return Decode::Truncated;
        out->requestId = get<uint32_t>(bytes, kU + offsetof(struct uhid_set_report_reply_req, id));
        out->error = get<uint16_t>(bytes, kU + offsetof(struct uhid_set_report_reply_req, err));
        return Decode::Ok;
    default:
        return Decode::Unknown;
    }
}

Bytes encodeStart(uint64_t devFlags)
{
    Bytes b = header(UHID_START, kU + sizeof(struct uhid_start_req));
    put<uint64_t>(b, kU + offsetof(struct uhid_start_req, dev_flags), devFlags);
    return b;
}

// Any type is accepted; it suits just those without payload, since nothing follows the type.
Bytes encodeSimple(uint32_t type)
{
    return header(type, sizeof(uint32_t));
}

Bytes encodeOutput(const uint8_t *data, size_t size, uint8_t reportType)
{
    // The kernel sends the whole output record; its size field follows the data array.
    size = std::min(size, kUhidDataMax);
    // The length does not depend on the report: even 3 bytes of data make a 4103-byte event, with
    // the size at offset 4100 and the report type at 4102. A shorter one would be refused as
    // truncated by decodeKernelEvent.
    Bytes b = header(UHID_OUTPUT, kU + sizeof(struct uhid_output_req));
    if (size)
        std::memcpy(b.data() + kU + offsetof(struct uhid_output_req, data), data, size);
    put<uint16_t>(b, kU + offsetof(struct uhid_output_req, size), static_cast<uint16_t>(size));
    b[kU + offsetof(struct uhid_output_req, rtype)] = reportType;
    return b;
}

Bytes encodeGetReport(uint32_t id, uint8_t reportNumber, uint8_t reportType)
{
    Bytes b = header(UHID_GET_REPORT, kU + sizeof(struct uhid_get_report_req));
    put<uint32_t>(b, kU + offsetof(struct uhid_get_report_req, id), id);
    b[kU + offsetof(struct uhid_get_report_req, rnum)] = reportNumber;
    b[kU + offsetof(struct uhid_get_report_req, rtype)] = reportType;
    return b;
}

// Unlike an output event, this one ends with its data, because the size field comes before the
// data. Input over the limit is cut, and the size field agrees with what was copied.
Bytes encodeSetReport(uint32_t id, uint8_t reportNumber, uint8_t reportType, const uint8_t *data, size_t size)
{
    size = std::min(size, kUhidDataMax);
    const size_t at = kU + offsetof(struct uhid_set_report_req, data);
    Bytes b = header(UHID_SET_REPORT, at + size);
    put<uint32_t>(b, kU + offsetof(struct uhid_set_report_req, id), id);
    b[kU + offsetof(struct uhid_set_report_req, rnum)] = reportNumber;
    b[kU + offsetof(struct uhid_set_report_req, rtype)] = reportType;
    put<uint16_t>(b, kU + offsetof(struct uhid_set_report_req, size), static_cast<uint16_t>(size));
    if (size)
        std::memcpy(b.data() + at, data, size);
    return b;
}

} // namespace uhidhost
