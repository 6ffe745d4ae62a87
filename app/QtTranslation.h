#pragma once

// Qt's own texts (the standard buttons of a message box, for one) in the program's language,
// from the translations that Qt's installation holds.
namespace qttranslation {

// Installs them for language index nLanguageIndex (0..22) in place of those an earlier call
// installed; false where Qt has none for the language, whose Qt texts then stay English.
bool install(int nLanguageIndex);

} // namespace qttranslation
