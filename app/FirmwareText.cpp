/*
 * Joins the version strings of modules 0 and 1; the two public functions differ only in the
 * separator they pass.
 */
#include "app/FirmwareText.h"

#include "foundation/ConfigFileRW.h"

namespace firmwaretext {
namespace {

QString join(const ConfigFileRW &sDataMgr, const QString &sSeparator)
{
    switch (sDataMgr.getNumOfCamDevice()) {
    // A single module is read from record 0 and gets no separator, so no trailing blank or line
    // break appears.
    case 1:
        return sDataMgr.getDeviceVersion(0);
    case 2:
        return sDataMgr.getDeviceVersion(0) + sSeparator + sDataMgr.getDeviceVersion(1);
    default:
        return QString();
    }
}

} // namespace

QString forWizard(const ConfigFileRW &sDataMgr)
{
    return join(sDataMgr, QStringLiteral(" \n"));
}

QString forAbout(const ConfigFileRW &sDataMgr)
{
    return join(sDataMgr, QStringLiteral("   "));
}

} // namespace firmwaretext
