/*
 * Encodes each event into the next 24-byte slot, little-endian on any host; with three events
 * held, the next starts at byte 72 and its type at 88.
 */
#include "platform/input/UinputEventBuffer.h"

#include <QtEndian>

#include <cstring>

namespace platform {

bool UinputEventBuffer::add(quint16 type, quint16 code, qint32 value)
{
    if (m_nCount >= kCapacity)
        return false;
    unsigned char *event = m_aBytes + m_nCount * kEventSize;
    std::memset(event, 0, kTypeOffset);
    qToLittleEndian<quint16>(type, event + kTypeOffset);
    qToLittleEndian<quint16>(code, event + kCodeOffset);
    qToLittleEndian<qint32>(value, event + kValueOffset);
    ++m_nCount;
    return true;
}

} // namespace platform
