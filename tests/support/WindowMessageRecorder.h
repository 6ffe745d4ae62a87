#pragma once

#include "platform/shell/WindowMessageEntry.h"

#include <QString>
#include <QVector>

namespace platform {

// A handler for tests: records every message it is given, with the interface name of a device
// change copied out, and answers with a preset result.
class WindowMessageRecorder
{
public:
    struct Record
    {
        quint32 message;
        quintptr wParam;
        qintptr lParam;
        QString sInterfaceName; // WM_DEVICECHANGE only
    };

    void attach(WindowMessageEntry &sEntry, QObject *pContext)
    {
        sEntry.setHandler(pContext, [this](const QByteArray &eventType, void *message, long *) {
            const WindowMessage *pMessage = WindowMessageEntry::messageOf(eventType, message);
            if (pMessage == nullptr)
                return false;
            Record sRecord{pMessage->message, pMessage->wParam, pMessage->lParam, QString()};
            if (pMessage->message == WM_DEVICECHANGE && pMessage->lParam != 0)
                sRecord.sInterfaceName =
                    reinterpret_cast<const DeviceBroadcastInterface *>(pMessage->lParam)->dbcc_name;
            m_sRecords.append(sRecord);
            return m_bResult;
        });
    }

    QVector<Record> m_sRecords;
    bool m_bResult = false;
};

} // namespace platform
