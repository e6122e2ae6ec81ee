#pragma once

#include <QString>

namespace zarvo {

// Puts a language in force for the whole application: the application's own localisation, Qt's texts of its
// standard buttons and dialogs (Arabic from the system's Qt translations) and the reading direction (Arabic lays
// every screen out right to left). Every object hears a QEvent::LanguageChange, so views can show their new texts
// without a restart.
class AppLanguage {
public:
    // Applies "en" or "ar"; any other code is resolved as AppLocalizations::resolveLanguage does.
    // Gives the language applied.
    static QString apply(const QString &languageCode);
    // The language last applied, "" before the first.
    static QString current();
    // Whether Qt's own Arabic texts were found and are in force.
    static bool qtTextsLoaded();
};

} // namespace zarvo
