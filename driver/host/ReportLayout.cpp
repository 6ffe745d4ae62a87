/*
 * Walks a report descriptor item by item and sums the bits of its feature fields per report ID.
 * Size, count and ID stay in force until changed, so parse carries them in Globals and applies
 * them at each feature item. featureLength later turns the sums into byte counts.
 */
#include "driver/host/ReportLayout.h"

#include <vector>

namespace uhidhost {

namespace {
struct Globals
{
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

// Far beyond any report uhid carries; keeps the sums from overflowing on hostile sizes.
constexpr uint64_t kBitsCap = uint64_t(1) << 40;
} // namespace

ReportLayout ReportLayout::parse(const uint8_t *d, size_t length)
{
    ReportLayout layout;
    Globals g;
    std::vector<Globals> stack;
    size_t i = 0;
    while (i < length) {
        const uint8_t prefix = d[i];
        // The tag byte must be present too, and the data must end within the descriptor.
        if (prefix == 0xFE) { // long item: size, tag, data
            if (i + 2 >= length || i + 3 + d[i + 1] > length) {
                layout.m_bComplete = false;
                break;
            }
            i += 3 + d[i + 1];
            continue;
        }
        // Size code 3 means four data bytes, not three.
        const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + 1 + size > length) {
            layout.m_bComplete = false;
            break;
        }
        uint32_t value = 0;
        // Data is little-endian: 96 00 01 sets a report count of 256.
        for (size_t k = 0; k < size; ++k)
            value |= uint32_t(d[i + 1 + k]) << (8 * k);
        const uint8_t item = prefix & 0xFC;
        switch (item) {
        case 0x74: // report size
            g.reportSize = value;
            break;
        case 0x94: // report count
            g.reportCount = value;
            break;
        case 0x84: // report ID
            g.reportId = static_cast<uint8_t>(value);
            layout.m_bNumbered = true;
            break;
        case 0xA4: // push
            stack.push_back(g);
            break;
        case 0xB4: // pop
            // A pop restores the report ID as well; without a matching push it changes nothing.
            if (!stack.empty()) {
                g = stack.back();
                stack.pop_back();
            }
            break;
        case 0xB0: { // feature
            // Fields with the same ID add up; without a report ID item they gather under 0.
            uint64_t &bits = layout.m_featureBits[g.reportId];
            bits += uint64_t(g.reportSize) * g.reportCount;
            if (bits > kBitsCap)
                bits = kBitsCap;
            break;
        }
        default:
            break;
        }
        i += 1 + size;
    }
    return layout;
}

size_t ReportLayout::featureLength(uint8_t reportId) const
{
    auto it = m_featureBits.find(reportId);
    if (it == m_featureBits.end())
        return 0;
    // Partial bytes round up: 12 bits take 2 bytes, or 3 with the ID byte.
    return static_cast<size_t>((it->second + 7) / 8) + (m_bNumbered ? 1 : 0);
}

} // namespace uhidhost
