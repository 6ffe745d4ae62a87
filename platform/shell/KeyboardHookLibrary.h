#pragma once

#include "platform/shell/KeyboardHook.h"

#include <QLibrary>
#include <QString>

namespace platform {

// libkeybd.so from the program's own folder, never looked up by bare name, so no library of that
// name elsewhere on the search path is ever run. Its entry points:
//   extern "C" void RunHook(uintptr_t window);
//   extern "C" void KillHook(void);
class KeyboardHookLibrary : public KeyboardHook
{
public:
    static constexpr const char *kFileName = "libkeybd.so";

    // An empty folder means the program's own (QCoreApplication::applicationDirPath()). A folder
    // that is not absolute is never searched.
    explicit KeyboardHookLibrary(const QString &sFolder = QString());

    bool load() override;
    bool isLoaded() const override;
    bool runHook(quintptr nWindow) override;
    bool killHook() override;

    QString filePath() const;

private:
    QString m_sFolder;
    QLibrary m_sLibrary;
    bool m_bTried = false;
};

} // namespace platform
