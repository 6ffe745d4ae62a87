#pragma once
// uhid events, encoded and decoded field by field at the offsets of the kernel's <linux/uhid.h>
// layout (host byte order, as the kernel reads and writes them). Decoding checks the length of every
// field against what was read, so a short or inconsistent event is refused, never read past.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace uhidhost {

using Bytes = std::vector<uint8_t>;

// Largest report and largest report descriptor that uhid carries.
constexpr size_t kUhidDataMax = 4096;
constexpr size_t kUhidDescriptorMax = 4096;
size_t uhidEventSize();

struct CreateParams
{
    std::string name;
    std::string phys;
    std::string uniq;
    uint16_t bus = 0;
    uint32_t vendor = 0;
    uint32_t product = 0;
    uint32_t version = 0;
    uint32_t country = 0;
    Bytes descriptor;
};

struct Event
{
    uint32_t type = 0;
    uint64_t devFlags = 0;    // start
    uint32_t requestId = 0;   // get/set report, their replies
    uint8_t reportNumber = 0; // get/set report
    uint8_t reportType = 0;   // output, get/set report
    uint16_t error = 0;       // replies
    Bytes data;               // output, input, set report, get report reply
    CreateParams create;      // create2
};

enum class Decode
{
    Ok,
    Truncated, // shorter than the fields of its type
    Malformed, // a size field larger than its data
    Unknown,   // a type the host does not serve
};

// Events the kernel sends to the device's owner.
Decode decodeKernelEvent(const uint8_t *bytes, size_t length, Event *out);
Bytes encodeCreate2(const CreateParams &params); // empty when the descriptor is too long
Bytes encodeInput2(const uint8_t *data, size_t size);
Bytes encodeGetReportReply(uint32_t id, uint16_t err, const uint8_t *data, size_t size);
Bytes encodeSetReportReply(uint32_t id, uint16_t err);
Bytes encodeDestroy();

// The kernel's side, for tests that play it.
Decode decodeOwnerEvent(const uint8_t *bytes, size_t length, Event *out);
Bytes encodeStart(uint64_t devFlags);
Bytes encodeSimple(uint32_t type); // stop, open, close
Bytes encodeOutput(const uint8_t *data, size_t size, uint8_t reportType);
Bytes encodeGetReport(uint32_t id, uint8_t reportNumber, uint8_t reportType);
Bytes encodeSetReport(uint32_t id, uint8_t reportNumber, uint8_t reportType, const uint8_t *data,
                      size_t size);

} // namespace uhidhost
