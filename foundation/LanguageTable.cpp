/*
 * Links interface language indices and Qt locales through one constant table: row() reads it by
 * index, indexForLocale() scans it from the top, and locale() turns an index back into a locale.
 */
#include "foundation/LanguageTable.h"

namespace LanguageTable {
namespace {

// A row's position must equal its index field, because row() subscripts by position while
// indexForLocale() returns the field.
const LanguageRow kRows[kCount] = {
    {0, QLocale::Arabic, "ARA"},
    {1, QLocale::Bulgarian, "BUL"},
    {2, QLocale::Chinese, "CHS"},
    {3, QLocale::Chinese, "CHT"},
    {4, QLocale::Czech, "CES"},
    {5, QLocale::Danish, "DAN"},
    {6, QLocale::English, "ENU"},
    {7, QLocale::Persian, "FAR"},
    {8, QLocale::Finnish, "FIN"},
    {9, QLocale::French, "FRA"},
    {10, QLocale::German, "DEU"},
    {11, QLocale::Indonesian, "IND"},
    {12, QLocale::Italian, "ITA"},
    {13, QLocale::Japanese, "JPN"},
    {14, QLocale::Korean, "KOR"},
    {15, QLocale::Lithuanian, "LTU"},
    {16, QLocale::NorwegianBokmal, "NOR"},
    {17, QLocale::Polish, "PLK"},
    {18, QLocale::Portuguese, "PTB"},
    {19, QLocale::Romanian, "ROM"},
    {20, QLocale::Russian, "RUS"},
    {21, QLocale::Spanish, "ESN"},
    {22, QLocale::Swedish, "SWE"},
};

} // namespace

const LanguageRow &row(int index)
{
    return kRows[index];
}

int indexForLocale(const QLocale &locale)
{
    for (const LanguageRow &r : kRows) {
        if (r.language != locale.language())
            continue;
        // Row 2 already ends the scan for Chinese, so the region decides here: zh-HK gives 3,
        // zh-CN gives 2.
        if (r.language == QLocale::Chinese) {
            const QString name = locale.bcp47Name();
            return (name == "zh-TW" || name == "zh-HK") ? kTraditionalChinese : kSimplifiedChinese;
        }
        return r.index;
    }
    return kEnglish;
}

QLocale locale(int index)
{
    // Rows 2 and 3 hold the same QLocale::Chinese, so the table alone cannot tell them apart.
    if (index == kTraditionalChinese)
        return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
    return QLocale(row(index).language);
}

} // namespace LanguageTable
