#include "app/app_start.h"
#include "base/app_info.h"
#include "data/app_database.h"
#include "data/sales_tables.h"
#include "l10n/app_localizations.h"
#include "net/http_client.h"
#include "root/app_scope.h"
#include "support/fake_back_office.h"
#include "support/fake_credential_store.h"
#include "support/manual_ticker.h"
#include "support/run_task.h"
#include "support/store_history.h"
#include "support/temp_platform.h"
#include "ui/splash/splash_gate.h"
#include "ui/splash/splash_view.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <tuple>

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

TEST(AppInfo, VersionAndBuildNumber)
{
    EXPECT_EQ(AppInfo::version(), QStringLiteral("0.10.0"));
    EXPECT_EQ(AppInfo::buildNumber(), 32);
    EXPECT_EQ(AppInfo::fullVersion(), QStringLiteral("0.10.0+32"));
}

TEST(AppStart, ShowsTheRootViewInEnglishAndRefusesADocumentsFolderThatIsAFile)
{
    QMainWindow window;
    ASSERT_TRUE(AppStart::start(window, std::make_shared<test::TempPlatform>()));
    window.show();
    auto *root = window.findChild<QWidget *>(QStringLiteral("app.root"));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isVisible());
    EXPECT_TRUE(AppLocalizations::of(root).isEnglish()) << "English until the stored language is read";
    EXPECT_EQ(root->windowTitle(), QStringLiteral("Zarvo POS"));

    // The documents folder's path is taken by a plain file: no store can be made.
    auto blocked = std::make_shared<test::TempPlatform>();
    QDir().mkpath(QFileInfo(blocked->documentsDir()).absolutePath());
    QFile file(blocked->documentsDir());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QMainWindow other;
    EXPECT_FALSE(AppStart::start(other, blocked));
}

// A wheel turn over a value control changes it only when the control has the focus; otherwise it goes on to the
// form around it (which scrolls). The program installs this once, for every window and dialog.
TEST(AppStart, AWheelTurnChangesOnlyTheFocusedControl)
{
    QMainWindow window;
    ASSERT_TRUE(AppStart::start(window, std::make_shared<test::TempPlatform>()));

    QWidget form;
    form.resize(300, 240);
    auto *column = new QVBoxLayout(&form);
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("Image (supports Arabic)"), QStringLiteral("Text (fast, Latin only)")});
    auto *spin = new QSpinBox;
    spin->setRange(0, 100);
    spin->setValue(50);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(50);
    auto *field = new QLineEdit;
    for (QWidget *control : std::initializer_list<QWidget *>{field, combo, spin, slider})
        column->addWidget(control);
    column->addStretch(1);
    // The form hears the turns that no control took (a scroll area around it would scroll).
    int formHeard = 0;
    struct Spy : QObject {
        int *count;
        explicit Spy(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Wheel)
                ++*count;
            return false;
        }
    } spy(&formHeard);
    form.installEventFilter(&spy);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    field->setFocus();

    // A turn of the mouse wheel over the middle of the control, delivered as one from the window system is (a
    // spontaneous event, which the application hands on to the parents when the control leaves it).
    const auto turn = [](QWidget *target) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(target, &event);
    };
    const auto values = [&] { return std::tuple(combo->currentIndex(), spin->value(), slider->value()); };
    const auto before = values();
    turn(combo);
    turn(spin);
    turn(slider);
    EXPECT_EQ(values(), before) << "no control without the focus changed";
    EXPECT_EQ(formHeard, 3) << "each turn went on to the form";

    for (QWidget *control : std::initializer_list<QWidget *>{combo, spin, slider}) {
        control->setFocus();
        turn(control);
    }
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_NE(spin->value(), 50);
    EXPECT_NE(slider->value(), 50);
}

TEST(AppStart, CreatesTheStoreInTheDocumentsFolderAndKeepsItForTheWindow)
{
    auto platform = std::make_shared<test::TempPlatform>();
    const QString file = QDir(platform->documentsDir()).filePath(QStringLiteral("vantrel.sqlite"));
    ASSERT_FALSE(QDir(platform->documentsDir()).exists());
    QMainWindow window;
    AppStart::start(window, platform);

    EXPECT_TRUE(QFile::exists(file));
    auto *scope = window.findChild<AppScope *>(QStringLiteral("app.scope"));
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->database().path(), file);
    const auto tables = scope->database().rawSelect(
        QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    EXPECT_EQ(tables.at(0).read<std::int64_t>(QStringLiteral("n")), 23);
    EXPECT_EQ(scope->database()
                  .rawSelect(QStringLiteral("PRAGMA user_version"))
                  .at(0)
                  .read<std::int64_t>(QStringLiteral("user_version")),
              6);
}

// The window's screens, and a dialog made on the window, go before the scope they take, so that nothing a screen does
// as it ends reaches a scope that has gone: whether the window was closed first or destroyed while shown.
TEST(AppStart, TheScreensGoBeforeTheScope)
{
    for (const bool closedFirst : {true, false}) {
        SCOPED_TRACE(closedFirst ? "closed first" : "destroyed while shown");
        auto window = std::make_unique<QMainWindow>();
        ASSERT_TRUE(AppStart::start(*window, std::make_shared<test::TempPlatform>()));
        window->show();
        const QPointer<AppScope> scope = window->findChild<AppScope *>(QStringLiteral("app.scope"));
        ASSERT_FALSE(scope.isNull());
        auto *dialog = new QWidget(window.get(), Qt::Dialog);
        dialog->show();
        int screensGoneBeforeTheScope = 0;
        for (QWidget *screen : {window->centralWidget(), dialog})
            QObject::connect(screen, &QObject::destroyed, [&] { screensGoneBeforeTheScope += scope ? 1 : 0; });
        if (closedFirst)
            window->close();
        window.reset();
        EXPECT_EQ(screensGoneBeforeTheScope, 2);
        EXPECT_TRUE(scope.isNull());
    }
}

TEST(AppStart, UpgradesAStoreLeftByAnOlderVersion)
{
    auto platform = std::make_shared<test::TempPlatform>();
    QDir().mkpath(platform->documentsDir());
    const QString file = QDir(platform->documentsDir()).filePath(QStringLiteral("vantrel.sqlite"));
    test::StoreHistory::write(file, 1);
    QMainWindow window;
    AppStart::start(window, platform);
    AppDatabase &db = window.findChild<AppScope *>(QStringLiteral("app.scope"))->database();
    EXPECT_EQ(
        db.rawSelect(QStringLiteral("PRAGMA user_version")).at(0).read<std::int64_t>(QStringLiteral("user_version")),
        6);
    EXPECT_EQ(db.select<KeyValue>().size(), 2u);
    EXPECT_TRUE(db.select<LocalOrder>().empty());
}

} // namespace
} // namespace zarvo

namespace zarvo {
namespace {

// The program as the host starts it, over the real composition root, with only the machine's secure storage and
// timers replaced: an empty home signs in to the fake back office and reaches the ready till; a restart goes
// straight to the till with the background services running.
TEST(AppStart, FirstRunThroughTheRealRootAndARestartStraightToTheTill)
{
    auto platform = std::make_shared<test::TempPlatform>();
    test::FakeBackOffice office;
    auto credentials = std::make_shared<test::FakeCredentialStore>();
    AppScope::Overrides overrides;
    // The store outlives each run of the program, as the machine's keyring does.
    overrides.credentialStore = [credentials] {
        struct Shared : CredentialStore {
            std::shared_ptr<test::FakeCredentialStore> store;
            QCoro::Task<std::optional<QString>> readToken() override { return store->readToken(); }
            QCoro::Task<> writeToken(QString token) override { return store->writeToken(std::move(token)); }
            QCoro::Task<> deleteToken() override { return store->deleteToken(); }
        };
        auto shared = std::make_unique<Shared>();
        shared->store = credentials;
        return std::unique_ptr<CredentialStore>(std::move(shared));
    };
    overrides.tickers = [](ScopeTimer) { return std::make_unique<test::ManualTicker>(); };

    const auto tapSplash = [](QMainWindow &window) {
        // As a tap on the splash does.
        SplashGate *splash = nullptr;
        for (SplashGate *gate : window.findChildren<SplashGate *>()) {
            if (!gate->isFinished())
                splash = gate;
        }
        ASSERT_NE(splash, nullptr);
        splash->finish();
    };
    const auto visible = [](QMainWindow &window, const QString &key) {
        for (QWidget *widget : window.findChildren<QWidget *>(key)) {
            if (widget->isVisible())
                return true;
        }
        return false;
    };

    {
        QMainWindow window;
        window.resize(1366, 800);
        ASSERT_TRUE(AppStart::start(window, platform, overrides));
        window.show();
        tapSplash(window);
        // The page shows once the splash has faded out.
        ASSERT_TRUE(test::waitUntil([&] { return visible(window, QStringLiteral("login")); }));
        AppScope *scope = window.findChild<AppScope *>(QStringLiteral("app.scope"));
        EXPECT_FALSE(scope->syncScheduler().isRunning());
        office.configs().resize(1);
        const auto type = [&](const char *key, const QString &text) {
            QTest::keyClicks(window.findChild<QLineEdit *>(QString::fromLatin1(key)), text);
        };
        type("login.url", office.address());
        type("login.username", QStringLiteral("admin"));
        type("login.password", QStringLiteral("secret"));
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("login.submit")), Qt::LeftButton);
        // The loader, then (after the ready pause) the first route with the till.
        ASSERT_TRUE(test::waitUntil([&] { return visible(window, QStringLiteral("sell")); }));
        EXPECT_FALSE(visible(window, QStringLiteral("loader")));
        EXPECT_TRUE(scope->syncScheduler().isRunning());
        EXPECT_EQ(scope->catalogVersion().value(), 1);
        EXPECT_EQ(credentials->token, QStringLiteral("device-token-1"));
        // Nothing is left waiting for the back office when the window goes.
        EXPECT_TRUE(test::waitUntil([] { return httpRequestsInFlight() == 0; }));
    }
    {
        QMainWindow window;
        window.resize(1366, 800);
        ASSERT_TRUE(AppStart::start(window, platform, overrides));
        window.show();
        AppScope *scope = window.findChild<AppScope *>(QStringLiteral("app.scope"));
        EXPECT_TRUE(scope->syncScheduler().isRunning()) << "started with the root view, before the splash ends";
        tapSplash(window);
        ASSERT_TRUE(test::waitUntil([&] { return visible(window, QStringLiteral("sell")); }));
        EXPECT_FALSE(visible(window, QStringLiteral("login")));

        // The back office pauses the till: the paused screen covers it; resumed, the splash plays again.
        scope->database().setValue(DeviceControl::frozenKey(), QStringLiteral("1"));
        EXPECT_TRUE(visible(window, QStringLiteral("frozen")));
        EXPECT_FALSE(visible(window, QStringLiteral("sell")));
        scope->database().setValue(DeviceControl::frozenKey(), QStringLiteral("0"));
        EXPECT_FALSE(visible(window, QStringLiteral("frozen")));
        tapSplash(window);
        EXPECT_TRUE(test::waitUntil([&] { return visible(window, QStringLiteral("sell")); }));

        // Paused again while the back office has already resumed the till: "Check again" asks the control
        // channel at once, and its answer lifts the pause.
        scope->database().setValue(DeviceControl::frozenKey(), QStringLiteral("1"));
        ASSERT_TRUE(visible(window, QStringLiteral("frozen")));
        office.channelState()["control"] = Json{{"version", 1}, {"frozen", false}, {"message", ""}};
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("frozen.check")), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return !visible(window, QStringLiteral("frozen")); }));
        EXPECT_FALSE(DeviceControl::load(scope->database()).frozen);
        EXPECT_TRUE(test::waitUntil([] { return httpRequestsInFlight() == 0; }));
    }
}

} // namespace
} // namespace zarvo
