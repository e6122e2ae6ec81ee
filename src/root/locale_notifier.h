#pragma once

#include "data/state_notifier.h"

#include <QString>

namespace zarvo {

class AppDatabase;

// The language of the interface ("en" or "ar"), kept under "ui.locale". Starts in English and takes the stored
// language as soon as it is read; a failed read keeps English. The stored text is taken as it is: the screens
// resolve a language they do not know (AppLocalizations::resolveLanguage).
class LocaleNotifier : public StateNotifier<QString> {
public:
    static QString settingKey() { return QStringLiteral("ui.locale"); }

    explicit LocaleNotifier(AppDatabase &database);

    // Arabic from anything but Arabic, English from Arabic: every watcher sees the new language at once, then it
    // is stored. A failed write reaches the caller with the new language already in use.
    void toggle();
    // Puts `languageCode` in use at once, then stores it.
    void set(const QString &languageCode);

private:
    AppDatabase &m_database;
};

} // namespace zarvo
