#pragma once

#include "platform/shell/WindowMessages.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>

// The one door through which window messages reach the main window. The system feeders
// (screens, sleep, end of session) and the device-notification port send their messages here;
// the handler receives them with the same signature as QWidget::nativeEvent, under an event type
// of its own, so a nativeEvent override can serve both and never mistakes a native event for one
// of these. Delivery is synchronous on the calling thread, which is always the GUI thread.
namespace platform {

class WindowMessageEntry : public QObject
{
    Q_OBJECT
public:
    // Same contract as QWidget::nativeEvent; its result is returned by send().
    using Handler = std::function<bool(const QByteArray &eventType, void *message, long *result)>;

    explicit WindowMessageEntry(QObject *parent = nullptr);

    // The event type that marks a message as one of these ("plenvar_window_message").
    static QByteArray eventType();
    // The message behind a native event, or nullptr when the event is not one of these.
    static const WindowMessage *messageOf(const QByteArray &eventType, void *message);

    // The handler until another is set or pContext is destroyed; a null function clears it.
    void setHandler(QObject *pContext, Handler fnHandler);
    bool hasHandler() const;

    // False when there is no handler or it did not handle the message.
    bool send(const WindowMessage &sMessage);
    // WM_DEVICECHANGE with a DBT_* event and the interface's path.
    bool sendDeviceChange(quintptr nEvent, const QString &sInterfaceName);
    // WM_POWERBROADCAST with a PBT_* event.
    bool sendPowerBroadcast(quintptr nEvent);
    // WM_DISPLAYCHANGE with the primary screen's depth and size.
    bool sendDisplayChange();
    // WM_ENDSESSION; bEnding false is a cancelled end of session.
    bool sendEndSession(bool bEnding);

private:
    QPointer<QObject> m_psContext;
    bool m_bHasContext = false;
    Handler m_fnHandler;
};

// The process's entry point, made at first use.
WindowMessageEntry &windowMessageEntry();

} // namespace platform
