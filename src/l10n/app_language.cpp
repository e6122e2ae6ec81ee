#include "l10n/app_language.h"

#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace zarvo {

namespace {

struct LanguageState {
    QString language;
    // Owned by the application object, so it never outlives it.
    QPointer<QTranslator> qtTexts;
};

LanguageState &state()
{
    static LanguageState current;
    return current;
}

// Qt's own texts for the language, from the folder of the system's Qt translations; none for English, which is
// Qt's own language, or when the translations are not installed.
QTranslator *loadQtTexts(const QString &language)
{
    if (language == QLatin1String("en"))
        return nullptr;
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load(QLocale(language), QStringLiteral("qt"), QStringLiteral("_"), folder))
        return translator;
    qWarning().noquote() << "Qt's texts for" << language << "not found in" << folder
                         << "; standard buttons and dialogs stay in English";
    delete translator;
    return nullptr;
}

} // namespace

QString AppLanguage::apply(const QString &languageCode)
{
    LanguageState &current = state();
    const QString language = AppLocalizations::resolveLanguage(languageCode);
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return language;

    AppLocalizations::installOn(*application, language);
    bool announced = false;
    if (language != current.language) {
        if (current.qtTexts) {
            QCoreApplication::removeTranslator(current.qtTexts);
            delete current.qtTexts;
            announced = true;
        }
        if (QTranslator *texts = loadQtTexts(language)) {
            QCoreApplication::installTranslator(texts);
            current.qtTexts = texts;
            announced = true;
        }
        current.language = language;
    }
    if (qobject_cast<QGuiApplication *>(application))
        QGuiApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    // Installing or removing a translator already tells every object; without one, say it ourselves.
    if (!announced) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(application, &change);
    }
    return language;
}

QString AppLanguage::current()
{
    return state().language;
}

bool AppLanguage::qtTextsLoaded()
{
    return !state().qtTexts.isNull();
}

} // namespace zarvo
