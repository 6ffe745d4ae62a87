/*
 * Converts between host values and little-endian wire bytes by shifting single bytes, so neither
 * host byte order nor alignment matters for integers. Packet accessors and buildCamPacket share
 * one header layout: code at byte 0, length at byte 4, payload from byte 8. Floating-point fields
 * pass through integer bits on the 32-bit helpers.
 */
#include "device/CamPacket.h"

uint32_t CamPacket::code() const
{
    return le::u32(bytes);
}

int32_t CamPacket::length() const
{
    return le::i32(bytes + 4);
}

namespace le {

uint16_t u16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int16_t i16(const unsigned char *p)
{
    return static_cast<int16_t>(u16(p));
}

uint32_t u32(const unsigned char *p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
    // overflow at << 24.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t i32(const unsigned char *p)
{
    return static_cast<int32_t>(u32(p));
}

float f32(const unsigned char *p)
{
    const uint32_t bits = u32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double f64(const unsigned char *p)
{
    const uint64_t bits = static_cast<uint64_t>(u32(p)) | (static_cast<uint64_t>(u32(p + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void put16(unsigned char *p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void putF32(unsigned char *p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(p, bits);
}

void putF64(unsigned char *p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(p, static_cast<uint32_t>(bits));
    put32(p + 4, static_cast<uint32_t>(bits >> 32));
}

} // namespace le

void buildCamPacket(CamPacket &packet, uint32_t code, const void *data, int len)
{
    // Clearing first keeps a reused buffer from sending old bytes behind a shorter payload. With
    // null data the header still carries len, over a zero payload.
    packet.clear();
    le::put32(packet.bytes, code);
    le::put32(packet.bytes + 4, static_cast<uint32_t>(len));
    if (data && len > 0)
        std::memcpy(packet.bytes + kCamHeaderSize, data, static_cast<size_t>(len));
}
