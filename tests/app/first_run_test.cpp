/*
 * Drives the whole till through simulated typing and clicks, from an empty store over sign-in, the
 * choice of a configuration and the loader to the ready till, and then through a restart. Other
 * tests set the pause and stale values by hand and check which blocking screen covers the till and
 * how it returns through the splash. Sign-in and loading run asynchronously, so the tests wait for
 * a screen, a dialog or a counter before they go on. Along the way they keep pictures of the
 * screens in both languages and themes.
 */
#include "start_fixture.h"

#include "data/master_tables.h"
#include "l10n/app_language.h"
#include "ui/gates/frozen_screen.h"
#include "ui/gates/stale_sync_screen.h"
#include "ui/loader/loader_screen.h"
#include "ui/login/login_screen.h"
#include "ui/widgets/app_style.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::keepArtefact;
using test::runTask;
using test::TillFixture;
using test::waitUntil;

// Language and theme belong to the whole process and not to one till, so they are set before and
// after each test. Otherwise a test that ends in Arabic would break the English sentences that a
// later one compares.
class FirstRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppLanguage::apply(QStringLiteral("en"));
        applyAppTheme(AppThemeChoice::sunshine);
    }
    // Runs even when a test stops at a fatal assertion, so a test left halfway through the looks
    // does not pass its language or theme on.
    void TearDown() override
    {
        AppLanguage::apply(QStringLiteral("en"));
        applyAppTheme(AppThemeChoice::sunshine);
    }

    // Looks at one screen in English and Arabic, light and dark.
    static void keepInEveryLook(TillFixture &till, const QString &name)
    {
        // Each call keeps four pictures: the name 1-login gives 1-login-en-light, 1-login-en-dark,
        // 1-login-ar-light and 1-login-ar-dark.
        for (const auto &[language, code] : {std::pair{"en", QStringLiteral("en")}, {"ar", QStringLiteral("ar")}}) {
            for (const auto &[look, theme] :
                 {std::pair{"light", AppThemeChoice::sunshine}, {"dark", AppThemeChoice::midnight}}) {
                AppLanguage::apply(code);
                applyAppTheme(theme);
                till.keep(name + QLatin1Char('-') + QLatin1String(language) + QLatin1Char('-') + QLatin1String(look));
            }
        }
        // The callers carry on with the same till and compare English sentences, so the last look,
        // Arabic and dark, must not remain.
        AppLanguage::apply(QStringLiteral("en"));
        applyAppTheme(AppThemeChoice::sunshine);
    }
};

TEST_F(FirstRun, EmptyHomeToTheReadyTillThroughTheRealScreensAndStraightToTheTillAfterARestart)
{
    TillFixture till;
    till.start();
    EXPECT_FALSE(till.shows(QStringLiteral("login"))) << "the splash plays first";
    till.passSplash();
    ASSERT_TRUE(till.shows(QStringLiteral("login")));
    EXPECT_EQ(till.servicesStarted, 0) << "nothing runs in the background before the first load";
    keepInEveryLook(till, QStringLiteral("1-login"));

    till.type(QStringLiteral("login.url"), till.office.address());
    till.type(QStringLiteral("login.username"), QStringLiteral("admin"));
    till.type(QStringLiteral("login.password"), QStringLiteral("secret"));
    till.click(QStringLiteral("login.submit"));
    // Two configurations: the choice, restaurant first.
    ASSERT_TRUE(waitUntil([] { return TillFixture::dialog(QStringLiteral("login.choosePos")) != nullptr; }));
    QDialog *choice = TillFixture::dialog(QStringLiteral("login.choosePos"));
    const QList<QPushButton *> rows = choice->findChildren<QPushButton *>();
    // Asserted, because the next line reads the first row.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->objectName(), QStringLiteral("login.pos.1"));
    keepArtefact(choice->grab().toImage(), QStringLiteral("start-screens"), QStringLiteral("2-choose-pos-en-light"));
    // The answers are held before the click. Held any later, the load could be over before the
    // loader is seen.
    till.office.holdAnswers();
    QTest::mouseClick(choice->findChild<QPushButton *>(QStringLiteral("login.pos.2")), Qt::LeftButton);

    // The loader, held at its first request so that a person can look at it.
    ASSERT_TRUE(waitUntil([&] { return till.shows(QStringLiteral("loader")); }));
    ASSERT_TRUE(waitUntil([&] { return !till.office.requests().empty(); }));
    keepInEveryLook(till, QStringLiteral("3-loader"));
    till.office.releaseAnswers();

    ASSERT_TRUE(waitUntil([&] { return till.shows(QStringLiteral("sell.placeholder")); }));
    EXPECT_FALSE(till.shows(QStringLiteral("loader"))) << "back to the first route";
    // The catalog counter goes up once for the completed load, and the services counted as 0
    // before the sign-in have now been started once.
    EXPECT_EQ(till.catalog.value(), 1);
    EXPECT_EQ(till.servicesStarted, 1);
    const std::optional<ServerProfile> profile = till.store.db().getProfile();
    ASSERT_TRUE(profile);
    // The second row was clicked, so the profile has to name 2 and not the first configuration
    // offered.
    EXPECT_EQ(profile->configId, 2);
    EXPECT_TRUE(profile->lastLoadAt);
    EXPECT_EQ(till.store.db().select<Product>().size(), 20u);
    EXPECT_EQ(till.credentials.token, QStringLiteral("device-token-1"));
    keepInEveryLook(till, QStringLiteral("4-ready"));

    // Restarted: the splash, then the till at once, with the services started.
    till.start();
    // The same store and credentials serve the second start, so no sign-in is needed. The count is
    // read before the splash has passed: the services do not wait for it.
    EXPECT_EQ(till.servicesStarted, 2);
    till.passSplash();
    EXPECT_TRUE(till.shows(QStringLiteral("sell.placeholder")));
    EXPECT_FALSE(till.shows(QStringLiteral("login")));
}

TEST_F(FirstRun, APausedAndAStaleTillShowTheirScreensOverEverythingAndComeBackThroughTheSplash)
{
    TillFixture till;
    // Writes the profile straight to the database instead of signing in. With a configuration and
    // a load time in it, the till opens past the login screen.
    ServerProfilesCompanion profile =
        ServerProfilesCompanion::insert(till.office.address(), QStringLiteral("admin"), 2, QStringLiteral("Admin"),
                                        QStringLiteral("Demo"), QStringLiteral("17.0"));
    profile.configId = std::optional<std::int64_t>(1);
    profile.configName = std::optional<QString>(QStringLiteral("Restaurant"));
    profile.lastLoadAt = std::optional<DateTime>(DateTime::nowUtc());
    till.store.db().saveProfile(profile);
    till.start();
    till.passSplash();
    ASSERT_TRUE(till.shows(QStringLiteral("sell.placeholder")));
    // A dialog open on the till goes with it.
    auto *dialog = new QDialog(till.find(QStringLiteral("sell.placeholder")));
    // The dialog is a child of the till screen, so Qt destroys it together with that screen.
    dialog->setObjectName(QStringLiteral("some.dialog"));
    // open() returns at once, where exec() would block the test until the dialog closed.
    dialog->open();
    ASSERT_TRUE(TillFixture::dialog(QStringLiteral("some.dialog")));

    // Paused and stale at once: only the paused screen.
    till.stale.set(StaleCause::wallClock);
    // The pause has three states: no value means running, an empty text means paused with the
    // standard sentence, and any other text is shown in its place. It is set after the stale
    // cause, so the paused screen has to win over a cause that already holds.
    till.pause.set(QString());
    ASSERT_TRUE(till.shows(QStringLiteral("frozen")));
    EXPECT_FALSE(till.shows(QStringLiteral("stale_sync")));
    EXPECT_FALSE(TillFixture::dialog(QStringLiteral("some.dialog")));
    EXPECT_EQ(till.find<QLabel>(QStringLiteral("frozen.message"))->text(),
              QStringLiteral("The manager paused it from the back office. It works again when they resume it."));
    keepInEveryLook(till, QStringLiteral("5-paused"));
    // A new message reaches the screen while the till stays paused.
    till.pause.set(QStringLiteral("Stock count until 3 pm"));
    EXPECT_EQ(till.find<QLabel>(QStringLiteral("frozen.message"))->text(), QStringLiteral("Stock count until 3 pm"));
    till.click(QStringLiteral("frozen.check"));
    EXPECT_TRUE(waitUntil([&] { return till.checks == 1; }));

    // The pause ends; the stale cause still holds.
    till.pause.set(std::nullopt);
    // The stale cause was set before the pause and never cleared, so its screen appears without a
    // new signal.
    ASSERT_TRUE(till.shows(QStringLiteral("stale_sync")));
    EXPECT_EQ(till.find<QLabel>(QStringLiteral("stale_sync.body"))->text(),
              QStringLiteral("It has been too long since this till last synced with your server. Connect and tap "
                             "Sync to keep selling."));
    // Moving from one cause to another keeps the screen and changes only its sentence.
    till.stale.set(StaleCause::rewind);
    EXPECT_EQ(till.find<QLabel>(QStringLiteral("stale_sync.body"))->text(),
              QStringLiteral("The PC clock was moved back. Connect and sync to unlock the till."));
    keepInEveryLook(till, QStringLiteral("6-stale"));

    // Cleared: the navigator starts again from its home route, so the splash plays before the till.
    till.stale.set(StaleCause::ok);
    EXPECT_FALSE(till.shows(QStringLiteral("stale_sync")));
    EXPECT_FALSE(till.shows(QStringLiteral("sell.placeholder")));
    till.passSplash();
    EXPECT_TRUE(till.shows(QStringLiteral("sell.placeholder")));
    // Being covered and released is not a new start: the services still count one, where the
    // restart in the test above made it two.
    EXPECT_EQ(till.servicesStarted, 1);
}

TEST_F(FirstRun, StaleSyncNowRunsTheLoaderOverTheScreenAndACompletedLoadLetsTheTillGo)
{
    TillFixture till;
    // Signed in with a configuration and a load behind it.
    runTask(till.auth.login(till.office.address(), QStringLiteral("admin"), QStringLiteral("secret")));
    till.auth.selectConfig(PosConfigInfo{1, QStringLiteral("Restaurant"), true, false});
    // The sign-in has already saved a profile. Its row is read back, given a load time and saved
    // again, so the other values are carried over.
    ServerProfilesCompanion change = till.store.db().getProfile()->toCompanion(false);
    change.lastLoadAt = std::optional<DateTime>(DateTime::nowUtc());
    till.store.db().saveProfile(change);
    // Set before the start, so the stale screen is up at once and no splash has to be passed
    // first.
    till.stale.set(StaleCause::monotonic);
    till.start();
    ASSERT_TRUE(till.shows(QStringLiteral("stale_sync")));
    // The guard clears once a load completes, as the tracker's reset makes it do.
    QObject::connect(&till.catalog, &LiveBase::changed, [&] { till.stale.set(StaleCause::ok); });
    till.click(QStringLiteral("stale_sync.sync"));
    // Read straight after the click without waiting: the button is already off while the load
    // runs.
    EXPECT_FALSE(till.find<QPushButton>(QStringLiteral("stale_sync.sync"))->isEnabled());
    // The order is fixed: the completed load bumps the counter, the handler connected above clears
    // the cause, and only then does the screen go.
    ASSERT_TRUE(waitUntil([&] { return till.catalog.value() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !till.shows(QStringLiteral("stale_sync")); }));
    till.passSplash();
    EXPECT_TRUE(till.shows(QStringLiteral("sell.placeholder")));
    // One request in all, so returning to the till does not load a second time.
    EXPECT_EQ(till.office.requestsTo(QStringLiteral("/load")).size(), 1u);
}

TEST_F(FirstRun, ArabicTitlesTheAppAndLaysItOutRightToLeft)
{
    TillFixture till;
    till.start();
    till.passSplash();
    till.click(QStringLiteral("login.language"));
    // Lets the events queued by the switch run before titles and directions are read.
    QApplication::processEvents();
    EXPECT_EQ(till.language.value(), QStringLiteral("ar"));
    EXPECT_EQ(till.app->applicationTitle(), QStringLiteral("زارفو"));
    EXPECT_EQ(till.app->windowTitle(), QStringLiteral("زارفو"));
    EXPECT_EQ(till.find(QStringLiteral("login"))->layoutDirection(), Qt::RightToLeft);
    // The button names the language it switches to, so it reads English while the till is in
    // Arabic.
    EXPECT_EQ(till.find<QPushButton>(QStringLiteral("login.language"))->text(), QStringLiteral("English"));
    // The address field stays left to right inside the mirrored form, because a URL is written
    // that way in either language.
    EXPECT_EQ(till.find(QStringLiteral("login.url"))->layoutDirection(), Qt::LeftToRight);
    till.click(QStringLiteral("login.language"));
    EXPECT_EQ(till.app->windowTitle(), QStringLiteral("Zarvo POS"));
}

} // namespace
} // namespace zarvo
