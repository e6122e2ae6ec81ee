#pragma once

#include "data/app_database.h"
#include "l10n/app_language.h"
#include "look/app_theme.h"
#include "sell/catalog.h"
#include "support/artefacts.h"
#include "support/drawn_before_press.h"
#include "support/fake_back_office.h"
#include "support/fake_credential_store.h"
#include "support/manual_frame_clock.h"
#include "support/run_task.h"
#include "support/temp_store.h"
#include "sync/auth_service.h"
#include "ui/gates/pos_app.h"
#include "ui/widgets/navigator.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace zarvo::test {

// A till over a temporary store, signing in to a fake back office with an in-memory credential store, shown in
// a window through the real root view. Time of the painted scenes is moved by hand; the pause after a completed
// load is zero.
struct TillFixture {
    TempStore store;
    FakeCredentialStore credentials;
    FakeBackOffice office;
    AuthService auth{store.db(), credentials, &AuthService::defaultApiFactory, QStringLiteral("till-1")};
    LivePtr<std::optional<ServerProfile>> profile = store.db().watchProfile();
    ThemeChoiceNotifier theme{store.db()};
    Live<QString> language{std::in_place, QStringLiteral("en")};
    CatalogVersion catalog;
    ManualFrameClock clock;
    // The back office's pause message while paused, and the stale-sync cause.
    Live<std::optional<QString>> pause{std::in_place, std::nullopt};
    Live<StaleCause> stale{std::in_place, StaleCause::ok};
    int servicesStarted = 0;
    int checks = 0;
    std::optional<QString> setupFileText;
    std::unique_ptr<QMainWindow> window;
    PosApp *app = nullptr;

    TillFixture() { AppLanguage::apply(QStringLiteral("en")); }

    PosAppServices services()
    {
        PosAppServices s;
        s.database = &store.db();
        s.auth = &auth;
        s.profile = profile.get();
        s.theme = &theme;
        s.language = &language;
        s.languageCode = [this] { return language.value(); };
        s.toggleLanguage = [this] {
            language.set(language.value() == QStringLiteral("ar") ? QStringLiteral("en") : QStringLiteral("ar"));
        };
        s.bumpCatalog = [this] { catalog.bump(); };
        s.pickSetupFile = [this]() -> QCoro::Task<std::optional<QString>> { co_return setupFileText; };
        s.startServices = [this] { ++servicesStarted; };
        s.pause = [this] { return FrozenGate::Reading<QString>{&pause, pause.value()}; };
        s.stale = [this] { return FrozenGate::Reading<StaleCause>{&stale, stale.value()}; };
        s.checkNow = [this]() -> QCoro::Task<> {
            ++checks;
            co_return;
        };
        s.clock = &clock;
        s.readyPause = std::chrono::milliseconds(0);
        return s;
    }

    // Starts (or restarts) the program's window.
    void start()
    {
        window.reset();
        window = std::make_unique<QMainWindow>();
        app = new PosApp(services());
        window->setCentralWidget(app);
        window->resize(1366, 800);
        window->show();
    }

    // Lets the splash run to its end and fade out.
    void passSplash()
    {
        for (int i = 0; i < 260; ++i)
            clock.advance(16);
        QApplication::processEvents();
    }

    // The control with this key that is on screen, else any with it (pages that left are deleted on the next
    // turn of the event loop).
    template <class W = QWidget> W *find(const QString &key) const
    {
        const QList<W *> all = window->findChildren<W *>(key);
        for (W *widget : all) {
            if (widget->isVisible())
                return widget;
        }
        return all.isEmpty() ? nullptr : all.front();
    }

    bool shows(const QString &key) const
    {
        QWidget *widget = find(key);
        return widget && widget->isVisible();
    }

    // A top-level dialog by key (dialogs are windows of their own).
    static QDialog *dialog(const QString &key)
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == key && widget->isVisible())
                return qobject_cast<QDialog *>(widget);
        }
        return nullptr;
    }

    void type(const QString &key, const QString &text)
    {
        auto *field = find<QLineEdit>(key);
        field->clear();
        QTest::keyClicks(field, text);
    }

    void click(const QString &key)
    {
        auto *button = find<QPushButton>(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        ASSERT_TRUE(waitUntilDrawn(button)) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Keeps the window as it looks now under <artefacts>/start-screens/<name>.png.
    void keep(const QString &name)
    {
        QApplication::processEvents();
        keepArtefact(window->grab().toImage(), QStringLiteral("start-screens"), name);
    }
};

} // namespace zarvo::test
