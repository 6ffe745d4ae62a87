#include "platform/AutostartEntry.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {
namespace {

XdgAutostartFolder g_xdgFolder;

// A value of a desktop entry holds one line; its own escapes come on top of the Exec quoting.
QString escapedValue(const QString &sValue)
{
    QString sOut;
    // A single pass over the input, so the backslash added for a newline is not itself doubled.
    for (const QChar c : sValue) {
        if (c == QLatin1Char('\\'))
            sOut += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            sOut += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            sOut += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            sOut += QLatin1String("\\t");
        else
            sOut += c;
    }
    return sOut;
}

} // namespace

QString XdgAutostartFolder::path() const
{
    const QString sConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // An empty location stays empty; appending to it would give "/autostart" at the file system
    // root.
    return sConfig.isEmpty() ? QString() : sConfig + QStringLiteral("/autostart");
}

Service<AutostartFolder> autostartFolder{[]() -> AutostartFolder * { return &g_xdgFolder; }};

QString autostartEntryPath(const QString &sId)
{
    const QString sFolder = autostartFolder().path();
    return sFolder.isEmpty() ? QString() : sFolder + QLatin1Char('/') + sId + QStringLiteral(".desktop");
}

// The result still needs escapedValue() before it goes into the file: /opt/a$b becomes "/opt/a\$b"
// here, and the value layer then doubles the backslash to "/opt/a\\$b".
QString desktopExecArgument(const QString &sArgument)
{
    // Field codes start with %, so a literal one is doubled, quoted or not.
    static const QString sReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is written as a pair of quotes, since unquoted it would vanish from the
    // command line.
    bool bQuote = sArgument.isEmpty();
    QString sBody;
    for (const QChar c : sArgument) {
        if (sReserved.contains(c))
            bQuote = true;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            sBody += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            sBody += QLatin1Char('%');
        sBody += c;
    }
    return bQuote ? QLatin1Char('"') + sBody + QLatin1Char('"') : sBody;
}

bool writeAutostartEntry(const QString &sId, const QString &sName, const QString &sProgram, QString *pReason)
{
    const QString sPath = autostartEntryPath(sId);
    QString sReason;
    if (sPath.isEmpty())
        sReason = QStringLiteral("no autostart folder is known");
    else if (!QDir().mkpath(QFileInfo(sPath).absolutePath()))
        sReason = QStringLiteral("cannot make the folder ") + QFileInfo(sPath).absolutePath();
    if (!sReason.isEmpty()) {
        qDebug() << "platform::writeAutostartEntry():" << sId << sReason;
        if (pReason != nullptr)
            *pReason = sReason;
        return false;
    }
    const QString sEntry = QStringLiteral("[Desktop Entry]\n"
                                          "Type=Application\n"
                                          "Version=1.0\n"
                                          "Name=%1\n"
                                          "Exec=%2\n"
                                          "Terminal=false\n")
                               .arg(escapedValue(sName), escapedValue(desktopExecArgument(sProgram)));
    // Written whole or not at all: the session never reads half an entry.
    QSaveFile sFile(sPath);
    if (!sFile.open(QIODevice::WriteOnly) || sFile.write(sEntry.toUtf8()) < 0 || !sFile.commit()) {
        qDebug() << "platform::writeAutostartEntry(): cannot write" << sPath << sFile.errorString();
        if (pReason != nullptr)
            *pReason = QStringLiteral("cannot write %1: %2").arg(sPath, sFile.errorString());
        return false;
    }
    qDebug() << "platform::writeAutostartEntry():" << sPath;
    return true;
}

bool removeAutostartEntry(const QString &sId, QString *pReason)
{
    const QString sPath = autostartEntryPath(sId);
    if (sPath.isEmpty() || !QFileInfo::exists(sPath))
        return true;
    QFile sFile(sPath);
    if (!sFile.remove()) {
        qDebug() << "platform::removeAutostartEntry(): cannot remove" << sPath << sFile.errorString();
        if (pReason != nullptr)
            *pReason = QStringLiteral("cannot remove %1: %2").arg(sPath, sFile.errorString());
        return false;
    }
    qDebug() << "platform::removeAutostartEntry():" << sPath;
    return true;
}

} // namespace platform
