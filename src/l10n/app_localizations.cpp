/*
 * Keeps track of which language is in force for an object and words the number of records in
 * English and Arabic. `installOn` stores a resolved code as a dynamic property; `of` looks for
 * that property up the parent chain, then on the application, and maps it to one of two shared
 * objects. So `installOn` has to run on the application or an ancestor before `of` is asked.
 * `lookupAppLocalizations` stands apart and makes a new object that the caller owns.
 */
#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>

#include <stdexcept>

namespace zarvo {

namespace {

// The dynamic property that marks an object (and its descendants) with the language in force there.
constexpr const char *kLanguageProperty = "zarvoLanguage";

const AppLocalizations &instanceFor(const QString &languageCode)
{
    // Made on first use and kept until the program ends, so a reference from `of` stays valid
    // after the language changes, though it still speaks the old one.
    static const AppLocalizationsEn english;
    static const AppLocalizationsAr arabic;
    return languageCode == QLatin1String("en") ? static_cast<const AppLocalizations &>(english) : arabic;
}

} // namespace

const AppLocalizations &AppLocalizations::of(const QObject *context)
{
    // A null context skips the walk and goes straight to the application's language.
    for (const QObject *object = context; object; object = object->parent()) {
        const QVariant language = object->property(kLanguageProperty);
        if (language.isValid())
            return instanceFor(language.toString());
    }
    if (const QCoreApplication *application = QCoreApplication::instance()) {
        const QVariant language = application->property(kLanguageProperty);
        if (language.isValid())
            return instanceFor(language.toString());
    }
    throw std::logic_error("No localisation is installed for this view");
}

void AppLocalizations::installOn(QObject &scope, const QString &languageCode)
{
    scope.setProperty(kLanguageProperty, resolveLanguage(languageCode));
}

bool AppLocalizations::isSupported(const QLocale &locale)
{
    return locale.language() == QLocale::Arabic || locale.language() == QLocale::English;
}

QString AppLocalizations::resolveLanguage(const QString &languageCode)
{
    if (languageCode == QLatin1String("en") || languageCode == QLatin1String("ar"))
        return languageCode;
    return QStringLiteral("ar");
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::Arabic:
        return std::make_unique<AppLocalizationsAr>();
    case QLocale::English:
        return std::make_unique<AppLocalizationsEn>();
    default:
        throw std::invalid_argument("Unsupported locale for the application's texts: \"" + locale.name().toStdString() +
                                    '"');
    }
}

QString AppLocalizationsEn::records(int count) const
{
    if (count == 0)
        return QStringLiteral("no records");
    if (count == 1)
        return QStringLiteral("1 record");
    return QString::number(count) + QStringLiteral(" records");
}

QString AppLocalizationsAr::records(int count) const
{
    // The explicit cases 0, 1 and 2 come first; then Arabic's plural classes by the last two digits.
    if (count == 0)
        return QStringLiteral("لا توجد سجلات");
    if (count == 1)
        return QStringLiteral("سجل واحد");
    if (count == 2)
        return QStringLiteral("سجلان");
    // Only the last two digits count: 103 gives 3 and takes the form of 3 to 10, and 111 gives 11
    // and takes the next one. 100, 101 and 102 give 0, 1 and 2 and fall through to the last form.
    const int lastTwo = count % 100;
    if (lastTwo >= 3 && lastTwo <= 10)
        return QString::number(count) + QStringLiteral(" سجلات");
    if (lastTwo >= 11 && lastTwo <= 99)
        return QString::number(count) + QStringLiteral(" سجلًا");
    return QString::number(count) + QStringLiteral(" سجل");
}

} // namespace zarvo
