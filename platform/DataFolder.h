#pragma once

#include <QString>

namespace platform {

// The folder for data common to the program's users, without the edition folder.
// PLENVAR_DATA_DIR overrides it (tests, deployments); otherwise the user's XDG data
// location ($XDG_DATA_HOME, usually ~/.local/share). Empty when none can be determined.
QString commonDataFolder();

constexpr const char *kDataFolderEnv = "PLENVAR_DATA_DIR";

} // namespace platform
