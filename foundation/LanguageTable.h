#pragma once

#include <QLocale>

// The 23 user-interface languages in index order.
struct LanguageRow
{
    int index;
    QLocale::Language language;
    const char *code; // names the resource ":/Language/l_" + code
};

namespace LanguageTable {

constexpr int kCount = 23;
constexpr int kEnglish = 6;
constexpr int kSimplifiedChinese = 2;
constexpr int kTraditionalChinese = 3;

const LanguageRow &row(int index); // index 0..22
// Index of the language to show for a locale: its language's first row, Chinese split by
// region into simplified and traditional, English when no row matches.
int indexForLocale(const QLocale &locale);
// The locale of language index (0..22): its language in its main country, traditional
// Chinese in Taiwan.
QLocale locale(int index);

} // namespace LanguageTable
