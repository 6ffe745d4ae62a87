#pragma once
// Report lengths by report ID, read from a report descriptor, as the HID class needs them to size the
// buffers of feature requests.

#include <cstddef>
#include <cstdint>
#include <map>

namespace uhidhost {

class ReportLayout
{
public:
    // A descriptor that ends inside an item keeps what was read before it.
    static ReportLayout parse(const uint8_t *descriptor, size_t length);

    bool numbered() const { return m_bNumbered; }
    bool complete() const { return m_bComplete; }
    // Bytes of a feature report, its report ID byte included when reports are numbered; 0 when the
    // descriptor declares no such report.
    size_t featureLength(uint8_t reportId) const;

private:
    bool m_bNumbered = false;
    bool m_bComplete = true;
    std::map<uint8_t, uint64_t> m_featureBits;
};

} // namespace uhidhost
