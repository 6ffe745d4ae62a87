#pragma once

#include <QByteArray>

#include <array>

// A serial number is a text of at most 16 bytes: it ends at its first zero byte or after
// 16 bytes. These helpers never read past the 16 bytes.
namespace SerialText {

using Serial = std::array<char, 16>;

// The serial's text (up to the first zero byte, at most 16 bytes).
QByteArray text(const Serial &serial);
// The first 16 bytes of a text, zero-filled when shorter.
Serial fromBytes(const char *data, int length);
bool equal(const Serial &a, const Serial &b);

} // namespace SerialText
