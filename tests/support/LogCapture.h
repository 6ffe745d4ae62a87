#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

// Collects the process's log lines while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        s_pLines = &m_sLines;
        m_pPrevious = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &s) { s_pLines->append(s); });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_pPrevious);
        s_pLines = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The first line that starts with s; empty when none does.
    QString lineStartingWith(const QString &s) const
    {
        for (const QString &line : m_sLines)
            if (line.startsWith(s))
                return line;
        return QString();
    }
    bool contains(const QString &s) const { return !lineStartingWith(s).isEmpty(); }

private:
    static inline QStringList *s_pLines = nullptr;
    QStringList m_sLines;
    QtMessageHandler m_pPrevious;
};

} // namespace testsupport
