#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

// Collects the process's log lines while it lives, from every thread; one at a time.
class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker lock(&mutex());
        s_pCurrent = this;
        m_pPrevious = qInstallMessageHandler(&collect);
    }
    ~LogCapture()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(m_pPrevious);
        s_pCurrent = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The first line that starts with s; empty when none does.
    QString lineStartingWith(const QString &s) const
    {
        QMutexLocker lock(&mutex());
        for (const QString &line : m_sLines)
            if (line.startsWith(s))
                return line;
        return QString();
    }
    bool contains(const QString &s) const { return !lineStartingWith(s).isEmpty(); }
    // How many lines hold s somewhere.
    int linesWith(const QString &s) const
    {
        QMutexLocker lock(&mutex());
        int n = 0;
        for (const QString &line : m_sLines)
            n += line.contains(s) ? 1 : 0;
        return n;
    }
    void clear()
    {
        QMutexLocker lock(&mutex());
        m_sLines.clear();
    }

private:
    static QMutex &mutex()
    {
        static QMutex sMutex;
        return sMutex;
    }
    static void collect(QtMsgType, const QMessageLogContext &, const QString &s)
    {
        QMutexLocker lock(&mutex());
        if (s_pCurrent != nullptr)
            s_pCurrent->m_sLines.append(s);
    }

    static inline LogCapture *s_pCurrent = nullptr;
    QStringList m_sLines;
    QtMessageHandler m_pPrevious = nullptr;
};

} // namespace testsupport
