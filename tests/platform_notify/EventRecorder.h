#pragma once

#include "platform/notify/DeviceNotifier.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <QVector>

// A window stand-in that keeps every device change it is sent.
class EventRecorder : public QObject
{
public:
    struct Entry
    {
        platform::DeviceChange eChange;
        QString sName;
        QThread *pThread;
    };
    QVector<Entry> m_sEntries;

    QStringList names() const
    {
        QStringList sNames;
        for (const Entry &e : m_sEntries)
            sNames << QString(e.eChange == platform::DeviceChange::Arrival ? "+" : "-") + e.sName;
        return sNames;
    }

    // Runs the event loop until n events are in, or the bound runs out.
    bool waitFor(int n, int nBoundMs = 3000)
    {
        QDeadlineTimer sDeadline(nBoundMs);
        while (m_sEntries.size() < n && !sDeadline.hasExpired())
            QTest::qWait(5);
        return m_sEntries.size() >= n;
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != platform::DeviceChangeEvent::eventType())
            return QObject::event(e);
        const auto *pChange = static_cast<platform::DeviceChangeEvent *>(e);
        m_sEntries.append({pChange->change(), pChange->interfaceName(), QThread::currentThread()});
        return true;
    }
};
