#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// Points the common data folder at a fresh temporary folder while it lives.
class TempDataFolder
{
public:
    TempDataFolder();
    ~TempDataFolder();
    QString path() const { return m_dir.path(); }
    // The edition's settings folder below it.
    QString settingsFolder() const;
    // Writes a file below the settings folder with exactly these bytes.
    void writeFile(const QString &name, const QByteArray &bytes) const;
    QByteArray readFile(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace testsupport
