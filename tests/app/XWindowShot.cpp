/*
 * Copies one window's pixels over a connection opened for that call alone. The window's current
 * size sets the area to read, and each pixel is split by the colour masks that come with the
 * image, so layouts other than 0xRRGGBB also convert. Every failure on the way leaves the result a
 * null image.
 */
#include "XWindowShot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The position of the lowest set bit and the bit count of a colour mask.
int shiftOf(unsigned long mask)
{
    // A mask of 0xFF00 gives 8; an empty mask gives 0 instead of looping for ever.
    int n = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++n;
    }
    return n;
}

// Scales a channel of any width to 0..255. With mask 0xF800, pixel 0x8000 gives v = 16 and max =
// 31, so 16 * 255 / 31 = 131. An empty mask gives 0, avoiding a division by zero.
int channel(unsigned long pixel, unsigned long mask)
{
    const unsigned long v = (pixel & mask) >> shiftOf(mask);
    const unsigned long max = mask >> shiftOf(mask);
    return max == 0 ? 0 : int(v * 255 / max);
}

} // namespace

QImage grabXWindow(const QByteArray &sDisplayName, unsigned long nWindow)
{
    Display *pDisplay = XOpenDisplay(sDisplayName.constData());
    if (pDisplay == nullptr)
        return QImage();
    QImage sImage;
    XWindowAttributes sAttributes;
    if (XGetWindowAttributes(pDisplay, nWindow, &sAttributes) != 0 && sAttributes.width > 0 &&
        sAttributes.height > 0) {
        XImage *pImage = XGetImage(pDisplay, nWindow, 0, 0, unsigned(sAttributes.width),
                                   unsigned(sAttributes.height), AllPlanes, ZPixmap);
        if (pImage != nullptr) {
            sImage = QImage(sAttributes.width, sAttributes.height, QImage::Format_RGB32);
            for (int y = 0; y < sAttributes.height; ++y) {
                for (int x = 0; x < sAttributes.width; ++x) {
                    const unsigned long p = XGetPixel(pImage, x, y);
                    sImage.setPixel(x, y,
                                    qRgb(channel(p, pImage->red_mask), channel(p, pImage->green_mask),
                                         channel(p, pImage->blue_mask)));
                }
            }
            XDestroyImage(pImage);
        }
    }
    XCloseDisplay(pDisplay);
    return sImage;
}
