#pragma once

class ConfigFileRW;
class LanguageData;

// What the main window hands its dialogs: the settings store and the language data. The
// dialogs copy the pointers and own neither.
struct DialogData
{
    ConfigFileRW *psDataMgr = nullptr;
    LanguageData *psLangData = nullptr;
};
