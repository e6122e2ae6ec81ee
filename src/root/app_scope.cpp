#include "root/app_scope.h"

#include "base/files.h"
#include "base/platform.h"
#include "data/app_database.h"
#include "data/master_tables.h"
#include "look/app_theme.h"
#include "look/click_sound.h"
#include "look/qt_sound_player.h"
#include "look/shortcuts.h"
#include "printing/printer_repository.h"
#include "printing/template_repository.h"
#include "root/locale_notifier.h"
#include "root/online_probe.h"
#include "root/stale_sync_watch.h"
#include "root/sync_scheduler.h"
#include "sell/auto_lock.h"
#include "sell/cashier.h"
#include "sell/catalog.h"
#include "sell/policies.h"
#include "sell/pos_mode.h"
#include "sell/pos_settings.h"
#include "sell/sell_service.h"
#include "sync/device_control.h"
#include "sync/live_state.h"
#include "sync/master_edit_service.h"
#include "sync/pending_uploads.h"
#include "sync/secure_credential_store.h"
#include "sync/stale_sync_tracker.h"
#include "sync/sync_worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace zarvo {

namespace {

// The setup file's text, read as UTF-8; none when the user cancels.
QCoro::Task<std::optional<QString>> pickSetupText(PickFile pick)
{
    auto picking =
        pick(QStringLiteral("Zarvo POS setup"), QStringList{QStringLiteral("zarvopos"), QStringLiteral("json")});
    std::optional<PickedFile> file = co_await std::move(picking);
    if (!file)
        co_return std::nullopt;
    co_return QString::fromUtf8(file->bytes);
}

QCoro::Task<bool> settled(bool value)
{
    co_return value;
}

} // namespace

AppScope::AppScope(std::shared_ptr<Platform> platform, std::unique_ptr<AppDatabase> database, QObject *parent)
    : AppScope(std::move(platform), std::move(database), Overrides{}, parent)
{
}

AppScope::AppScope(std::shared_ptr<Platform> platform, std::unique_ptr<AppDatabase> database, Overrides overrides,
                   QObject *parent)
    : AppScope(std::move(platform), *database, std::move(overrides), parent)
{
    m_ownedDatabase = std::move(database);
}

AppScope::AppScope(std::shared_ptr<Platform> platform, AppDatabase &database, Overrides overrides, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_database(&database), m_overrides(std::move(overrides))
{
    setObjectName(QStringLiteral("app.scope"));
    const ApiFactory base =
        m_overrides.apiFactory ? m_overrides.apiFactory : ApiFactory(&AuthService::defaultApiFactory);
    // What every request of the till shows about its server reaches the online state at once: an upload that
    // finds the server gone, or back, is not kept waiting for the next probe. A request may end after the scope.
    m_apiFactory = [base, self = QPointer<AppScope>(this)](const QString &address, std::optional<QString> token) {
        return base(address, std::move(token)).observed([self](const QString &baseUrl, bool reached) {
            if (self && self->m_online)
                self->m_online->observe(baseUrl, reached);
        });
    };
    m_pickFile = m_overrides.pickFile ? m_overrides.pickFile : filePicker(*m_platform);
    m_saveFile = m_overrides.saveFile ? m_overrides.saveFile : fileSaver(*m_platform);
    if (m_overrides.setupFilePicker) {
        m_setupFilePicker = m_overrides.setupFilePicker;
    } else {
        m_setupFilePicker = [pick = m_pickFile] { return pickSetupText(pick); };
    }
}

AppScope::~AppScope()
{
    // The timed services stop first, so no tick reaches a service that is already gone.
    if (m_channelWorker)
        m_channelWorker->stop();
    if (m_staleSync)
        m_staleSync->stop();
    if (m_staleSyncTracker)
        m_staleSyncTracker->dispose();
    if (m_syncScheduler)
        m_syncScheduler->stop();
    if (m_online)
        m_online->stop();
}

std::unique_ptr<AppDatabase> AppScope::createDatabase(const Platform &platform)
{
    AppDatabase::setTemporaryDirectoryOnce(platform.tempDir());
    const QString folder = platform.documentsDir();
    makePrivateFolder(folder);
    return std::make_unique<AppDatabase>(QDir(folder).filePath(AppDatabase::fileName()));
}

AppScope *AppScope::of(const QObject *object)
{
    for (const QObject *at = object; at; at = at->parent()) {
        if (auto *scope = qobject_cast<AppScope *>(const_cast<QObject *>(at)))
            return scope;
        if (auto *scope = at->findChild<AppScope *>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    }
    return nullptr;
}

QString AppScope::assetDir() const
{
    if (!m_overrides.assetDir.isEmpty())
        return m_overrides.assetDir;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets"));
}

Clock AppScope::clock() const
{
    return m_overrides.clock ? m_overrides.clock : systemClock();
}

std::unique_ptr<Ticker> AppScope::makeTicker(ScopeTimer role) const
{
    if (m_overrides.tickers)
        return m_overrides.tickers(role);
    return std::make_unique<TimerTicker>();
}

// ---- Shared providers ----------------------------------------------------------------------------------------

CredentialStore &AppScope::credentialStore()
{
    if (!m_credentialStore) {
        m_credentialStore =
            m_overrides.credentialStore ? m_overrides.credentialStore() : std::make_unique<SecureCredentialStore>();
    }
    return *m_credentialStore;
}

AuthService &AppScope::authService()
{
    if (!m_authService) {
        const QString deviceName = m_overrides.hostName ? m_overrides.hostName() : AuthService::hostName();
        MasterDataLoader::Clock loaderClock = &MasterDataLoader::systemClock;
        if (m_overrides.clock)
            loaderClock = [clock = m_overrides.clock] { return clock().toUtc(); };
        m_authService = std::make_unique<AuthService>(*m_database, credentialStore(), m_apiFactory, deviceName,
                                                      std::move(loaderClock));
    }
    return *m_authService;
}

LivePtr<std::optional<ServerProfile>> AppScope::profile()
{
    if (!m_profile)
        m_profile = m_database->watchProfile();
    return m_profile;
}

LocaleNotifier &AppScope::locale()
{
    if (!m_locale)
        m_locale = std::make_unique<LocaleNotifier>(*m_database);
    return *m_locale;
}

ThemeChoiceNotifier &AppScope::theme()
{
    if (!m_theme)
        m_theme = std::make_unique<ThemeChoiceNotifier>(*m_database);
    return *m_theme;
}

ShortcutsNotifier &AppScope::shortcuts()
{
    if (!m_shortcuts)
        m_shortcuts = std::make_unique<ShortcutsNotifier>(*m_database);
    return *m_shortcuts;
}

OnlineProbe &AppScope::online()
{
    if (!m_online) {
        m_online = std::make_unique<OnlineProbe>(profile(), m_apiFactory, makeTicker(ScopeTimer::onlineProbe));
        // Watching the value is what starts the probes: the first one goes out now.
        m_online->start();
    }
    return *m_online;
}

LivePtr<bool> AppScope::isManager()
{
    if (!m_isManager) {
        AppDatabase &database = *m_database;
        m_isManager = std::make_shared<Live<bool>>([&database] {
            const std::vector<MasterRecord> users = database.select<MasterRecord>(
                Query().eq(QStringLiteral("model"), QStringLiteral("res.users")).limit(1));
            if (users.empty())
                return false;
            const std::optional<Json> user = parseJson(users.front().data);
            if (!user || !user->is_object())
                throw std::invalid_argument("The signed-in user's record is not a JSON object");
            const auto role = user->find("role");
            return role != user->end() && role->is_string() && role->get<std::string>() == "manager";
        });
        m_isManager->refreshOnChangeOf(*profile());
    }
    return m_isManager;
}

ClickSound &AppScope::clickSound()
{
    if (!m_clickSound) {
        SoundPlayerFactory players = m_overrides.soundPlayers ? m_overrides.soundPlayers : QtSoundPlayer::factory();
        m_clickSound = std::make_unique<ClickSound>(*m_database, std::move(players), assetDir());
    }
    return *m_clickSound;
}

PrinterRepository &AppScope::printers()
{
    if (!m_printers)
        m_printers = std::make_unique<PrinterRepository>(*m_database);
    return *m_printers;
}

LivePtr<std::optional<QByteArray>> AppScope::companyLogo()
{
    if (!m_companyLogo) {
        AppDatabase &database = *m_database;
        m_companyLogo = database.watchComputed<std::optional<QByteArray>>(
            {KeyValue::table().name()}, [&database]() -> std::optional<QByteArray> {
                const QString text = database.getValue(QStringLiteral("company.logo")).value_or(QString());
                if (text.isEmpty())
                    return std::nullopt;
                const QByteArray::FromBase64Result decoded =
                    QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded || decoded.decoded.isEmpty())
                    return std::nullopt;
                return decoded.decoded;
            });
    }
    return m_companyLogo;
}

TemplateRepository &AppScope::templates()
{
    if (!m_templates) {
        // The built-in templates are read by their path under the folder that holds "assets/".
        m_templates =
            std::make_unique<TemplateRepository>(*m_database, assetFileLoader(QFileInfo(assetDir()).absolutePath()));
    }
    return *m_templates;
}

PrintService &AppScope::printService()
{
    if (!m_printService) {
        m_printService =
            std::make_unique<PrintService>(*m_database, templates(), assetDir(), m_overrides.printerTransports, clock(),
                                           m_overrides.uuids ? m_overrides.uuids : PrintService::UuidGenerator{});
    }
    return *m_printService;
}

// ---- The till's services -------------------------------------------------------------------------------------

SellService &AppScope::sellService()
{
    if (!m_sellService) {
        m_sellService = std::make_unique<SellService>(
            *m_database, clock(),
            m_overrides.uuids ? m_overrides.uuids : SellService::UuidGenerator(&SellService::randomUuid));
    }
    return *m_sellService;
}

CatalogVersion &AppScope::catalogVersion()
{
    if (!m_catalogVersion)
        m_catalogVersion = std::make_unique<CatalogVersion>();
    return *m_catalogVersion;
}

LivePtr<Catalog> AppScope::catalog()
{
    if (!m_catalog)
        m_catalog = watchCatalog(*m_database, *profile(), catalogVersion());
    return m_catalog;
}

LivePtr<bool> AppScope::retailMode()
{
    if (!m_retailMode)
        m_retailMode = PosMode::watchRetail(*m_database);
    return m_retailMode;
}

MasterEditService &AppScope::masterEdit()
{
    if (!m_masterEdit)
        m_masterEdit = std::make_unique<MasterEditService>(*m_database, authService().clientSource());
    return *m_masterEdit;
}

std::optional<std::int64_t> AppScope::configId()
{
    const std::optional<ServerProfile> profile = m_database->getProfile();
    return profile ? profile->configId : std::nullopt;
}

LivePtr<std::optional<LocalSession>> AppScope::openSession()
{
    if (!m_openSession) {
        SellService &sell = sellService();
        AppDatabase &database = *m_database;
        // The profile's configuration decides which session: both tables are followed.
        m_openSession = database.watchComputed<std::optional<LocalSession>>(
            {LocalSession::table().name(), ServerProfile::table().name()},
            [&database, &sell]() -> std::optional<LocalSession> {
                const std::optional<ServerProfile> profile = database.getProfile();
                if (!profile || !profile->configId)
                    return std::nullopt;
                return sell.openSession(*profile->configId);
            });
    }
    return m_openSession;
}

CashierNotifier &AppScope::cashier()
{
    if (!m_cashier)
        m_cashier = std::make_unique<CashierNotifier>(*m_database);
    return *m_cashier;
}

LivePtr<std::optional<std::int64_t>> AppScope::lastEmployee()
{
    if (!m_lastEmployee)
        m_lastEmployee = watchLastEmployee(*m_database);
    return m_lastEmployee;
}

LivePtr<std::vector<Employee>> AppScope::employees()
{
    if (!m_employees)
        m_employees = watchEmployees(*m_database);
    return m_employees;
}

LivePtr<std::vector<Employee>> AppScope::tillEmployees()
{
    if (!m_tillEmployees)
        m_tillEmployees = watchTillEmployees(employees());
    return m_tillEmployees;
}

LivePtr<bool> AppScope::devicePinSet()
{
    if (!m_devicePinSet)
        m_devicePinSet = watchDevicePinSet(*m_database);
    return m_devicePinSet;
}

AutoLockNotifier &AppScope::autoLock()
{
    if (!m_autoLock)
        m_autoLock = std::make_unique<AutoLockNotifier>(*m_database);
    return *m_autoLock;
}

PoliciesNotifier &AppScope::policies()
{
    if (!m_policies)
        m_policies = std::make_unique<PoliciesNotifier>(*m_database);
    return *m_policies;
}

LivePtr<PosSettings> AppScope::posSettings()
{
    if (!m_posSettings)
        m_posSettings = PosSettings::watch(*m_database);
    return m_posSettings;
}

LivePtr<DeviceControl> AppScope::deviceControl()
{
    if (!m_deviceControl)
        m_deviceControl = DeviceControl::watch(*m_database);
    return m_deviceControl;
}

SyncWorker &AppScope::syncWorker()
{
    if (!m_syncWorker)
        m_syncWorker = std::make_unique<SyncWorker>(*m_database, authService().clientSource());
    return *m_syncWorker;
}

LivePtr<int> AppScope::pendingCount()
{
    if (!m_pendingCount)
        m_pendingCount = syncWorker().watchPending();
    return m_pendingCount;
}

PendingUploads &AppScope::pendingUploads()
{
    if (!m_pendingUploads)
        m_pendingUploads = std::make_unique<PendingUploads>(*m_database);
    return *m_pendingUploads;
}

UiSnapshotNotifier &AppScope::uiSnapshot()
{
    if (!m_uiSnapshot)
        m_uiSnapshot = std::make_unique<UiSnapshotNotifier>(clock());
    return *m_uiSnapshot;
}

BlocksNotifier &AppScope::blocks()
{
    if (!m_blocks)
        m_blocks = std::make_unique<BlocksNotifier>();
    return *m_blocks;
}

SyncScheduler &AppScope::syncScheduler()
{
    if (!m_syncScheduler)
        m_syncScheduler = std::make_unique<SyncScheduler>(syncWorker(), makeTicker(ScopeTimer::syncScheduler));
    return *m_syncScheduler;
}

StaleSyncTracker &AppScope::staleSyncTracker()
{
    if (!m_staleSyncTracker) {
        StaleSyncTracker::Clock trackerClock = &StaleSyncTracker::systemClock;
        if (m_overrides.clock)
            trackerClock = [clock = m_overrides.clock] { return clock().toUtc(); };
        m_staleSyncTracker = std::make_unique<StaleSyncTracker>(*m_database, std::move(trackerClock),
                                                                makeTicker(ScopeTimer::staleSyncTracker));
    }
    return *m_staleSyncTracker;
}

StaleSyncWatch &AppScope::staleSync()
{
    if (!m_staleSync) {
        m_staleSync = std::make_unique<StaleSyncWatch>(*m_database, profile(), posSettings(), staleSyncTracker(),
                                                       clock(), makeTicker(ScopeTimer::staleSyncEvaluation));
    }
    return *m_staleSync;
}

ChannelWorker &AppScope::channelWorker()
{
    if (!m_channelWorker) {
        m_channelWorker = std::make_unique<ChannelWorker>(
            *m_database, authService().clientSource(), [this] { return deviceInfo(); }, [this] { cashier().lock(); },
            [this] { catalogVersion().bump(); }, [this](QString kind) { return remoteReprint(std::move(kind)); },
            [this](std::int64_t employeeId) { return settled(unlockAs(employeeId)); }, sellService(), syncWorker(),
            makeTicker(ScopeTimer::controlChannel));
    }
    return *m_channelWorker;
}

LivePtr<std::vector<Notice>> AppScope::notices()
{
    if (!m_notices)
        m_notices = Notices::watch(*m_database);
    return m_notices;
}

WaiterSettingsNotifier &AppScope::waiterSettings()
{
    if (!m_waiterSettings)
        m_waiterSettings = std::make_unique<WaiterSettingsNotifier>(*m_database);
    return *m_waiterSettings;
}

WaiterService &AppScope::waiterService()
{
    if (!m_waiterService) {
        WaiterService::Options options;
        options.assetDir = assetDir();
        if (m_overrides.waiterAddress)
            options.address = *m_overrides.waiterAddress;
        // Kitchen tickets of phone orders speak the interface's language.
        options.languageCode = [this] {
            return locale().state() == u"ar" ? QStringLiteral("ar") : QStringLiteral("en");
        };
        options.owedTicker = [this] { return makeTicker(ScopeTimer::owedKitchen); };
        m_waiterService = std::make_unique<WaiterService>(*m_database, sellService(), printService(), waiterSettings(),
                                                          std::move(options));
        const auto followLoad = [this] {
            const std::optional<std::optional<ServerProfile>> &current = m_profile->current();
            m_waiterService->setLoadCompleted(current && *current && (*current)->lastLoadAt.has_value());
        };
        connect(profile().get(), &LiveBase::changed, m_waiterService.get(), followLoad);
        followLoad();
        m_waiterService->followRetailMode(retailMode());
    }
    return *m_waiterService;
}

void AppScope::startBackgroundServices()
{
    if (m_backgroundStarted)
        return;
    m_backgroundStarted = true;
    // Not awaited: the loop runs until the scope goes.
    channelWorker().start();
    syncScheduler().start();
    waiterService();
}

bool AppScope::unlockAs(std::int64_t employeeId)
{
    return cashier().unlockAsEmployee(employeeId);
}

} // namespace zarvo
