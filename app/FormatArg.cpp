/*
 * Looks for the placeholder before calling QString::arg, which would log a warning for a text
 * without one.
 */
#include "app/FormatArg.h"

QString formatArg1(const QString &text, const QString &value)
{
    if (!text.contains(QLatin1String("%1")))
        return text;
    return text.arg(value, 0, QLatin1Char(' '));
}
