/*
 * Tests the sign-in form and the loading screen on a bare navigator, against a fake back office.
 * The fixture wires the form to its own services and drives it by typing and clicking; the tests
 * follow field checks, password sign-in, enrolment from a setup file, failed loads and a change of
 * server while orders wait. Results are read from the requests the office recorded, the stored
 * profile and a catalog counter that a completed load bumps. Sign-in and loading are asynchronous,
 * so a test waits for the form to stop being busy, or for a dialog, before it checks them.
 */
#include "start_fixture.h"

#include "data/master_tables.h"
#include "data/sales_tables.h"
#include "l10n/app_language.h"
#include "sell/sell_service.h"
#include "ui/loader/chef_scene.h"
#include "ui/loader/loader_screen.h"
#include "ui/login/login_screen.h"
#include "ui/widgets/app_style.h"

#include "base/sha1.h"
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::keepArtefact;
using test::runTask;
using test::TillFixture;
using test::waitUntil;

// The login screen as the first route of a navigator, without the splash.
struct LoginFixture : TillFixture {
    // Owned by the window once it is the central widget, so this pointer is valid as long as the
    // window is.
    Navigator *navigator = nullptr;

    LoginFixture()
    {
        // The tests using this fixture have no set-up method of their own, so the constructor
        // fixes the language and theme that their English sentences rely on.
        AppLanguage::apply(QStringLiteral("en"));
        applyAppTheme(AppThemeChoice::sunshine);
        window = std::make_unique<QMainWindow>();
        // The navigator is given a function that builds its first route. The lambdas in it keep a
        // pointer to this fixture, so the fixture must outlive the window's use of them.
        navigator = new Navigator([this](QWidget *parent) -> QWidget * {
            // The setup file chooser is replaced by a coroutine that returns the fixture's text,
            // so no file dialog opens. A test sets the text before it clicks, and an empty
            // optional stands for a cancelled choice.
            LoginServices login{auth, store.db(),
                                [this]() -> QCoro::Task<std::optional<QString>> { co_return setupFileText; }, [] {},
                                [this](std::int64_t configId) -> QWidget * {
                                    LoaderScreen::Options options;
                                    // Without a pause at the end, the loader can leave as soon as
                                    // the load is done and the tests do not wait for it.
                                    options.readyPause = std::chrono::milliseconds(0);
                                    options.clock = &clock;
                                    // The callback bumps the catalog counter. The tests read 1
                                    // there as one completed load and 0 as none.
                                    return new LoaderScreen(
                                        auth, [this] { catalog.bump(); }, configId, options);
                                }};
            return new LoginScreen(std::move(login), parent);
        });
        window->setCentralWidget(navigator);
        window->resize(1366, 800);
        // The window has to be shown: a label counts as visible only when its parents are, and the
        // field checks depend on that.
        window->show();
    }

    LoginScreen *login() const { return find<LoginScreen>(QStringLiteral("login")); }
    QString error() const { return login()->errorText(); }
    // Returns right after the click, while the sign-in may still be running, so callers that
    // expect an answer wait for the busy flag or a dialog.
    void signIn(const QString &url, const QString &user, const QString &password)
    {
        type(QStringLiteral("login.url"), url);
        type(QStringLiteral("login.username"), user);
        type(QStringLiteral("login.password"), password);
        click(QStringLiteral("login.submit"));
    }
    // Entries in extra replace those with the same key and leave the rest. Passing a token of
    // "spent" keeps the type and the server address and changes only the token.
    QString setupFile(const Json &extra = Json::object()) const
    {
        Json file = {
            {"type", "zarvo-pos-setup"}, {"server", office.address().toStdString()}, {"token", "setup-token-1"}};
        file.update(extra);
        return QString::fromStdString(file.dump());
    }
};

TEST(LoginScreen, FieldChecksStopASubmitBeforeAnythingIsSent)
{
    // An empty expected text means that the field shows no message.
    struct Case {
        QString url, user, password, urlCheck, userCheck, passwordCheck;
    };
    // Spaces alone count as missing for the address and the user name, but a password of one space
    // counts as given. In the last case a scheme without a host is not missing but invalid, so the
    // address gets a different sentence and the other two fields get none.
    const Case cases[] = {
        {QString(), QString(), QString(), QStringLiteral("Required"), QStringLiteral("Required"),
         QStringLiteral("Required")},
        {QStringLiteral("   "), QStringLiteral("  "), QStringLiteral(" "), QStringLiteral("Required"),
         QStringLiteral("Required"), QString()},
        {QStringLiteral("https://"), QStringLiteral("admin"), QStringLiteral("x"), QStringLiteral("Enter a valid URL"),
         QString(), QString()},
    };
    for (const Case &c : cases) {
        // A new till for each case, so that no message is left over from the one before.
        LoginFixture till;
        till.signIn(c.url, c.user, c.password);
        // Reads a hidden label as an empty text, which is how the table writes "no message".
        const auto check = [&](const char *key) {
            auto *label = till.find<QLabel>(QString::fromLatin1(key));
            return label->isVisible() ? label->text() : QString();
        };
        EXPECT_EQ(check("login.url.check"), c.urlCheck) << c.url.toStdString();
        EXPECT_EQ(check("login.username.check"), c.userCheck);
        EXPECT_EQ(check("login.password.check"), c.passwordCheck);
        // Nothing is awaited here: the checks are finished when the click returns, and the form
        // never became busy.
        EXPECT_FALSE(till.login()->isBusy());
        EXPECT_TRUE(till.office.requests().empty());
    }
}

TEST(LoginScreen, AStoredProfileFillsOnlyEmptyFields)
{
    // The plain till is used because the other fixture builds its login screen in the constructor,
    // before a test could save a profile.
    TillFixture stored;
    stored.store.db().saveProfile(ServerProfilesCompanion::insert(QStringLiteral("https://pos.example.com"),
                                                                  QStringLiteral("cashier"), 2, QStringLiteral("C"),
                                                                  QStringLiteral("Co"), QStringLiteral("17.0")));
    Navigator navigator([&](QWidget *parent) -> QWidget * {
        auto *screen = new LoginScreen(LoginServices{stored.auth, stored.store.db(), {}, {}, {}}, parent);
        // The user name is entered before the screen is shown, while the address stays empty. Only
        // the address may then take the stored value.
        screen->findChild<QLineEdit *>(QStringLiteral("login.username"))->setText(QStringLiteral("typed"));
        return screen;
    });
    navigator.show();
    EXPECT_EQ(navigator.findChild<QLineEdit *>(QStringLiteral("login.url"))->text(),
              QStringLiteral("https://pos.example.com"));
    EXPECT_EQ(navigator.findChild<QLineEdit *>(QStringLiteral("login.username"))->text(), QStringLiteral("typed"));
}

TEST(LoginScreen, EnrolmentLoadsTheConfigurationItSelectedOrElseSelectsTheFirstOffered)
{
    {
        // The answer names the second configuration: that one is selected and loaded.
        LoginFixture till;
        // Replaces the office's answer to enrolment for this till only. The handler refers to the
        // till, whose office holds it.
        till.office.on(QStringLiteral("/enroll"), [&](const test::RecordedRequest &) {
            Json answer = {{"token", "device-token-1"},
                           {"user", {{"id", 2}, {"name", "Administrator"}, {"login", "admin"}}},
                           {"company", {{"name", "Demo"}}},
                           {"server_version", "17.0"},
                           {"configs", till.office.configs()},
                           {"config_id", 2}};
            return HttpResponse::json(200, answer);
        });
        till.setupFileText = till.setupFile();
        till.click(QStringLiteral("login.setupFile"));
        // Both conditions are needed: the counter tells that the load completed, the busy flag
        // that the login screen has control again.
        ASSERT_TRUE(waitUntil([&] { return till.catalog.value() == 1 && !till.login()->isBusy(); }));
        EXPECT_EQ(till.store.db().getProfile()->configId, 2);
        // The request body proves which configuration was really asked for, independently of what
        // the profile says. at(0) throws if no load was sent.
        EXPECT_EQ(till.office.requestsTo(QStringLiteral("/load")).at(0).json()["config_id"], 2);
    }
    {
        // Neither the answer nor the file names one: the first offered is selected, so the profile names
        // the configuration that was loaded.
        LoginFixture till;
        // The same answer as above without config_id, so the choice falls to the first
        // configuration in the list.
        till.office.on(QStringLiteral("/enroll"), [&](const test::RecordedRequest &) {
            Json answer = {{"token", "device-token-1"},
                           {"user", {{"id", 2}, {"name", "Administrator"}, {"login", "admin"}}},
                           {"company", {{"name", "Demo"}}},
                           {"server_version", "17.0"},
                           {"configs", till.office.configs()}};
            return HttpResponse::json(200, answer);
        });
        till.setupFileText = till.setupFile();
        till.click(QStringLiteral("login.setupFile"));
        ASSERT_TRUE(waitUntil([&] { return till.catalog.value() == 1 && !till.login()->isBusy(); }));
        EXPECT_EQ(till.store.db().getProfile()->configId, 1);
        EXPECT_EQ(till.store.db().getProfile()->configName, QStringLiteral("Restaurant"));
        EXPECT_EQ(till.office.requestsTo(QStringLiteral("/load")).at(0).json()["config_id"], 1);
    }
}

TEST(LoginScreen, SetupFileFailuresShowTheirSentences)
{
    LoginFixture till;
    // The text is valid JSON, so it is refused for its type and not as unreadable.
    till.setupFileText = QStringLiteral("{\"type\": \"something else\"}");
    till.click(QStringLiteral("login.setupFile"));
    ASSERT_TRUE(waitUntil([&] { return !till.error().isEmpty(); }));
    EXPECT_EQ(till.error(), QStringLiteral("This is not a Zarvo POS setup file."));

    // This file has the right type and server, so it passes the check that stopped the first one
    // and fails on its token.
    till.setupFileText = till.setupFile({{"token", "spent"}});
    till.click(QStringLiteral("login.setupFile"));
    // Waits for the start of the new sentence. The earlier one may still be on the screen, so
    // waiting for any error could end too soon.
    ASSERT_TRUE(waitUntil([&] { return till.error().startsWith(QStringLiteral("This setup file is invalid")); }));
    EXPECT_FALSE(till.login()->isBusy());

    // Cancelled: nothing changes.
    till.setupFileText.reset();
    till.click(QStringLiteral("login.setupFile"));
    // No change is expected, so there is nothing to wait for. The queued events are handled once,
    // and the earlier sentence has to be still there.
    QApplication::processEvents();
    EXPECT_TRUE(till.error().startsWith(QStringLiteral("This setup file is invalid")));
}

TEST(LoginScreen, WhileBusyTheEyeStillWorks)
{
    LoginFixture till;
    // With the answers held, the form stays busy for as long as the test looks at it.
    till.office.holdAnswers();
    till.signIn(till.office.address(), QStringLiteral("admin"), QStringLiteral("secret"));
    ASSERT_TRUE(till.login()->isBusy());
    auto *password = till.find<QLineEdit>(QStringLiteral("login.password"));
    auto *eye = till.find<QToolButton>(QStringLiteral("login.showPassword"));
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(till.find(QStringLiteral("login.url"))->isEnabled());
    // The address field is disabled, but the password field is checked for being read-only: its
    // text cannot be edited, yet the eye can still switch how it is displayed.
    EXPECT_TRUE(password->isReadOnly());
    EXPECT_FALSE(till.find(QStringLiteral("login.setupFile"))->isEnabled());
    // Brings the sign-in to its end by releasing the answer, closing the choice and waiting, so
    // that none is still under way when the fixture is destroyed.
    till.office.releaseAnswers();
    ASSERT_TRUE(waitUntil([] { return TillFixture::dialog(QStringLiteral("login.choosePos")) != nullptr; }));
    TillFixture::dialog(QStringLiteral("login.choosePos"))->reject();
    ASSERT_TRUE(waitUntil([&] { return !till.login()->isBusy(); }));
}

TEST(LoaderScreen, SignedOutShowsNotSignedInAtOnceAndRetryAsksAgain)
{
    TillFixture till;
    // The loader itself is the first route here and nobody has signed in, so its first attempt has
    // to fail.
    Navigator navigator([&](QWidget *parent) -> QWidget * {
        return new LoaderScreen(
            till.auth, [&] { till.catalog.bump(); }, 1, LoaderScreen::Options{{}, &till.clock}, parent);
    });
    navigator.resize(1000, 760);
    navigator.show();
    // The same screen object is used before and after the retry, so the pointer stays valid for
    // the whole test.
    auto *loader = navigator.findChild<LoaderScreen *>(QStringLiteral("loader"));
    ASSERT_TRUE(waitUntil([&] { return loader->hasFailure(); }));
    const QString signedOut = navigator.findChild<QLabel *>(QStringLiteral("loader.error"))->text();
    // Only the presence of a message is checked, not its wording.
    EXPECT_FALSE(signedOut.isEmpty());

    // Signed in meanwhile: "Retry" loads, and the checklist ends with four checks and the celebrating chef.
    runTask(till.auth.login(till.office.address(), QStringLiteral("admin"), QStringLiteral("secret")));
    QTest::mouseClick(navigator.findChild<QPushButton *>(QStringLiteral("loader.retry")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return loader->progress().stage == LoadStage::done; }));
    EXPECT_FALSE(loader->hasFailure());
    EXPECT_EQ(loader->chef()->mood(), ChefMood::celebrating);
    EXPECT_EQ(navigator.findChild<QProgressBar *>(QStringLiteral("loader.progress"))->value(), 1000);
    // One bump for two attempts: the failed one did not count.
    EXPECT_EQ(till.catalog.value(), 1);
    EXPECT_TRUE(navigator.findChild<QLabel *>(QStringLiteral("loader.version"))->text().startsWith(u"Version "_qs));
}

TEST(LoginScreen, WrongPasswordShowsTheSentenceAndNoConfigurationShowsItsMessageWithTheSignInKept)
{
    LoginFixture till;
    till.signIn(till.office.address(), QStringLiteral("admin"), QStringLiteral("wrong"));
    ASSERT_TRUE(waitUntil([&] { return !till.login()->isBusy(); }));
    EXPECT_FALSE(till.error().isEmpty());
    EXPECT_TRUE(till.shows(QStringLiteral("login.error")));
    // A refused sign-in leaves no token behind.
    EXPECT_FALSE(till.credentials.token);

    // The office hands out its own list, so clearing it makes the next sign-in succeed with no
    // configuration to offer.
    till.office.configs().clear();
    till.signIn(till.office.address(), QStringLiteral("admin"), QStringLiteral("secret"));
    // The token is waited for as well, because it is what tells this accepted sign-in from the
    // refused one before it.
    ASSERT_TRUE(waitUntil([&] { return !till.login()->isBusy() && till.credentials.token; }));
    EXPECT_EQ(till.error(), QStringLiteral("This user has no Point of Sale available."));
    EXPECT_TRUE(till.store.db().getProfile());
    // A depth of 1 means that only the login screen is on the navigator: without a configuration
    // no loader was opened.
    EXPECT_EQ(till.navigator->depth(), 1);
}

TEST(LoginScreen, ClosingTheChoiceWithoutAPickLeavesTheScreenReadyAndBackFromTheLoaderKeepsTheFields)
{
    LoginFixture till;
    till.signIn(till.office.address(), QStringLiteral("admin"), QStringLiteral("secret"));
    ASSERT_TRUE(waitUntil([] { return TillFixture::dialog(QStringLiteral("login.choosePos")) != nullptr; }));
    // The form counts as busy while the choice is open, so a second submit is not possible behind
    // it.
    EXPECT_TRUE(till.login()->isBusy());
    EXPECT_FALSE(till.find<QPushButton>(QStringLiteral("login.submit"))->isEnabled());
    TillFixture::dialog(QStringLiteral("login.choosePos"))->reject();
    ASSERT_TRUE(waitUntil([&] { return !till.login()->isBusy(); }));
    // Closing the choice is not treated as an error.
    EXPECT_TRUE(till.error().isEmpty());

    // One configuration: straight to the loader; its failure view goes back to the form.
    till.office.configs().resize(1);
    // Only the load is made to fail. The sign-in before it still succeeds, so the failure appears
    // on the loader and not on the form.
    till.office.answerError(QStringLiteral("/load"), QStringLiteral("server_error"), QStringLiteral("boom"));
    till.signIn(till.office.address(), QStringLiteral("admin"), QStringLiteral("secret"));
    // The loader does not exist until the sign-in is through, so the pointer is tested before it
    // is asked for a failure.
    ASSERT_TRUE(waitUntil([&] {
        return till.find<LoaderScreen>(QStringLiteral("loader")) &&
               till.find<LoaderScreen>(QStringLiteral("loader"))->hasFailure();
    }));
    EXPECT_EQ(till.find<ChefScene>(QStringLiteral("loader.chef"))->mood(), ChefMood::sad);
    till.keep(QStringLiteral("loader-failed-en-light"));
    till.click(QStringLiteral("loader.back"));
    ASSERT_TRUE(waitUntil([&] { return !till.login()->isBusy(); }));
    EXPECT_EQ(till.navigator->depth(), 1);
    // The form that comes back keeps the user name but not the password, and the loader's failure
    // is not repeated on it.
    EXPECT_TRUE(till.find<QLineEdit>(QStringLiteral("login.password"))->text().isEmpty());
    EXPECT_EQ(till.find<QLineEdit>(QStringLiteral("login.username"))->text(), QStringLiteral("admin"));
    EXPECT_TRUE(till.error().isEmpty());
    EXPECT_EQ(till.catalog.value(), 0) << "a failed load bumps nothing";
}

TEST(LoginScreen, AnotherServerWhileRecordsWaitNeedsTheManagersPinAndThenDropsThem)
{
    LoginFixture till;
    // The till worked for another server, whose manager has PIN 4321, and one paid order waits for upload.
    ServerProfilesCompanion old =
        ServerProfilesCompanion::insert(QStringLiteral("https://old.example.com"), QStringLiteral("admin"), 2,
                                        QStringLiteral("Admin"), QStringLiteral("Old"), QStringLiteral("17.0"));
    till.store.db().saveProfile(old);
    // The PIN is stored as its SHA-1 hash and the role is manager. The digits typed into the
    // dialog later are checked against this employee.
    till.store.db().insert(EmployeesCompanion::insert(QStringLiteral("Maha"), 9, {},
                                                      std::optional<QString>(sha1Hex(QStringLiteral("4321"))), {},
                                                      QStringLiteral("manager")));
    const DateTime at = DateTime::nowUtc();
    // The order below names this session by its id, so the session is inserted first.
    till.store.db().insert(LocalSessionsCompanion::insert("s-1", 1, at));
    // The last value, pending, is what makes this order one that waits. It is the state that the
    // test expects to change at the end.
    till.store.db().insert(LocalOrdersCompanion::insert("o-1", "s-1", "Order 1", 1, at, {}, {}, {}, {}, {},
                                                        QStringLiteral("paid"), std::optional(at), 10.0, 0.0, 10.0, 0.0,
                                                        QStringLiteral("pending")));

    // One whole attempt at the new server: sign in, wait for the warning, type the PIN, then
    // confirm or close the dialog. It returns only when the form is idle, so the checks after each
    // call need no waiting of their own.
    const auto attempt = [&](const QString &pin, bool confirm) {
        till.type(QStringLiteral("login.url"), till.office.address());
        till.signIn(till.office.address(), QStringLiteral("admin"), QStringLiteral("secret"));
        EXPECT_TRUE(waitUntil([] { return TillFixture::dialog(QStringLiteral("login.dropRecords")) != nullptr; }));
        QDialog *dialog = TillFixture::dialog(QStringLiteral("login.dropRecords"));
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("login.dropRecords.pin")), pin);
        if (confirm)
            dialog->accept();
        else
            dialog->reject();
        EXPECT_TRUE(waitUntil([&] { return !till.login()->isBusy(); }));
    };
    attempt(QStringLiteral("1111"), true);
    EXPECT_EQ(till.error(), QStringLiteral("Wrong manager PIN."));
    EXPECT_TRUE(till.office.requestsTo(QStringLiteral("/login")).empty()) << "nothing reaches the new server";
    // The right PIN alone is not enough: with the dialog closed instead of confirmed, still no
    // sign-in is sent.
    attempt(QStringLiteral("4321"), false);
    EXPECT_TRUE(till.office.requestsTo(QStringLiteral("/login")).empty());

    // Confirmed: signed in to the new server, the waiting order marked dropped, and the load runs.
    till.office.configs().resize(1);
    // Only one configuration is left, so no choice opens and the form stays busy until the load is
    // over. That is why the counter can be read below without waiting.
    attempt(QStringLiteral("4321"), true);
    // The office counts over all three attempts, so one request means that only the confirmed one
    // got through.
    EXPECT_EQ(till.office.requestsTo(QStringLiteral("/login")).size(), 1u);
    // The profile stores the address in its normalised form, so the expected value goes through
    // the same function.
    EXPECT_EQ(till.store.db().getProfile()->baseUrl, OdooApi::normalizeBaseUrl(till.office.address()));
    // The order is still in the table with a new state: it is marked, not deleted.
    EXPECT_EQ(till.store.db().select<LocalOrder>().at(0).syncState, QStringLiteral("dropped"));
    EXPECT_EQ(till.catalog.value(), 1);
}

} // namespace
} // namespace zarvo
