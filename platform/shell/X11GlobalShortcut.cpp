/*
 * Registers one key combination with the X server as a passive grab on the root window and turns
 * its presses into activated signals. setShortcut drops the old grab, opens the connection on
 * first use, maps the Qt key to a keycode and a modifier mask, then grabs. A notifier on the
 * connection's socket calls readEvents, which compares incoming presses with that same keycode and
 * mask. Refusals arrive through Xlib's process-wide error handler, which is swapped around the
 * grab and ungrab calls and reports through one file-level flag.
 */
#include "platform/shell/X11GlobalShortcut.h"

#include <QDebug>
#include <QPointer>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace platform {

namespace {

// CapsLock and NumLock must not stop the combination, so each is grabbed with and without them.
const unsigned int kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// The modifiers that count when a press is compared. With NumLock on, Ctrl+K arrives as
// ControlMask | Mod2Mask; masking leaves ControlMask, which equals the stored modifiers.
const unsigned int kModifierMask = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

// Xlib's error handler gets no user pointer, so the outcome of a grab has to travel through a
// global.
bool g_bXError = false;

// Replaces Xlib's default handler, which would end the program on a refused grab. Other error
// codes are swallowed without setting the flag.
extern "C" int recordXError(Display *, XErrorEvent *pEvent)
{
    // BadAccess: another client already grabs this combination.
    if (pEvent->error_code == BadAccess || pEvent->error_code == BadValue)
        g_bXError = true;
    return 0;
}

unsigned int x11Modifiers(int nCombined)
{
    unsigned int nMods = 0;
    if (nCombined & Qt::ControlModifier)
        nMods |= ControlMask;
    if (nCombined & Qt::AltModifier)
        nMods |= Mod1Mask;
    if (nCombined & Qt::ShiftModifier)
        nMods |= ShiftMask;
    if (nCombined & Qt::MetaModifier)
        nMods |= Mod4Mask;
    return nMods;
}

KeySym x11KeySym(int nKey)
{
    // Both ranges are contiguous, so the offset carries over: Key_F5 is 4 past Key_F1 and gives
    // XK_F1 + 4, which is XK_F5.
    if (nKey >= Qt::Key_F1 && nKey <= Qt::Key_F35)
        return XK_F1 + KeySym(nKey - Qt::Key_F1);
    switch (nKey) {
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Tab:
        return XK_Tab;
    case Qt::Key_Backspace:
        return XK_BackSpace;
    case Qt::Key_Return:
        return XK_Return;
    case Qt::Key_Enter:
        return XK_KP_Enter;
    case Qt::Key_Insert:
        return XK_Insert;
    case Qt::Key_Delete:
        return XK_Delete;
    case Qt::Key_Pause:
        return XK_Pause;
    case Qt::Key_Print:
        return XK_Print;
    case Qt::Key_Home:
        return XK_Home;
    case Qt::Key_End:
        return XK_End;
    case Qt::Key_Left:
        return XK_Left;
    case Qt::Key_Up:
        return XK_Up;
    case Qt::Key_Right:
        return XK_Right;
    case Qt::Key_Down:
        return XK_Down;
    case Qt::Key_PageUp:
        return XK_Prior;
    case Qt::Key_PageDown:
        return XK_Next;
    default:
        break;
    }
    // Printable Latin-1 keys have the same code in both.
    if (nKey >= 0x20 && nKey <= 0xFF)
        return KeySym(nKey);
    // setShortcut turns NoSymbol into keycode 0 and gives up before any grab.
    return NoSymbol;
}

} // namespace

X11GlobalShortcut::X11GlobalShortcut(QObject *parent, const QByteArray &sDisplayName)
    : GlobalShortcut(parent), m_sDisplayName(sDisplayName)
{
}

X11GlobalShortcut::~X11GlobalShortcut()
{
    // The order matters: ungrab needs the open connection, and the notifier must stop watching the
    // socket before XCloseDisplay closes its descriptor.
    ungrab();
    delete m_psNotifier;
    if (m_pDisplay != nullptr)
        XCloseDisplay(m_pDisplay);
}

bool X11GlobalShortcut::openDisplay()
{
    if (m_pDisplay != nullptr)
        return true;
    const QByteArray sName = m_sDisplayName.isEmpty() ? qgetenv("DISPLAY") : m_sDisplayName;
    if (sName.isEmpty())
        return false; // no X display: no shortcut, and nothing wrong
    m_pDisplay = XOpenDisplay(sName.constData());
    if (m_pDisplay == nullptr) {
        qDebug() << "X11GlobalShortcut::openDisplay(): cannot open" << sName;
        return false;
    }
    m_psNotifier = new QSocketNotifier(ConnectionNumber(m_pDisplay), QSocketNotifier::Read, this);
    connect(m_psNotifier, &QSocketNotifier::activated, this, &X11GlobalShortcut::readEvents);
    return true;
}

bool X11GlobalShortcut::setShortcut(const QKeySequence &sShortcut)
{
    // The old grab goes first, while m_nKeyCode and m_nModifiers still describe it. An empty
    // sequence therefore just switches the shortcut off.
    ungrab();
    m_sShortcut = sShortcut;
    if (sShortcut.isEmpty() || !openDisplay())
        return false;

    // Only the first chord of a sequence is used; its int holds the key and the modifier bits
    // together, which the next lines separate.
    const int nCombined = sShortcut[0];
    const KeySym nKeySym = x11KeySym(nCombined & ~int(Qt::KeyboardModifierMask));
    const KeyCode nKeyCode = nKeySym == NoSymbol ? 0 : XKeysymToKeycode(m_pDisplay, nKeySym);
    if (nKeyCode == 0) {
        qDebug() << "X11GlobalShortcut::setShortcut(): no key for" << sShortcut;
        return false;
    }
    m_nKeyCode = nKeyCode;
    m_nModifiers = x11Modifiers(nCombined);

    const Window nRoot = DefaultRootWindow(m_pDisplay);
    // Flushes errors of earlier requests to the previous handler, so that they cannot be taken for
    // a refusal of this grab.
    XSync(m_pDisplay, False);
    g_bXError = false;
    const XErrorHandler pPrevious = XSetErrorHandler(recordXError);
    for (unsigned int nLock : kLockVariants)
        XGrabKey(m_pDisplay, int(m_nKeyCode), m_nModifiers | nLock, nRoot, True, GrabModeAsync,
                 GrabModeAsync);
    XSync(m_pDisplay, False); // the grab's refusal comes back asynchronously
    XSetErrorHandler(pPrevious);

    m_bRegistered = !g_bXError;
    if (!m_bRegistered) {
        qDebug() << "X11GlobalShortcut::setShortcut():" << sShortcut << "is held by another program";
        // Some of the lock variants may have been granted before another was refused; this
        // releases them and resets the keycode.
        ungrab();
    }
    return m_bRegistered;
}

void X11GlobalShortcut::ungrab()
{
    if (m_pDisplay == nullptr || m_nKeyCode == 0)
        return;
    const Window nRoot = DefaultRootWindow(m_pDisplay);
    // Ungrabbing a combination another client holds is harmless: X only releases our own.
    const XErrorHandler pPrevious = XSetErrorHandler(recordXError);
    for (unsigned int nLock : kLockVariants)
        XUngrabKey(m_pDisplay, int(m_nKeyCode), m_nModifiers | nLock, nRoot);
    XSync(m_pDisplay, False);
    XSetErrorHandler(pPrevious);
    // Keycode 0 means nothing is grabbed, which makes a repeated ungrab return at once.
    m_nKeyCode = 0;
    m_bRegistered = false;
}

void X11GlobalShortcut::readEvents()
{
    int nPresses = 0;
    // Drains the queue, because events Xlib has already read no longer make the socket readable.
    // Signals are held back until afterwards, so no receiver runs while the connection is being
    // read.
    while (XPending(m_pDisplay) > 0) {
        XEvent sEvent;
        XNextEvent(m_pDisplay, &sEvent);
        if (sEvent.type == KeyPress && m_bRegistered && sEvent.xkey.keycode == m_nKeyCode &&
            (sEvent.xkey.state & kModifierMask) == m_nModifiers)
            ++nPresses;
    }
    // A receiver may delete the shortcut.
    QPointer<X11GlobalShortcut> psSelf(this);
    for (int i = 0; i < nPresses && psSelf; ++i)
        emit activated(this);
}

} // namespace platform
