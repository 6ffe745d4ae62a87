/*
 * Gives tests an X server of their own and lets them look at it and act on it from outside.
 * VirtualDisplay starts Xvfb and keeps the display name, which the screen grab, the window search
 * and xdotool then take as an argument. The two Xlib functions open a connection for the call and
 * close it before they return, so no connection is shared between calls. What an action brings
 * about on the display can be awaited with waitUntil.
 */
#include "VirtualDisplay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
// A window may go away between listing and asking about it.
int ignoreWindowGone(Display *, XErrorEvent *)
{
    // Xlib ignores the value. What counts is that the handler returns, because the default one
    // ends the process.
    return 0;
}
} // namespace

bool VirtualDisplay::start(const QByteArray &sScreen, int nDpi)
{
    const QString sXvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (sXvfb.isEmpty())
        return false;
    QProcessEnvironment sEnv = QProcessEnvironment::systemEnvironment();
    sEnv.remove(QStringLiteral("LD_PRELOAD")); // the X server needs no simulated devices
    m_sProcess.setProcessEnvironment(sEnv);
    // The display number arrives on standard output, so the server's messages on standard error
    // must not be mixed into it.
    m_sProcess.setProcessChannelMode(QProcess::SeparateChannels);
    // -noreset: without it the server resets when its last client leaves and refuses
    // connections for a moment.
    m_sProcess.start(sXvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                             QStringLiteral("-screen"), QStringLiteral("0"), QString::fromLatin1(sScreen),
                             QStringLiteral("-dpi"), QString::number(nDpi), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
    QElapsedTimer sTimer;
    sTimer.start();
    // Waits for a whole line, since the first digit of 12 alone would read as display 1. The loop
    // also ends when the server exits or after 5 seconds.
    while (!m_sProcess.canReadLine() && m_sProcess.state() != QProcess::NotRunning && sTimer.elapsed() < 5000)
        m_sProcess.waitForReadyRead(100);
    bool bNumber = false;
    const int nDisplay = m_sProcess.readLine().trimmed().toInt(&bNumber);
    // With no line to read, the text is empty and the conversion fails, so a missing, dead or
    // silent server all end in false. A line of 99 gives the name :99.
    if (!bNumber)
        return false;
    m_sName = ":" + QByteArray::number(nDisplay);
    return true;
}

VirtualDisplay::~VirtualDisplay()
{
    m_sProcess.terminate();
    // The server gets 2 seconds to leave by itself before it is killed. The last wait collects the
    // killed process before m_sProcess is destroyed.
    if (!m_sProcess.waitForFinished(2000))
        m_sProcess.kill();
    m_sProcess.waitForFinished(1000);
}

QImage grabXScreen(const QByteArray &sDisplayName)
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
            for (int x = 0; x < sAttributes.width; ++x)
                pLine[x] = QRgb(XGetPixel(pX, x, y)) | 0xFF000000u; // 24-bit TrueColor, 0xRRGGBB
        }
        XDestroyImage(pX);
    }
    XCloseDisplay(pDisplay);
    return sImage;
}

QRect findXWindow(const QByteArray &sDisplayName, const QByteArray &sTitle)
{
    Display *pDisplay = XOpenDisplay(sDisplayName.constData());
    if (pDisplay == nullptr)
        return QRect();
    // The handler counts for the whole process, not for this connection, so the previous one is
    // put back at the end.
    XErrorHandler pPrevious = XSetErrorHandler(ignoreWindowGone);
    QRect sFound;
    Window nRoot = DefaultRootWindow(pDisplay), nParent = 0;
    Window *pChildren = nullptr;
    unsigned int nChildren = 0;
    // Lists the direct children of the root from the bottom of the stack up. A window manager that
    // wraps windows in frames would move the titled window one level deeper, out of reach of this
    // search.
    if (XQueryTree(pDisplay, nRoot, &nRoot, &nParent, &pChildren, &nChildren) != 0) {
        for (unsigned int i = 0; i < nChildren && sFound.isEmpty(); ++i) {
            XWindowAttributes sAttributes;
            if (XGetWindowAttributes(pDisplay, pChildren[i], &sAttributes) == 0 ||
                sAttributes.map_state != IsViewable)
                continue;
            if (sTitle.isEmpty()) {
                // Popups bypass the window manager, which this flag shows. Windows of one pixel in
                // width or height are passed over.
                if (sAttributes.override_redirect && sAttributes.width > 1 && sAttributes.height > 1)
                    sFound = QRect(sAttributes.x, sAttributes.y, sAttributes.width, sAttributes.height);
                continue;
            }
            char *pName = nullptr;
            if (XFetchName(pDisplay, pChildren[i], &pName) != 0 && pName != nullptr) {
                if (sTitle == pName)
                    sFound = QRect(sAttributes.x, sAttributes.y, sAttributes.width, sAttributes.height);
                XFree(pName);
            }
        }
        if (pChildren != nullptr)
            XFree(pChildren);
    }
    // Makes the server answer everything sent so far, so that a late error still meets the
    // ignoring handler.
    XSync(pDisplay, False);
    XSetErrorHandler(pPrevious);
    XCloseDisplay(pDisplay);
    return sFound;
}

bool waitUntil(const std::function<bool()> &fnDone, int nMs)
{
    QElapsedTimer sTimer;
    sTimer.start();
    // The condition is tested before the time, so it gets a try even with nMs at 0. The sleep
    // handles no Qt events, so fnDone must not wait for something this thread's event loop would
    // have to do.
    while (!fnDone()) {
        if (sTimer.elapsed() > nMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool xdotool(const QByteArray &sDisplayName, const QStringList &sArguments)
{
    QProcessEnvironment sEnv = QProcessEnvironment::systemEnvironment();
    sEnv.remove(QStringLiteral("LD_PRELOAD"));
    sEnv.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(sDisplayName));
    QProcess sTool;
    sTool.setProcessEnvironment(sEnv);
    sTool.start(QStringLiteral("xdotool"), sArguments);
    // False when the tool cannot be started, runs longer than 3 seconds or reports an error.
    return sTool.waitForFinished(3000) && sTool.exitCode() == 0;
}

QString screenshotFolder()
{
    const QString sFolder = QStringLiteral(PLENVAR_SCREENS_DIR);
    QDir().mkpath(sFolder);
    return sFolder;
}
