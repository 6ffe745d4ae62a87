#pragma once

#include <QString>

class ConfigFileRW;

// The firmware versions of the connected modules as the dialogs show them, from the settings'
// module count and device records; empty unless one or two modules are counted.
namespace firmwaretext {

// Two modules on two lines.
QString forWizard(const ConfigFileRW &sDataMgr);
// Two modules on one line, three spaces apart.
QString forAbout(const ConfigFileRW &sDataMgr);

} // namespace firmwaretext
