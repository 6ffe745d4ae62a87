/*
 * Reads the state of an X display and drives it over short-lived connections. Each function that
 * talks to Xlib opens the named display, does its work and closes it again, so no connection or
 * window handle outlives a call, and a display that cannot be opened gives an empty or false
 * result. Finding and closing a window share one search over the root's children. Key and mouse
 * input goes through a separate xdotool process instead.
 */
#include "XScreen.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xscreen {
namespace {
// A window may go away between listing and asking about it.
int ignoreWindowGone(Display *, XErrorEvent *)
{
    // Xlib's default handler ends the process on a protocol error; returning lets the failed call
    // report through its own result. Xlib ignores the value.
    return 0;
}

// The mapped top-level window of that title (an empty title: the first popup), 0 when none.
Window findMapped(Display *pDisplay, const QByteArray &sTitle, QRect *pRect)
{
    // The handler is global to the process, not tied to this connection, so the previous one is
    // kept and put back before returning.
    XErrorHandler pPrevious = XSetErrorHandler(ignoreWindowGone);
    QRect sFound;
    Window nFound = 0;
    Window nRoot = DefaultRootWindow(pDisplay), nParent = 0;
    Window *pChildren = nullptr;
    unsigned int nChildren = 0;
    if (XQueryTree(pDisplay, nRoot, &nRoot, &nParent, &pChildren, &nChildren) != 0) {
        // XQueryTree lists children from the bottom of the stack to the top, so among several
        // matches the lowest one wins. A non-empty rectangle ends the search.
        for (unsigned int i = 0; i < nChildren && sFound.isEmpty(); ++i) {
            XWindowAttributes sAttributes;
            if (XGetWindowAttributes(pDisplay, pChildren[i], &sAttributes) == 0 ||
                sAttributes.map_state != IsViewable)
                continue;
            if (sTitle.isEmpty()) {
                // Override-redirect windows bypass the window manager, as menus do. The size test
                // skips 1 x 1 windows.
                if (sAttributes.override_redirect && sAttributes.width > 1 && sAttributes.height > 1) {
                    // The position is relative to the parent, which is the root here, so it is
                    // already in screen coordinates.
                    sFound = QRect(sAttributes.x, sAttributes.y, sAttributes.width, sAttributes.height);
                    nFound = pChildren[i];
                }
                continue;
            }
            char *pName = nullptr;
            if (XFetchName(pDisplay, pChildren[i], &pName) != 0 && pName != nullptr) {
                if (sTitle == pName) {
                    sFound = QRect(sAttributes.x, sAttributes.y, sAttributes.width, sAttributes.height);
                    nFound = pChildren[i];
                }
                XFree(pName);
            }
        }
        if (pChildren != nullptr)
            XFree(pChildren);
    }
    // Errors arrive asynchronously; the round trip delivers any that are pending while the
    // ignoring handler is still installed.
    XSync(pDisplay, False);
    XSetErrorHandler(pPrevious);
    if (pRect != nullptr)
        *pRect = sFound;
    return nFound;
}

} // namespace

QImage grab(const QByteArray &sDisplayName)
{
    Display *pDisplay = XOpenDisplay(sDisplayName.constData());
    if (pDisplay == nullptr)
        return QImage();
    const Window nRoot = DefaultRootWindow(pDisplay);
    XWindowAttributes sAttributes;
    XGetWindowAttributes(pDisplay, nRoot, &sAttributes);
    XImage *pX = XGetImage(pDisplay, nRoot, 0, 0, unsigned(sAttributes.width), unsigned(sAttributes.height),
                           AllPlanes, ZPixmap);
    QImage sImage;
    if (pX != nullptr) {
        sImage = QImage(sAttributes.width, sAttributes.height, QImage::Format_RGB32);
        for (int y = 0; y < sAttributes.height; ++y) {
            auto *pLine = reinterpret_cast<QRgb *>(sImage.scanLine(y));
            // Format_RGB32 expects the top byte to be 0xFF: a pixel of 0x336699 is stored as
            // 0xFF336699.
            for (int x = 0; x < sAttributes.width; ++x)
                pLine[x] = QRgb(XGetPixel(pX, x, y)) | 0xFF000000u; // 24-bit TrueColor, 0xRRGGBB
        }
        // Frees the pixel data along with the structure; sImage has its own copy.
        XDestroyImage(pX);
    }
    XCloseDisplay(pDisplay);
    return sImage;
}

QRect findWindow(const QByteArray &sDisplayName, const QByteArray &sTitle)
{
    Display *pDisplay = XOpenDisplay(sDisplayName.constData());
    if (pDisplay == nullptr)
        return QRect();
    QRect sFound;
    findMapped(pDisplay, sTitle, &sFound);
    XCloseDisplay(pDisplay);
    return sFound;
}

bool closeWindow(const QByteArray &sDisplayName, const QByteArray &sTitle)
{
    Display *pDisplay = XOpenDisplay(sDisplayName.constData());
    if (pDisplay == nullptr)
        return false;
    const Window nWindow = findMapped(pDisplay, sTitle, nullptr);
    if (nWindow != 0) {
        // What a window manager sends when the user closes the window.
        XEvent sEvent = {};
        sEvent.xclient.type = ClientMessage;
        sEvent.xclient.window = nWindow;
        sEvent.xclient.message_type = XInternAtom(pDisplay, "WM_PROTOCOLS", False);
        sEvent.xclient.format = 32;
        sEvent.xclient.data.l[0] = long(XInternAtom(pDisplay, "WM_DELETE_WINDOW", False));
        sEvent.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        XSendEvent(pDisplay, nWindow, False, NoEventMask, &sEvent);
        XFlush(pDisplay);
    }
    XCloseDisplay(pDisplay);
    // True means the request was sent, not that the window has closed; the program may still be
    // handling it.
    return nWindow != 0;
}

QByteArray focusedWindowTitle(const QByteArray &sDisplayName)
{
    Display *pDisplay = XOpenDisplay(sDisplayName.constData());
    if (pDisplay == nullptr)
        return QByteArray();
    XErrorHandler pPrevious = XSetErrorHandler(ignoreWindowGone);
    Window nFocus = 0;
    int nRevert = 0;
    XGetInputFocus(pDisplay, &nFocus, &nRevert);
    QByteArray sTitle;
    char *pName = nullptr;
    // None and PointerRoot are special focus values, not windows whose name could be fetched.
    if (nFocus != None && nFocus != PointerRoot && XFetchName(pDisplay, nFocus, &pName) != 0 &&
        pName != nullptr) {
        sTitle = pName;
        XFree(pName);
    }
    XSync(pDisplay, False);
    XSetErrorHandler(pPrevious);
    XCloseDisplay(pDisplay);
    return sTitle;
}

bool xdotool(const QByteArray &sDisplayName, const QStringList &sArguments)
{
    QProcessEnvironment sEnv = QProcessEnvironment::systemEnvironment();
    // Keeps a library preloaded into the test process out of the child.
    sEnv.remove(QStringLiteral("LD_PRELOAD"));
    sEnv.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(sDisplayName));
    QProcess sTool;
    sTool.setProcessEnvironment(sEnv);
    sTool.start(QStringLiteral("xdotool"), sArguments);
    // A tool that fails to start or runs longer than 3 seconds counts as a failure, as does a
    // non-zero exit code.
    return sTool.waitForFinished(3000) && sTool.exitCode() == 0;
}

QString screenshotFolder()
{
    const QString sFolder = QStringLiteral(PLENVAR_SCREENS_DIR);
    // Creates missing parent folders too and accepts an existing folder, so repeated calls are
    // fine.
    QDir().mkpath(sFolder);
    return sFolder;
}

} // namespace xscreen
