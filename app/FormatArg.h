#pragma once

#include <QString>

// text with its "%1" replaced by value; a text without the placeholder comes back unchanged,
// so a translation that leaves the device name out still shows.
QString formatArg1(const QString &text, const QString &value);
