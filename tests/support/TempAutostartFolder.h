#pragma once

#include "platform/AutostartEntry.h"

#include <QTemporaryDir>

namespace testsupport {

// A fresh autostart folder (not yet created) in a temporary folder; installs itself while it
// lives, so nothing a test does reaches the user's session.
class TempAutostartFolder : public platform::AutostartFolder
{
public:
    TempAutostartFolder() : m_sInstall(platform::autostartFolder.install(this)) {}
    TempAutostartFolder(const TempAutostartFolder &) = delete;
    TempAutostartFolder &operator=(const TempAutostartFolder &) = delete;

    QString path() const override
    {
        return m_bNone ? QString() : m_dir.filePath(QStringLiteral("autostart"));
    }

    // No folder can be determined.
    bool m_bNone = false;

private:
    QTemporaryDir m_dir;
    platform::ServiceInstall<platform::AutostartFolder> m_sInstall;
};

} // namespace testsupport
