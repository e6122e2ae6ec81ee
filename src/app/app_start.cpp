#include "app/app_start.h"

#include "app/app_scope.h"
#include "core/app_theme.h"
#include "core/files.h"
#include "core/platform.h"
#include "data/app_database.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "sell/catalog.h"
#include "sync/auth_service.h"
#include "sync/secure_credential_store.h"
#include "ui/gates/pos_app.h"
#include "ui/widgets/common_controls.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>

namespace zarvo {

namespace {

// The services the root view needs that the composition root does not hold yet.
class StartServices : public QObject {
public:
    StartServices(AppScope &scope, QObject *parent)
        : QObject(parent), auth(scope.database(), credentials), profile(scope.database().watchProfile()),
          theme(scope.database())
    {
        try {
            if (const std::optional<QString> stored = scope.database().getValue(QStringLiteral("ui.locale")))
                language.set(AppLocalizations::resolveLanguage(*stored));
        } catch (const std::exception &failure) {
            qWarning().noquote() << "Start: cannot read the language:" << failure.what();
        }
    }

    SecureCredentialStore credentials;
    AuthService auth;
    LivePtr<std::optional<ServerProfile>> profile;
    ThemeChoiceNotifier theme;
    Live<QString> language{std::in_place, QStringLiteral("en")};
    CatalogVersion catalog;
};

} // namespace

bool AppStart::start(QMainWindow &window, std::shared_ptr<Platform> platform)
{
    // Every view finds a language from the first frame on: English until the stored choice is read.
    AppLanguage::apply(QStringLiteral("en"));
    precacheIcons();
    const QString folder = platform->documentsDir();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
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
    auto *scope = new AppScope(std::move(platform), std::move(database), &window);
    window.setCentralWidget(createRootPage(*scope, &window));
    return true;
}

QWidget *AppStart::createRootPage(AppScope &scope, QWidget *parent)
{
    auto *services = new StartServices(scope, &scope);
    PosAppServices s;
    s.database = &scope.database();
    s.auth = &services->auth;
    s.profile = services->profile.get();
    s.theme = &services->theme;
    s.language = &services->language;
    s.languageCode = [services] { return services->language.value(); };
    AppDatabase *database = &scope.database();
    s.toggleLanguage = [services, database] {
        const QString next =
            services->language.value() == QStringLiteral("ar") ? QStringLiteral("en") : QStringLiteral("ar");
        services->language.set(next);
        try {
            database->setValue(QStringLiteral("ui.locale"), next);
        } catch (const std::exception &failure) {
            qWarning().noquote() << "Start: cannot store the language:" << failure.what();
        }
    };
    s.bumpCatalog = [services] { services->catalog.bump(); };
    Platform *platform = &scope.platform();
    s.pickSetupFile = [platform]() -> QCoro::Task<std::optional<QString>> {
        QCoro::Task<std::optional<PickedFile>> picking = pickFile(*platform, QStringLiteral("Zarvo POS setup"),
                                                                  {QStringLiteral("zarvopos"), QStringLiteral("json")});
        const std::optional<PickedFile> file = co_await std::move(picking);
        if (!file)
            co_return std::nullopt;
        co_return QString::fromUtf8(file->bytes);
    };
    return new PosApp(std::move(s), parent);
}

} // namespace zarvo
