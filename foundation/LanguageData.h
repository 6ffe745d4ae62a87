#pragma once

#include <QString>

// The user-interface texts of one language, read once at start-up from the built-in
// language resources. The tables are process-wide; this object only reads them.
class LanguageData
{
public:
    LanguageData() = default;

    // Language id 1..23 picks language index id-1; anything else follows the system locale.
    void loadLanguageData(int languageId);

    QString getTrayText(int i) const;     // T1..T11 at 0..10
    QString getConfigText(int i) const;   // C1..C38 at 0..37
    QString getCalibText(int i) const;    // CW1..CW5 at 0..4
    QString getMessageText(int i) const;  // M1..M21 at 0..20
    QString getLanguageName(int i) const; // own names at 0..22
    int getLanguageIndex() const;
    bool isRightToLeft() const;
};
