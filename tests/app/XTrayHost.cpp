#include "XTrayHost.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
constexpr long kRequestDock = 0; // SYSTEM_TRAY_REQUEST_DOCK

// An icon window may be gone by the time its dock request is read (an icon hidden again at
// once, a program that ended); Xlib's default handler would end the test for it.
extern "C" int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}
} // namespace

XTrayHost::XTrayHost(const QByteArray &sDisplayName)
{
    m_pDisplay = XOpenDisplay(sDisplayName.constData());
    if (m_pDisplay == nullptr)
        return;
    XSetErrorHandler(ignoreXError);
    const int nScreen = DefaultScreen(m_pDisplay);
    const Window nRoot = RootWindow(m_pDisplay, nScreen);
    const Atom nSelection = XInternAtom(m_pDisplay, "_NET_SYSTEM_TRAY_S0", False);
    m_nOpcode = XInternAtom(m_pDisplay, "_NET_SYSTEM_TRAY_OPCODE", False);
    const Window nWindow = XCreateSimpleWindow(m_pDisplay, nRoot, 0, 0, 64, 32, 0, 0, 0x303030);
    XSetSelectionOwner(m_pDisplay, nSelection, nWindow, CurrentTime);
    if (XGetSelectionOwner(m_pDisplay, nSelection) != nWindow)
        return;
    XMapRaised(m_pDisplay, nWindow);

    // Tells clients that are already running that a notification area is here.
    XClientMessageEvent sManager = {};
    sManager.type = ClientMessage;
    sManager.window = nRoot;
    sManager.message_type = XInternAtom(m_pDisplay, "MANAGER", False);
    sManager.format = 32;
    sManager.data.l[0] = CurrentTime;
    sManager.data.l[1] = long(nSelection);
    sManager.data.l[2] = long(nWindow);
    XSendEvent(m_pDisplay, nRoot, False, StructureNotifyMask, reinterpret_cast<XEvent *>(&sManager));
    XFlush(m_pDisplay);
    m_nWindow = nWindow;
}

XTrayHost::~XTrayHost()
{
    if (m_pDisplay != nullptr)
        XCloseDisplay(m_pDisplay);
}

bool XTrayHost::poll()
{
    if (m_pDisplay == nullptr)
        return false;
    while (XPending(m_pDisplay) > 0) {
        XEvent sEvent;
        XNextEvent(m_pDisplay, &sEvent);
        if (sEvent.type != ClientMessage || sEvent.xclient.message_type != m_nOpcode ||
            sEvent.xclient.data.l[1] != kRequestDock)
            continue;
        m_nDocked = static_cast<unsigned long>(sEvent.xclient.data.l[2]);
        // As a notification area does: the icon becomes part of the area's window.
        XReparentWindow(m_pDisplay, m_nDocked, m_nWindow, 4, 4);
        XResizeWindow(m_pDisplay, m_nDocked, 24, 24);
        XMapWindow(m_pDisplay, m_nDocked);
        XFlush(m_pDisplay);
    }
    return m_nDocked != 0;
}
