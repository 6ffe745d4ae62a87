#pragma once

#include "platform/Service.h"

#include <QString>

// Starting the program with the desktop session: an XDG autostart entry (a .desktop file in
// the user's autostart folder). The folder is a replaceable service, so tests use their own.
namespace platform {

class AutostartFolder
{
public:
    virtual ~AutostartFolder() = default;
    // The folder the session starts programs from; empty when none can be determined.
    virtual QString path() const = 0;
};

// $XDG_CONFIG_HOME/autostart, usually ~/.config/autostart.
class XdgAutostartFolder : public AutostartFolder
{
public:
    QString path() const override;
};

// The folder in force; the XDG one unless a test installed another.
extern Service<AutostartFolder> autostartFolder;

// The entry file of sId ("<sId>.desktop") in the autostart folder; empty without a folder.
QString autostartEntryPath(const QString &sId);
// Writes the entry, creating the folder, so the session starts sProgram (an absolute path)
// under the name sName. False when it cannot be written, with the reason in pReason.
bool writeAutostartEntry(const QString &sId, const QString &sName, const QString &sProgram,
                         QString *pReason = nullptr);
// Removes the entry; true when none is left, else false with the reason in pReason.
bool removeAutostartEntry(const QString &sId, QString *pReason = nullptr);
// sArgument as one argument of an Exec key, quoted and escaped where it needs it.
QString desktopExecArgument(const QString &sArgument);

} // namespace platform
