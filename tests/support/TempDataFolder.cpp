/*
 * Points an environment variable at a temporary directory for the object's lifetime and then
 * restores its earlier state, while helpers write and read files in a settings folder below that
 * directory.
 */
#include "TempDataFolder.h"

#include "platform/DataFolder.h"

#include <QDir>
#include <QFile>

namespace testsupport {

TempDataFolder::TempDataFolder()
    : m_previous(qgetenv(platform::kDataFolderEnv)),
      m_hadPrevious(qEnvironmentVariableIsSet(platform::kDataFolderEnv))
{
    qputenv(platform::kDataFolderEnv, m_dir.path().toLocal8Bit());
}

TempDataFolder::~TempDataFolder()
{
    // The flag keeps a variable that was unset from coming back as an empty one.
    if (m_hadPrevious)
        qputenv(platform::kDataFolderEnv, m_previous);
    else
        qunsetenv(platform::kDataFolderEnv);
}

QString TempDataFolder::settingsFolder() const
{
    return m_dir.path() + "/VELMORA/Plenvar Driver";
}

void TempDataFolder::writeFile(const QString &name, const QByteArray &bytes) const
{
    QDir().mkpath(settingsFolder());
    QFile f(settingsFolder() + "/" + name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TempDataFolder::readFile(const QString &name) const
{
    // A missing file reads the same as an empty one.
    QFile f(settingsFolder() + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace testsupport
