#pragma once

#include <QLocale>
#include <QString>

#include <memory>

class QObject;

namespace zarvo {

// The localisation of the application. Every text of the program exists in English and in Arabic and is written
// as a pair where it is shown; a view picks the English one when the English localisation is active and the
// Arabic one otherwise (`text`). The only message that needs plural rules, `records`, lives here.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    // "en" or "ar": the canonical name of the locale, which picks the plural rules.
    const QString &localeName() const { return m_localeName; }
    // Whether this is the English localisation; every other one shows the Arabic texts.
    virtual bool isEnglish() const = 0;
    // The English or the Arabic text of a pair, by the rule above.
    QString text(const QString &english, const QString &arabic) const { return isEnglish() ? english : arabic; }

    // The number of records as a phrase: "no records", "1 record", "5 records"; in Arabic with its six forms.
    virtual QString records(int count) const = 0;

    // The localisation in force for `context`: the nearest of the object, its ancestors and then the application
    // that has one installed. Asking where none is installed is a programming error: throws std::logic_error.
    static const AppLocalizations &of(const QObject *context);
    // Installs the localisation of `languageCode` (resolved by `resolveLanguage`) on `scope` and everything under it.
    static void installOn(QObject &scope, const QString &languageCode);

    // A locale is supported when its language is English or Arabic; country and script are ignored.
    static bool isSupported(const QLocale &locale);
    // The supported language for a stored language code: "en" and "ar" stand; any other code falls back to
    // the first supported language, Arabic.
    static QString resolveLanguage(const QString &languageCode);

protected:
    explicit AppLocalizations(QString localeName) : m_localeName(std::move(localeName)) {}

private:
    QString m_localeName;
};

class AppLocalizationsEn : public AppLocalizations {
public:
    AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}
    bool isEnglish() const override { return true; }
    QString records(int count) const override;
};

class AppLocalizationsAr : public AppLocalizations {
public:
    AppLocalizationsAr() : AppLocalizations(QStringLiteral("ar")) {}
    bool isEnglish() const override { return false; }
    QString records(int count) const override;
};

// A new localisation for a supported locale ("ar" or "en"); any other language throws std::invalid_argument
// naming the locale.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale);

} // namespace zarvo
