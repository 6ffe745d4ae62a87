#pragma once

#include <QFont>

// The dialogs' fonts. The forms are measured for a narrow sans font; where the named family
// is missing, a condensed one keeps the texts inside their fields rather than a wide default.
namespace dialogfont {

QFont named(const char *pFamily);
// The family for a language: Korean needs one with Hangul, every other language the dialog font.
QFont forLanguage(int nLanguageIndex);

} // namespace dialogfont
