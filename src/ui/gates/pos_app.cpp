/*
 * Wires the services into the tree of screens. The constructor applies theme and language, then
 * hands FrozenGate a set of callbacks; the gate calls them later to build the navigator, the
 * paused screen or the stale screen. Inside the navigator the factories nest: splash, then
 * AppGate, then login or till. They read m_services when they run, so the services must outlive
 * the screens.
 */
#include "ui/gates/pos_app.h"

#include "base/app_info.h"
#include "data/app_database.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "ui/gates/app_gate.h"
#include "ui/gates/stale_sync_screen.h"
#include "ui/gates/till_ready_screen.h"
#include "ui/loader/loader_screen.h"
#include "ui/login/login_screen.h"
#include "ui/splash/splash_gate.h"
#include "ui/splash/splash_view.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/press_guard.h"

#include <QEvent>
#include <QVBoxLayout>

namespace zarvo {

PosApp::PosApp(PosAppServices services, QWidget *parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("app.root"));
    // Presses act only on screens the person has seen, while the root view lives.
    new PressGuard(this);
    if (m_services.theme)
        new ThemeApplier(*m_services.theme, m_services.clock, this);
    if (m_services.language)
        connect(m_services.language, &LiveBase::changed, this, &PosApp::applyLanguage);
    // Runs before the gate is built, so that the first screens are already created in the stored
    // language.
    applyLanguage();

    FrozenGate::Inputs inputs;
    const Live<std::optional<ServerProfile>> *profile = m_services.profile;
    inputs.profile = profile;
    // Two levels can be empty, the live value and the profile inside it; either one, or a missing
    // profile service, counts as not set up.
    inputs.setUp = [profile] { return profile && profile->current() && isSetUp(*profile->current()); };
    inputs.startServices = m_services.startServices;
    inputs.pause = m_services.pause;
    inputs.stale = m_services.stale;
    // Runs again whenever a block ends, so the new navigator begins with the splash once more, and
    // its options take the language of that moment.
    inputs.makeChild = [this](QWidget *parent) -> QWidget * {
        return new Navigator(
            [this](QWidget *navigatorParent) -> QWidget * {
                SplashGate::Options options;
                options.duration = m_services.splash;
                options.english = AppLocalizations::of(this).isEnglish();
                options.version = AppInfo::fullVersion();
                options.clock = m_services.clock;
                auto makeGate = [this](QWidget *gateParent) -> QWidget * {
                    const auto makeLogin = [this](QWidget *loginParent) -> QWidget * {
                        // Database and auth are dereferenced here without a check, so both must be
                        // set before the login screen can be built.
                        LoginServices login{*m_services.auth, *m_services.database, m_services.pickSetupFile,
                                            m_services.toggleLanguage,
                                            [this](std::int64_t configId) { return makeLoader(configId); }};
                        return new LoginScreen(std::move(login), loginParent);
                    };
                    const auto makeTill = [this](QWidget *tillParent) -> QWidget * {
                        if (m_services.makeTill)
                            return m_services.makeTill(tillParent);
                        // The name is read once, when the screen is made. A profile without a name
                        // gives an empty string, and the ready screen then leaves that line out.
                        const auto &current = m_services.profile->current();
                        return new TillReadyScreen(
                            current && *current ? (*current)->configName.value_or(QString()) : QString(), tillParent);
                    };
                    return new AppGate(*m_services.profile, makeLogin, makeTill, gateParent);
                };
                return new SplashGate(makeGate, options, navigatorParent);
            },
            parent);
    };
    inputs.makeFrozen = [this](const QString &message, QWidget *parent) -> QWidget * {
        return new FrozenScreen(message, m_services.checkNow, parent);
    };
    inputs.makeStale = [this](StaleCause cause, QWidget *parent) -> QWidget * {
        return new StaleSyncScreen(
            cause, *m_services.database, [this](std::int64_t configId) { return makeLoader(configId); }, parent);
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_gate = new FrozenGate(std::move(inputs), this);
    layout->addWidget(m_gate);
}

// Shared by the login and stale screens. The loader gets no parent here, so whoever asked for it
// has to place it.
QWidget *PosApp::makeLoader(std::int64_t configId)
{
    LoaderScreen::Options options;
    options.readyPause = m_services.readyPause;
    options.clock = m_services.clock;
    return new LoaderScreen(*m_services.auth, m_services.bumpCatalog, configId, options);
}

Navigator *PosApp::navigator() const
{
    // While a blocking screen is up there is no navigator at all, so callers must expect null and
    // must not keep the pointer across a block.
    if (m_gate->showing() != FrozenGate::Showing::child)
        return nullptr;
    return qobject_cast<Navigator *>(m_gate->page());
}

QString PosApp::applicationTitle() const
{
    return AppLocalizations::of(this).text(QStringLiteral("Zarvo POS"), QStringLiteral("زارفو"));
}

void PosApp::applyLanguage()
{
    // A code equal to the current one is not applied again. The title is set below in either case,
    // since without a switch no language event would bring it.
    if (m_services.languageCode) {
        const QString code = m_services.languageCode();
        if (code != AppLanguage::current())
            AppLanguage::apply(code);
    }
    setWindowTitle(applicationTitle());
}

void PosApp::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(applicationTitle());
}

} // namespace zarvo
