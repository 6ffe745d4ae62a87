/*
 * Builds a font from a family name with narrow fallbacks behind it, and picks that name by
 * language index.
 */
#include "app/DialogFont.h"

#include <QStringList>

namespace dialogfont {
namespace {
constexpr int kKorean = 14;
} // namespace

QFont named(const char *pFamily)
{
    QFont sFont{QString::fromUtf8(pFamily)};
    // The list replaces the single family, so the requested name is repeated at its head to be
    // tried first.
    sFont.setFamilies({QString::fromUtf8(pFamily), QStringLiteral("DejaVu Sans Condensed"),
                       QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow")});
    return sFont;
}

QFont forLanguage(int nLanguageIndex)
{
    // The Korean family of current Windows releases.
    return named(nLanguageIndex == kKorean ? "Malgun Gothic" : "Tahoma");
}

} // namespace dialogfont
