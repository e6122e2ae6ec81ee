#pragma once

#include "data/live.h"
#include "data/settings_tables.h"
#include "ui/gates/frozen_gate.h"
#include "ui/gates/frozen_screen.h"

#include <QCoroTask>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace zarvo {

class AppDatabase;
class AuthService;
class FrameClock;
class Navigator;
class ThemeChoiceNotifier;

// Everything the root view works with, taken from the composition root by start-up (or from fakes in tests).
struct PosAppServices {
    AppDatabase *database = nullptr;
    AuthService *auth = nullptr;
    const Live<std::optional<ServerProfile>> *profile = nullptr;
    ThemeChoiceNotifier *theme = nullptr;
    // The interface language ("en" or "ar"), watched, and its switch.
    const LiveBase *language = nullptr;
    std::function<QString()> languageCode;
    std::function<void()> toggleLanguage;
    std::function<void()> bumpCatalog;
    std::function<QCoro::Task<std::optional<QString>>()> pickSetupFile;
    // The control channel, the sync scheduler and the waiter service, started in that order.
    std::function<void()> startServices;
    std::function<FrozenGate::Reading<QString>()> pause;
    std::function<FrozenGate::Reading<StaleCause>()> stale;
    FrozenScreen::CheckNow checkNow;
    // The till home; the ready screen when none.
    std::function<QWidget *(QWidget *parent)> makeTill;

    // For tests: the clock of the painted scenes, the splash's length and the pause after a completed load.
    FrameClock *clock = nullptr;
    std::chrono::milliseconds splash{3500};
    std::chrono::milliseconds readyPause{1400};
};

// The root view: applies the stored theme and language, and shows the gate over the navigator, whose home route
// is the splash followed by the gate that chooses between the login screen and the till.
class PosApp : public QWidget {
    Q_OBJECT
public:
    explicit PosApp(PosAppServices services, QWidget *parent = nullptr);

    FrozenGate *frozenGate() const { return m_gate; }
    // The navigator the gate shows now, else null.
    Navigator *navigator() const;
    // The title handed to the platform: "Zarvo POS" in English, "زارفو" otherwise.
    QString applicationTitle() const;

    QWidget *makeLoader(std::int64_t configId);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyLanguage();

    PosAppServices m_services;
    FrozenGate *m_gate;
};

} // namespace zarvo
