#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QSettings>
#include <QString>
#include <QTemporaryFile>

#include <memory>

// How the settings store reads and writes one INI file so that a bad file or folder can
// neither hang the program nor hide keys: bounded lock waits, cleaned text, checked writes.
namespace configini {

// Longer lines are junk: the store's own lines are a few dozen bytes.
constexpr int kMaxLineBytes = 4096;
// More than any settings file holds; what lies beyond is not read.
constexpr int kMaxFileBytes = 4 * 1024 * 1024;
// How long a save waits for the file's lock before it gives up.
constexpr int kLockWaitMs = 250;
// A lock holds a process id, a program name and a host name: a larger file is junk, and Qt's
// lock would read all of it on every try.
constexpr qint64 kMaxLockBytes = 4096;

// The INI text without what would hide other keys from Qt's reader: a NUL byte ends a line,
// and a line is dropped when it is longer than kMaxLineBytes, leaves a quote open, ends in an
// escape (which joins the next line to it), opens a group name without closing it, or holds
// no '=' (no key, no group, no comment). Group lines that Qt reads are kept, whatever their
// names.
QByteArray cleanText(const QByteArray &raw, bool *changed = nullptr);

// Reads up to kMaxFileBytes of a file (cut: there was more); false, with *error saying why,
// when it is not a regular file or cannot be read whole.
bool readRaw(const QString &path, QByteArray &raw, bool *cut = nullptr, QString *error = nullptr);

// An INI file opened for reading: Qt reads a copy of its cleaned text held in memory, every
// group of it before the first lookup, and the file itself stays as it is.
class IniRead
{
public:
    explicit IniRead(const QString &path);
    ~IniRead();
    IniRead(const IniRead &) = delete;
    IniRead &operator=(const IniRead &) = delete;

    // False when the file could not be read whole; error() says why, and settings() is empty.
    bool ok() const { return m_sError.isEmpty(); }
    const QString &error() const { return m_sError; }
    QSettings &settings() { return *m_pSettings; }

private:
    int m_nCopy = -1;
    QString m_sCopyName;
    QString m_sError;
    std::unique_ptr<QSettings> m_pSettings;
};

// One save of keys into an INI file. The constructor creates the folder, waits at most
// lockWaitMs for the file's lock (a lock that cannot be had, removed or created gives up) and
// holds it; Qt's settings write the keys into a copy of the file's cleaned text, and commit()
// puts the copy in place of the file atomically and says whether it landed. A save that could
// not start writes nothing.
class IniSave
{
public:
    IniSave(const QString &path, int lockWaitMs);
    ~IniSave();
    IniSave(const IniSave &) = delete;
    IniSave &operator=(const IniSave &) = delete;

    void setValue(const QString &key, const QString &value);
    // True when the file holds the keys set; else error() says why.
    bool commit();
    const QString &path() const { return m_sPath; }
    const QString &error() const { return m_sError; }

private:
    bool prepare(int lockWaitMs);

    QString m_sPath;
    QString m_sError;
    std::unique_ptr<QLockFile> m_pLock;
    QTemporaryFile m_copy;
    std::unique_ptr<QSettings> m_pSettings;
};

} // namespace configini
