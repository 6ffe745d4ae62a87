/*
 * Tests an interface path for the vendor, the product and either interface number as substrings
 * found anywhere in it.
 */
#include "app/DeviceChangeFilter.h"

bool isCameraInterfaceName(const QString &sInterfaceName)
{
    auto has = [&sInterfaceName](const char *pPart) {
        return sInterfaceName.contains(QLatin1String(pPart), Qt::CaseInsensitive);
    };
    return has("VID_16D0") && has("PID_0F8C") && (has("MI_02") || has("MI_03"));
}
