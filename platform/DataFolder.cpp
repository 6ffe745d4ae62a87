/*
 * Chooses the data folder anew at each call; an override set to empty counts as unset.
 */
#include "platform/DataFolder.h"

#include <QStandardPaths>

namespace platform {

QString commonDataFolder()
{
    const QString overridden = qEnvironmentVariable(kDataFolderEnv);
    if (!overridden.isEmpty())
        return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace platform
