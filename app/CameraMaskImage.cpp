/*
 * Converts between a picture and its packed one-bit mask: pack turns red pixels into set bits,
 * paint turns set bits back into red pixels. Both walk the rows from the top with the same bit
 * order, so a mask painted into a full-size picture without red and packed again gives the same
 * bytes. Neither keeps state; the caller supplies a mask buffer of at least kMaskBytes bytes.
 */
#include "app/CameraMaskImage.h"

#include <cstring>

namespace cameramask {

int pack(const QImage &image, unsigned char *mask)
{
    // Clearing comes first, so a null picture still leaves a mask that excludes nothing.
    std::memset(mask, 0, kMaskBytes);
    if (image.isNull())
        return 0;
    QImage source = image.convertToFormat(QImage::Format_ARGB32);
    if (source.size() != QSize(kWidth, kHeight))
        // Nearest pixels only: smoothing would make partly covered pixels of whole ones.
        source = source.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    int nCount = 0;
    for (int y = 0; y < kHeight; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int bx = 0; bx < kBytesPerRow; ++bx) {
            unsigned char byte = 0;
            for (int b = 0; b < 8; ++b) {
                // The leftmost pixel takes 0x80: pixel 10 of a row is b = 2 of byte 1 and sets
                // 0x20.
                if (isExcluded(row[bx * 8 + b]))
                    byte |= static_cast<unsigned char>(0x80 >> b);
            }
            mask[y * kBytesPerRow + bx] = byte;
            ++nCount;
        }
    }
    return nCount;
}

void paint(const unsigned char *mask, QImage &image)
{
    if (image.isNull())
        return;
    // The caller's picture itself changes format, because the loop writes 32-bit QRgb values into
    // its lines.
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb red = qRgba(255, 0, 0, 255);
    const int width = qMin(kWidth, image.width());
    const int height = qMin(kHeight, image.height());
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int bx = 0; bx < kBytesPerRow; ++bx) {
            const unsigned char byte = mask[y * kBytesPerRow + bx];
            if (byte == 0)
                continue;
            for (int b = 7; b >= 0; --b) {
                // Here b is the shift, so it runs against x: byte 1 with b = 5 gives pixel 10.
                const int x = 8 * bx + 7 - b;
                if ((byte >> b) & 1 && x < width)
                    row[x] = red;
            }
        }
    }
}

} // namespace cameramask
