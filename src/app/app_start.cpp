#include "app/app_start.h"

#include "base/files.h"
#include "base/platform.h"
#include "data/app_database.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "look/app_theme.h"
#include "root/app_scope.h"
#include "sell/catalog.h"
#include "sync/auth_service.h"
#include "ui/gates/pos_app.h"
#include "ui/home/sell_screen.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/money_guard.h"
#include "ui/widgets/wheel_guard.h"

#include <QDebug>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>

namespace zarvo {

namespace {

// A window deletes its children in the order they came to it. This one comes before the scope: as it goes it deletes
// the window's widgets (the root page with every screen in it, and the dialogs made on the window), so that no
// screen's end meets a scope that has already gone.
class ScreensBeforeScope : public QObject {
public:
    explicit ScreensBeforeScope(QWidget &window) : QObject(&window), m_window(window) {}
    ~ScreensBeforeScope() override
    {
        // The window holds nulls in place of the children it has deleted already.
        QList<QPointer<QWidget>> screens;
        for (QWidget *child : m_window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            screens.append(child);
        for (const QPointer<QWidget> &screen : screens)
            delete screen.data();
    }

private:
    // Its parent, which outlives it.
    QWidget &m_window;
};

} // namespace

bool AppStart::start(QMainWindow &window, std::shared_ptr<Platform> platform)
{
    return start(window, std::move(platform), AppScope::Overrides{});
}

bool AppStart::start(QMainWindow &window, std::shared_ptr<Platform> platform, AppScope::Overrides overrides)
{
    // Every view finds a language from the first frame on: English until the stored choice is read.
    AppLanguage::apply(QStringLiteral("en"));
    precacheIcons();
    installWheelGuard();
    const QString folder = platform->documentsDir();
    if (!makePrivateFolder(folder)) {
        qCritical().noquote() << "Store: cannot create the documents folder" << folder;
        return false;
    }
    auto database = AppScope::createDatabase(*platform);
    try {
        database->open();
    } catch (const std::exception &failure) {
        qWarning() << "Store: cannot open" << database->path() << failure.what();
        if (!QFileInfo::exists(database->path()))
            return false;
        // Every store operation reports the failure again; the root view shows it.
    }
    new ScreensBeforeScope(window);
    auto *scope = new AppScope(std::move(platform), std::move(database), std::move(overrides), &window);
    window.setCentralWidget(createRootPage(*scope, &window));
    return true;
}

QWidget *AppStart::createRootPage(AppScope &scope, QWidget *parent)
{
    PosAppServices s;
    s.database = &scope.database();
    s.auth = &scope.authService();
    s.profile = scope.profile().get();
    s.theme = &scope.theme();
    LocaleNotifier *locale = &scope.locale();
    s.language = locale;
    s.languageCode = [locale] { return AppLocalizations::resolveLanguage(locale->state()); };
    s.toggleLanguage = [locale] {
        try {
            locale->toggle();
        } catch (const std::exception &failure) {
            // The new language is in use; only storing it failed.
            qWarning().noquote() << "Language: cannot store the choice:" << failure.what();
        }
    };
    CatalogVersion *catalog = &scope.catalogVersion();
    s.bumpCatalog = [catalog] { catalog->bump(); };
    s.pickSetupFile = scope.setupFilePicker();
    AppScope *root = &scope;
    s.startServices = [root] { root->startBackgroundServices(); };
    LivePtr<DeviceControl> control = scope.deviceControl();
    s.pause = [control] {
        std::optional<QString> message;
        if (const std::optional<DeviceControl> &state = control->current(); state && state->frozen)
            message = state->message;
        return FrozenGate::Reading<QString>{control.get(), message};
    };
    s.stale = [root] {
        // Evaluated from the first time the till is set up and not paused.
        StaleSyncWatch &watch = root->staleSync();
        watch.start();
        return FrozenGate::Reading<StaleCause>{&watch, watch.state()};
    };
    // "Check again" asks the control channel for the current pause at once (a poll that does not wait), then
    // reads the stored pause again; a failed poll leaves the stored pause as it is.
    s.checkNow = [root, control]() -> QCoro::Task<> {
        QPointer<AppScope> alive(root);
        try {
            QCoro::Task<std::optional<Json>> poll = root->channelWorker().runOnce(0);
            co_await std::move(poll);
        } catch (const std::exception &failure) {
            qWarning().noquote() << "Check again: the control channel did not answer:" << failure.what();
        }
        if (alive)
            control->refresh();
    };
    s.makeTill = [root](QWidget *tillParent) -> QWidget * { return new SellScreen(*root, tillParent); };
    auto *app = new PosApp(std::move(s), parent);
    // A lock closes every dialog a flow awaits, so nothing asked of one cashier is answered under another.
    new CloseDialogsOnLock(scope.cashier(), app);
    // A product's barcode is a scanner's code in a money field, however it was typed.
    setKnownCodes(app, [scope = QPointer<AppScope>(&scope)](const QString &text) {
        if (!scope)
            return false;
        const std::optional<Catalog> &current = scope->catalog()->current();
        return current && current->byBarcode(text).has_value();
    });
    return app;
}

} // namespace zarvo
