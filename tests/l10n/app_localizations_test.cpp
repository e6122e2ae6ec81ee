/*
 * Checks the Arabic and English texts, how the language in force is found, and what switching it
 * does to the application. A locale or a stored code picks a language directly, while `of`
 * searches from an object through its parents and falls back to the application's language. That
 * last one is shared state that outlives a test, so the tests that depend on it set it first, or
 * save it and put it back.
 */
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <stdexcept>

namespace zarvo {
namespace {

TEST(AppLocalizations, RecordsFollowEachLanguagesPluralRules)
{
    const AppLocalizationsEn en;
    const AppLocalizationsAr ar;
    struct Case {
        int count;
        const char *english;
        const char *arabic;
    };
    // Arabic has forms of its own for 0, 1 and 2; beyond those the last two digits decide. 103
    // ends in 03 and takes the form of 3 to 10, 111 ends in 11 and takes that of 11 to 99. 100,
    // 102 and 1000 take the remaining form: 102 does not become a dual.
    const Case cases[] = {
        {0, "no records", "لا توجد سجلات"}, {1, "1 record", "سجل واحد"},      {2, "2 records", "سجلان"},
        {3, "3 records", "3 سجلات"},        {10, "10 records", "10 سجلات"},   {11, "11 records", "11 سجلًا"},
        {99, "99 records", "99 سجلًا"},      {100, "100 records", "100 سجل"},  {102, "102 records", "102 سجل"},
        {103, "103 records", "103 سجلات"},  {111, "111 records", "111 سجلًا"}, {1000, "1000 records", "1000 سجل"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(en.records(c.count), QString::fromUtf8(c.english)) << c.count;
        EXPECT_EQ(ar.records(c.count), QString::fromUtf8(c.arabic)) << c.count;
    }
}

TEST(AppLocalizations, LookupGivesTheLanguagesAndRefusesOthers)
{
    // The territory plays no part in the choice: ar_SA gives "ar", and en_GB below gives "en".
    const auto arabic = lookupAppLocalizations(QLocale(QLocale::Arabic, QLocale::SaudiArabia));
    EXPECT_EQ(arabic->localeName(), u"ar"_qs);
    EXPECT_FALSE(arabic->isEnglish());
    const auto english = lookupAppLocalizations(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(english->localeName(), u"en"_qs);
    EXPECT_EQ(english->text(u"Save"_qs, u"حفظ"_qs), u"Save"_qs);
    EXPECT_EQ(arabic->text(u"Save"_qs, u"حفظ"_qs), u"حفظ"_qs);

    // Caught by hand because the message matters as well as the type: it must name the refused
    // locale.
    try {
        lookupAppLocalizations(QLocale(QLocale::French, QLocale::France));
        FAIL() << "French was accepted";
    } catch (const std::invalid_argument &failure) {
        EXPECT_NE(std::string(failure.what()).find("fr_FR"), std::string::npos) << failure.what();
    }
    EXPECT_TRUE(AppLocalizations::isSupported(QLocale(QLocale::English, QLocale::UnitedStates)));
    EXPECT_FALSE(AppLocalizations::isSupported(QLocale(QLocale::German)));
}

TEST(AppLocalizations, AStoredLanguageOtherThanTheTwoFallsBackToArabic)
{
    EXPECT_EQ(AppLocalizations::resolveLanguage(u"en"_qs), u"en"_qs);
    EXPECT_EQ(AppLocalizations::resolveLanguage(u"ar"_qs), u"ar"_qs);
    // The match is exact, so another case, an added territory or a null string falls back just as
    // an unknown language does.
    for (const QString &other : {u"fr"_qs, u"EN"_qs, u"en_US"_qs, QString()})
        EXPECT_EQ(AppLocalizations::resolveLanguage(other), u"ar"_qs) << other.toStdString();
}

TEST(AppLocalizations, OfFindsTheNearestInstalledLanguage)
{
    // Set first, because `child` has no language on itself or its parent yet and the search ends
    // at the application.
    AppLanguage::apply(u"en"_qs);
    QObject root;
    QObject child(&root);
    EXPECT_TRUE(AppLocalizations::of(&child).isEnglish()) << "the application's language";

    AppLocalizations::installOn(root, u"ar"_qs);
    EXPECT_FALSE(AppLocalizations::of(&child).isEnglish()) << "the nearer scope wins";
    // Null has no parents to search, so the language installed on `root` does not reach it.
    EXPECT_TRUE(AppLocalizations::of(nullptr).isEnglish());
}

TEST(AppLocalizations, OfWithoutAnyInstalledLanguageIsAProgrammingError)
{
    QCoreApplication *application = QCoreApplication::instance();
    const QVariant saved = application->property("zarvoLanguage");
    // An invalid QVariant removes the dynamic property, leaving the search nothing to end on. The
    // saved value goes back afterwards, since later tests share the application object.
    application->setProperty("zarvoLanguage", QVariant());
    QObject orphan;
    EXPECT_THROW(AppLocalizations::of(&orphan), std::logic_error);
    application->setProperty("zarvoLanguage", saved);
}

// Counts the language changes the application hears.
class LanguageChangeCounter : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++changes;
        // False lets the event travel on to its receiver; the counter only listens.
        return false;
    }
    int changes = 0;
};

TEST(AppLanguage, ArabicBringsQtsOwnTextsAndRightToLeftAndEnglishTakesThemAway)
{
    LanguageChangeCounter counter;
    // A filter on the application object sees events bound for other objects too, so one switch
    // may count more than once. The checks therefore ask for at least one change, or for more than
    // before, not an exact number.
    QCoreApplication::instance()->installEventFilter(&counter);

    EXPECT_EQ(AppLanguage::apply(u"ar"_qs), u"ar"_qs);
    QCoreApplication::processEvents();
    EXPECT_EQ(AppLanguage::current(), u"ar"_qs);
    EXPECT_FALSE(AppLocalizations::of(nullptr).isEnglish());
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    ASSERT_TRUE(AppLanguage::qtTextsLoaded()) << "Qt's Arabic translations are not installed";
    // The standard buttons' texts come from Qt's own catalogue.
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    // `translate` returns the source text when no catalogue has an entry, so a different text
    // proves that Qt's Arabic one answered.
    EXPECT_NE(cancel, u"Cancel"_qs);
    EXPECT_FALSE(cancel.isEmpty());
    EXPECT_GE(counter.changes, 1);

    // Keeps the changes from the switch to Arabic out of the check on the switch to English.
    const int before = counter.changes;
    EXPECT_EQ(AppLanguage::apply(u"en"_qs), u"en"_qs);
    QCoreApplication::processEvents();
    EXPECT_TRUE(AppLocalizations::of(nullptr).isEnglish());
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(AppLanguage::qtTextsLoaded());
    // With the catalogue gone the source text comes back.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_qs);
    EXPECT_GT(counter.changes, before) << "views hear of the switch";

    QCoreApplication::instance()->removeEventFilter(&counter);
}

} // namespace
} // namespace zarvo
