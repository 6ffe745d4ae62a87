/*
 * Packs each system event into a window message and passes it straight to the one installed
 * handler, whose answer goes back to the sender. The typed send functions fill in the parameters
 * and share send(), which drops a message when no live handler exists. Nothing is queued for a
 * handler set later.
 */
#include "platform/shell/WindowMessageEntry.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

WindowMessageEntry::WindowMessageEntry(QObject *parent) : QObject(parent)
{
}

QByteArray WindowMessageEntry::eventType()
{
    return QByteArrayLiteral("plenvar_window_message");
}

const WindowMessage *WindowMessageEntry::messageOf(const QByteArray &eventType, void *message)
{
    // The type check has to pass before the cast, because a native event's pointer leads to some
    // other structure.
    if (message == nullptr || eventType != WindowMessageEntry::eventType())
        return nullptr;
    return static_cast<const WindowMessage *>(message);
}

void WindowMessageEntry::setHandler(QObject *pContext, Handler fnHandler)
{
    m_psContext = pContext;
    // The QPointer is null both for no context and for a destroyed one; this flag tells them
    // apart, so a handler set without a context stays valid.
    m_bHasContext = pContext != nullptr;
    m_fnHandler = std::move(fnHandler);
}

bool WindowMessageEntry::hasHandler() const
{
    // A handler bound to a context dies with it.
    return m_fnHandler && (!m_bHasContext || !m_psContext.isNull());
}

bool WindowMessageEntry::send(const WindowMessage &sMessage)
{
    if (!hasHandler())
        return false;
    // A copy, so a handler that replaces itself while it runs stays alive to the end.
    const Handler fnHandler = m_fnHandler;
    // The handler takes a non-const pointer, so it gets a copy and cannot alter the caller's
    // message. What it writes to nResult is discarded.
    WindowMessage sCopy = sMessage;
    long nResult = 0;
    return fnHandler(eventType(), &sCopy, &nResult);
}

bool WindowMessageEntry::sendDeviceChange(quintptr nEvent, const QString &sInterfaceName)
{
    DeviceBroadcastInterface sBroadcast;
    sBroadcast.dbcc_name = sInterfaceName;
    WindowMessage sMessage;
    sMessage.message = WM_DEVICECHANGE;
    sMessage.wParam = nEvent;
    // lParam points at a local, valid only until send() returns; a handler that needs the name
    // later must copy it.
    sMessage.lParam = reinterpret_cast<qintptr>(&sBroadcast);
    return send(sMessage);
}

bool WindowMessageEntry::sendPowerBroadcast(quintptr nEvent)
{
    WindowMessage sMessage;
    sMessage.message = WM_POWERBROADCAST;
    sMessage.wParam = nEvent;
    return send(sMessage);
}

bool WindowMessageEntry::sendDisplayChange()
{
    WindowMessage sMessage;
    sMessage.message = WM_DISPLAYCHANGE;
    if (const QScreen *pScreen = QGuiApplication::primaryScreen()) {
        const QSize sSize = pScreen->geometry().size();
        sMessage.wParam = quintptr(pScreen->depth());
        // Width fills the low 16 bits and height the next 16: 1920 x 1080 gives 0x04380780. With
        // no primary screen both parameters stay 0 and the message still goes out.
        sMessage.lParam = qintptr((sSize.width() & 0xFFFF) | (sSize.height() & 0xFFFF) << 16);
    }
    return send(sMessage);
}

bool WindowMessageEntry::sendEndSession(bool bEnding)
{
    WindowMessage sMessage;
    sMessage.message = WM_ENDSESSION;
    sMessage.wParam = bEnding ? 1 : 0;
    return send(sMessage);
}

WindowMessageEntry &windowMessageEntry()
{
    static WindowMessageEntry sEntry;
    return sEntry;
}

} // namespace platform
