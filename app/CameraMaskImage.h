#pragma once

#include <QImage>

// The exclusion mask of a camera module as a picture: 640 by 360 pixels, one bit each, 80
// bytes a row from the top, the leftmost pixel of a byte in its most significant bit; a set
// bit excludes the pixel. The record on the wire is these bytes and one flag byte.
namespace cameramask {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kBytesPerRow = kWidth / 8;
constexpr int kMaskBytes = kBytesPerRow * kHeight; // 28,800
constexpr int kRecordSize = kMaskBytes + 1;        // with the flag byte
constexpr int kFlagOffset = kMaskBytes;

// A pixel counts as excluded when it is opaque and fully red; green and blue do not matter,
// so the anti-aliased edges of a stroke stay free.
inline bool isExcluded(QRgb pixel)
{
    return qAlpha(pixel) == 255 && qRed(pixel) == 255;
}

// Packs the picture into kMaskBytes bytes; a picture of another size is scaled to 640 by 360
// first, so the mask always describes the camera's pixels. Returns the bytes written.
int pack(const QImage &image, unsigned char *mask);

// Paints every excluded pixel of the mask bytes opaque red into the picture; the other
// pixels keep what they hold. Pixels outside the picture are left out.
void paint(const unsigned char *mask, QImage &image);

} // namespace cameramask
