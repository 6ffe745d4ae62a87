/*
 * Fills process-wide text tables from the INI resource of the chosen language and from a separate
 * index of language names, then serves them by position. Until loadLanguageData() has run, the
 * texts are empty; running it again replaces them for every LanguageData object at once.
 */
#include "foundation/LanguageData.h"

#include "foundation/Edition.h"
#include "foundation/LanguageTable.h"

#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QStringList>

#include <array>

namespace {

std::array<QString, 11> trayTexts;
std::array<QString, 38> configTexts;
std::array<QString, 5> calibWindowTexts;
std::array<QString, 21> messageTexts;
std::array<QString, 23> languageNames;
int currentLanguage = LanguageTable::kEnglish;

// Keys count from 1 and slots from 0, so "T1" lands in table[0]. A missing key, or a slot at or
// past count, is written as an empty string, so no text of an earlier language stays behind.
template <size_t N>
void readGroup(QSettings &s, const char *group, const char *keyFormat, std::array<QString, N> &table,
               size_t count = N)
{
    s.beginGroup(QString::fromLatin1(group));
    for (size_t i = 0; i < N; ++i)
        table[i] = i < count ? s.value(QString::asprintf(keyFormat, int(i + 1))).toString() : QString();
    s.endGroup();
}

template <size_t N> QString entry(const std::array<QString, N> &table, int i)
{
    return (i >= 0 && static_cast<size_t>(i) < N) ? table[i] : QString();
}

} // namespace

void LanguageData::loadLanguageData(int languageId)
{
    qDebug() << "loadLanguageData():" << languageId;
    int index = LanguageTable::kEnglish;
    // Id 7, for example, gives index 6, whose code ENU leads to :/Language/l_ENU.
    if (languageId >= 1 && languageId <= LanguageTable::kCount)
        index = languageId - 1;
    else
        index = LanguageTable::indexForLocale(QLocale());

    currentLanguage = index;
    QString path = QStringLiteral(":/Language/l_") + QLatin1String(LanguageTable::row(index).code);
    qDebug() << "LanguageData::loadLanguageData()" << LanguageTable::row(index).code << path;
    if (!QFile::exists(path)) {
        // The index falls back together with the path, so isRightToLeft() matches the texts really
        // loaded.
        currentLanguage = LanguageTable::kEnglish;
        path = QStringLiteral(":/Language/l_ENU");
    }

    {
        QSettings s(path, QSettings::IniFormat);
        s.setIniCodec("UTF-8");
        readGroup(s, "TRAY ICON MENU", "T%d", trayTexts);
        readGroup(s, "CONFIGURATION", "C%d", configTexts);
        readGroup(s, "CALIBRATION WINDOW", "CW%d", calibWindowTexts);
        readGroup(s, "MESSAGEBOX", "M%d", messageTexts);
    }
    QSettings idx(QStringLiteral(":/Language/l_Idx"), QSettings::IniFormat);
    idx.setIniCodec("UTF-8");
    readGroup(idx, "Language", "L%d", languageNames, edition::kLanguageNameCount);
}

QString LanguageData::getTrayText(int i) const
{
    return entry(trayTexts, i);
}
QString LanguageData::getConfigText(int i) const
{
    return entry(configTexts, i);
}
QString LanguageData::getCalibText(int i) const
{
    return entry(calibWindowTexts, i);
}
QString LanguageData::getMessageText(int i) const
{
    return entry(messageTexts, i);
}
QString LanguageData::getLanguageName(int i) const
{
    return entry(languageNames, i);
}
int LanguageData::getLanguageIndex() const
{
    return currentLanguage;
}
bool LanguageData::isRightToLeft() const
{
    // 0 is the Arabic row and 7 the Persian row of the language table; reordering those rows would
    // break this test.
    return currentLanguage == 0 || currentLanguage == 7;
}
