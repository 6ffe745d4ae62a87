#pragma once

#include <QtGlobal>

namespace platform {

// One batch of input events as uinput reads them: 24-byte records (16 bytes of time, which
// the kernel fills in, then type, code and value), encoded field by field.
class UinputEventBuffer
{
public:
    static constexpr int kEventSize = 24;
    static constexpr int kTypeOffset = 16;
    static constexpr int kCodeOffset = 18;
    static constexpr int kValueOffset = 20;
    static constexpr int kCapacity = 96;

    // False, and nothing added, when the buffer is full.
    bool add(quint16 type, quint16 code, qint32 value);
    void clear() { m_nCount = 0; }
    int count() const { return m_nCount; }
    const unsigned char *bytes() const { return m_aBytes; }
    int byteCount() const { return m_nCount * kEventSize; }

private:
    unsigned char m_aBytes[kCapacity * kEventSize];
    int m_nCount = 0;
};

} // namespace platform
