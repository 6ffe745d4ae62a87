#include "foundation/ConfigFileRWIni.h"

#include "platform/MemoryFiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryFile>

namespace configini {

namespace {

// About the size of the lock Qt writes: a process id, a program name and a host name.
constexpr int kLockProbeBytes = 64;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Whether Qt's INI reader takes the line on its own, without hiding the lines after it.
bool keepLine(const char *p, int n)
{
    if (n > kMaxLineBytes)
        return false;
    int i = 0;
    while (i < n && isBlank(p[i]))
        ++i;
    if (i == n || p[i] == ';')
        return true;
    int end = n;
    while (end > i && p[end - 1] == '\r')
        --end;
    // Group names and keys alike: an escape takes the next byte, a quote runs to the next
    // quote, even across lines, and a ';' outside quotes begins a comment.
    const bool group = p[i] == '[';
    bool inQuote = false;
    bool hasEquals = false;
    bool hasClose = false;
    for (; i < end; ++i) {
        const char c = p[i];
        if (c == '\\') {
            if (++i >= end)
                return false; // the escape takes the line break: the next line joins this one
        } else if (c == '"') {
            inQuote = !inQuote;
        } else if (!inQuote && c == ';') {
            break;
        } else if (!inQuote && c == '=') {
            hasEquals = true;
        } else if (c == ']') {
            hasClose = true;
        }
    }
    if (inQuote)
        return false;
    if (!group)
        return hasEquals;
    return hasClose;
}

// Qt's lock says only that it could not write its file; a file of the same size written
// beside it says why (a full disk, a file-size limit).
QString lockWriteError(const QString &folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/.lock-probe-XXXXXX"));
    const QByteArray bytes(kLockProbeBytes, '\n');
    if (!probe.open())
        return probe.errorString();
    if (probe.write(bytes) != bytes.size() || !probe.flush())
        return probe.errorString();
    return QString();
}

QString lockErrorText(QLockFile::LockError error, const QString &folder)
{
    switch (error) {
    case QLockFile::LockFailedError:
        return QStringLiteral("the settings are locked by another program");
    case QLockFile::PermissionError:
        return QStringLiteral("the lock file cannot be created");
    default: {
        const QString reason = lockWriteError(folder);
        return reason.isEmpty() ? QStringLiteral("the lock file cannot be used")
                                : QStringLiteral("the lock file cannot be written: %1").arg(reason);
    }
    }
}

std::unique_ptr<QSettings> openSettings(const QString &path)
{
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    settings->setIniCodec("UTF-8");
    return settings;
}

} // namespace

QByteArray cleanText(const QByteArray &raw, bool *changed)
{
    static const QByteArray kBom("\xEF\xBB\xBF");
    QByteArray out;
    out.reserve(qMin(raw.size(), kMaxFileBytes));
    bool dropped = false;
    const char *data = raw.constData();
    const int size = raw.size();
    int start = 0;
    while (start < size) {
        // Qt's reader ends a line at a carriage return as well as at a line feed.
        int end = start;
        while (end < size && data[end] != '\n' && data[end] != '\r' && data[end] != '\0')
            ++end;
        // The byte-order mark belongs to the file, not to the first line.
        const int skip = (start == 0 && raw.startsWith(kBom)) ? kBom.size() : 0;
        if (keepLine(data + start + skip, end - start - skip)) {
            out.append(data + start, end - start);
            if (end < size) {
                if (data[end] == '\0')
                    dropped = true; // the NUL becomes a line break
                out.append(data[end] == '\0' ? '\n' : data[end]);
            }
        } else {
            dropped = true;
        }
        start = end + 1;
    }
    if (changed)
        *changed = dropped;
    return dropped ? out : raw;
}

bool readRaw(const QString &path, QByteArray &raw, bool *cut, QString *error)
{
    raw.clear();
    if (cut)
        *cut = false;
    const QFileInfo info(path);
    // Anything but a regular file (a folder, a pipe, a device) may block or never end.
    if (!info.isFile()) {
        if (error)
            *error =
                info.exists() ? QStringLiteral("it is not a regular file") : QStringLiteral("it is missing");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const qint64 size = file.size();
    const qint64 wanted = qMin<qint64>(size, kMaxFileBytes);
    raw = file.read(wanted); // not a buffer of the largest size
    // A read that stops early would pass for a shorter file, and its missing keys for absent.
    if (raw.size() != wanted) {
        if (error)
            *error = QStringLiteral("only %1 of its %2 bytes could be read: %3")
                         .arg(raw.size())
                         .arg(wanted)
                         .arg(file.errorString());
        raw.clear();
        return false;
    }
    if (size > kMaxFileBytes) {
        qDebug() << "configini::readRaw()" << path << "read up to" << kMaxFileBytes << "of" << size
                 << "bytes";
        if (cut)
            *cut = true;
        raw.truncate(raw.lastIndexOf('\n') + 1); // the last line read is not whole
    }
    return true;
}

IniRead::IniRead(const QString &path)
{
    // Qt reads a private copy of the bytes checked here: never a pipe or a device, never text
    // that hides keys, never what it kept of a name from an earlier read (it keeps what it
    // read of each name, and takes a file of the same size and time for unchanged).
    QByteArray raw;
    bool cut = false;
    if (!readRaw(path, raw, &cut, &m_sError))
        return;
    bool cleaned = false;
    const QByteArray text = cleanText(raw, &cleaned);
    if (cleaned || cut)
        qDebug() << "configini::IniRead()" << path << "holds lines that are no settings; they are skipped";
    QString error;
    m_nCopy = platform::memoryFiles().create(text, &error);
    if (m_nCopy < 0) {
        m_sError = QStringLiteral("no copy of it can be held in memory: %1").arg(error);
        return;
    }
    m_sCopyName = platform::memoryFiles().name(m_nCopy);
    m_pSettings = openSettings(m_sCopyName);
    // Qt parses a group's lines only when a key is first looked up, and takes them from the
    // group whose name sorts nearest before the key: a subgroup ("[Configuration/Old]") would
    // hide the later keys of its parent. Every group parsed now, each key is found where it is.
    m_pSettings->allKeys();
    if (m_pSettings->status() == QSettings::AccessError)
        m_sError = QStringLiteral("its copy in memory cannot be read");
}

IniRead::~IniRead()
{
    if (m_pSettings) {
        // The copy's name comes back with a later copy: emptied, and Qt told so, before it
        // goes, it leaves nothing that Qt would take for the later one.
        QFile::resize(m_sCopyName, 0);
        m_pSettings->sync();
        m_pSettings.reset();
    }
    if (m_nCopy >= 0)
        platform::memoryFiles().close(m_nCopy);
}

IniSave::IniSave(const QString &path, int lockWaitMs) : m_sPath(path)
{
    if (!prepare(lockWaitMs)) {
        m_pSettings.reset();
        m_pLock.reset();
    }
}

IniSave::~IniSave()
{
    m_pSettings.reset(); // before the copy it works on goes
}

bool IniSave::prepare(int lockWaitMs)
{
    const QFileInfo info(m_sPath);
    if (!QDir().mkpath(info.absolutePath())) {
        m_sError = QStringLiteral("its folder cannot be created");
        return false;
    }
    // Qt's lock reads whatever stands at its place and may wait for ever on a lock it can
    // neither take nor remove: only a regular file (or none) is handed to it.
    const QString lockPath = m_sPath + QStringLiteral(".lock");
    const QFileInfo lockInfo(lockPath);
    if (lockInfo.exists() && !lockInfo.isFile()) {
        m_sError = QStringLiteral("its lock %1 is not a file").arg(lockPath);
        return false;
    }
    if (lockInfo.size() > kMaxLockBytes) {
        m_sError =
            QStringLiteral("its lock %1 is no lock: it holds %2 bytes").arg(lockPath).arg(lockInfo.size());
        return false;
    }
    // The same lock as Qt's own settings writes take; held until the file is replaced.
    m_pLock = std::make_unique<QLockFile>(lockPath);
    if (!m_pLock->tryLock(qMax(0, lockWaitMs))) {
        m_sError = lockErrorText(m_pLock->error(), info.absolutePath());
        return false;
    }
    if (info.exists() && !info.isFile()) {
        m_sError = QStringLiteral("it is not a regular file");
        return false;
    }
    QByteArray raw;
    bool cut = false;
    if (info.exists() && !readRaw(m_sPath, raw, &cut, &m_sError))
        return false;
    bool needsCleaning = false;
    const QByteArray text = cleanText(raw, &needsCleaning);
    if (needsCleaning || cut)
        qDebug() << "configini::IniSave()" << m_sPath << "holds lines that are no settings; they are dropped";
    // Qt's settings work on a private copy of the text read here, so that nothing it cached
    // of the path from before comes back; commit() puts the result in place.
    if (!m_copy.open() || m_copy.write(text) != text.size() || !m_copy.flush()) {
        m_sError = QStringLiteral("no temporary copy can be made: %1").arg(m_copy.errorString());
        return false;
    }
    m_copy.close();
    m_pSettings = openSettings(m_copy.fileName());
    return true;
}

void IniSave::setValue(const QString &key, const QString &value)
{
    if (m_pSettings)
        m_pSettings->setValue(key, value);
}

bool IniSave::commit()
{
    if (!m_pSettings)
        return false;
    m_pSettings->sync();
    // A format error only means that lines were skipped while reading; the keys were written.
    if (m_pSettings->status() == QSettings::AccessError) {
        m_sError = QStringLiteral("the settings cannot be written");
        return false;
    }
    QFile copy(m_copy.fileName());
    if (!copy.open(QIODevice::ReadOnly)) {
        m_sError = copy.errorString();
        return false;
    }
    const QByteArray text = copy.readAll();
    // Written beside the file and renamed over it: a crash leaves the old file or the new one.
    QSaveFile file(m_sPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        m_sError = file.errorString();
        return false;
    }
    m_pLock.reset();
    return true;
}

} // namespace configini
