#pragma once

#include "base/clock.h"
#include "base/files.h"
#include "base/json.h"
#include "base/sound_player.h"
#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/live.h"
#include "data/sales_tables.h"
#include "data/settings_tables.h"
#include "look/app_theme.h"
#include "look/click_sound.h"
#include "look/shortcuts.h"
#include "printing/print_service.h"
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
#include "sell/pos_settings.h"
#include "sell/sell_service.h"
#include "sync/auth_service.h"
#include "sync/channel_worker.h"
#include "sync/credential_store.h"
#include "sync/device_control.h"
#include "sync/live_state.h"
#include "sync/master_edit_service.h"
#include "sync/notices.h"
#include "sync/pending_uploads.h"
#include "sync/stale_sync_tracker.h"
#include "sync/sync_worker.h"
#include "sync/ticker.h"
#include "waiter/waiter_service.h"
#include "waiter/waiter_settings.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zarvo {

class Platform;

// The timers the scope makes; tests hand in their own tickers by these roles.
enum class ScopeTimer {
    // The pause between two reachability probes (60 s or 15 s, restarted after each probe).
    onlineProbe,
    // The upload scheduler's 20 s.
    syncScheduler,
    // The stale-sync evaluation's 30 s.
    staleSyncEvaluation,
    // The stale-sync tracker's 60 s count of running time.
    staleSyncTracker,
    // The control channel's waits between polls.
    controlChannel,
    // The till home's timers: the idle auto-lock, the notices' rotation, the sync chip's hover and long-press waits
    // and the order snack bars' life.
    tillHome,
    // The waiter service's 5 s between looks at the printers of bills whose phone orders the kitchen did not get all
    // of.
    owedKitchen,
};

// Lets the user pick a setup file; gives its text, or none when the user cancels.
using SetupFilePicker = std::function<QCoro::Task<std::optional<QString>>()>;
using TickerFactory = std::function<std::unique_ptr<Ticker>(ScopeTimer)>;
// The waiter service's state as the device report reads it; none while the service has not been started.
using WaiterStatusSource = std::function<std::optional<WaiterStatus>()>;

// The composition root: the one object that makes and owns every shared service and watched value of the
// program, so screens, headless services, benchmarks and tests all build the same graph. It holds no widgets.
//
// - Reaching a service: call its accessor (`scope.sellService()`). Each service is made at its first use and
//   lives as long as the scope, which the program keeps for the whole run; its accessor always gives the same
//   object. Watched values are `Live<T>` (shared pointers, kept by the scope) or notifiers (`StateNotifier`):
//   both emit `changed()`.
// - Replacing one: pass `Overrides` at construction. They replace the ingredients the scope would otherwise take
//   from the machine (credential store, client factory, dialogs, sound, printers, timers, clock, UUIDs, machine
//   facts); the services over the store are then the real ones, built from those.
// - Timers: the online probe runs from its first use; the upload scheduler and the stale-sync evaluation run
//   once started (by the gates, through `startBackgroundServices` and `staleSync().start()`). All of them stop
//   when the scope goes.
class AppScope : public QObject {
    Q_OBJECT

public:
    struct Overrides {
        std::function<std::unique_ptr<CredentialStore>()> credentialStore;
        ApiFactory apiFactory;
        SetupFilePicker setupFilePicker;
        PickFile pickFile;
        SaveFile saveFile;
        SoundPlayerFactory soundPlayers;
        // The folder that holds the templates, fonts, sounds and icons; empty: "data/assets" beside the program.
        QString assetDir;
        // Local time now, for the sales engine, printing, the device report and the stale-sync guard.
        Clock clock;
        std::function<QString()> uuids;
        PrintService::TransportFactory printerTransports;
        TickerFactory tickers;
        // Machine facts of the device report.
        std::function<QString()> hostName;
        std::function<QStringList()> ipv4Addresses;
        std::function<QString()> appVersion;
        std::function<QString()> osDescription;
        // Where the waiter service listens; all IPv4 interfaces when not given.
        std::optional<QHostAddress> waiterAddress;
    };

    AppScope(std::shared_ptr<Platform> platform, std::unique_ptr<AppDatabase> database, QObject *parent = nullptr);
    AppScope(std::shared_ptr<Platform> platform, std::unique_ptr<AppDatabase> database, Overrides overrides,
             QObject *parent = nullptr);
    // Over a store that its owner keeps for longer than the scope (tests and benchmarks that fill it first).
    AppScope(std::shared_ptr<Platform> platform, AppDatabase &database, Overrides overrides = {},
             QObject *parent = nullptr);
    ~AppScope() override;

    // The store handle over the file in the documents folder (created with the folder when missing).
    static std::unique_ptr<AppDatabase> createDatabase(const Platform &platform);
    // The scope of the window that holds `object`: the first ancestor (or the object itself) with a scope among
    // its direct children. None outside such a window.
    static AppScope *of(const QObject *object);

    // ---- Shared providers ------------------------------------------------------------------------------

    Platform &platform() const { return *m_platform; }
    AppDatabase &database() const { return *m_database; }
    QString assetDir() const;
    Clock clock() const;
    CredentialStore &credentialStore();
    const ApiFactory &apiFactory() const { return m_apiFactory; }
    AuthService &authService();
    // The stored server profile or none, again after every write to it.
    LivePtr<std::optional<ServerProfile>> profile();
    const SetupFilePicker &setupFilePicker() const { return m_setupFilePicker; }
    const PickFile &pickFile() const { return m_pickFile; }
    const SaveFile &saveFile() const { return m_saveFile; }
    LocaleNotifier &locale();
    ThemeChoiceNotifier &theme();
    ShortcutsNotifier &shortcuts();
    // Whether the server answers; the first use starts the probes.
    OnlineProbe &online();
    // Whether the signed-in back-office user is a manager; computed again for every new profile value.
    LivePtr<bool> isManager();
    ClickSound &clickSound();
    PrinterRepository &printers();
    // The logo bytes stored with the last load, or none (also for a damaged setting).
    LivePtr<std::optional<QByteArray>> companyLogo();
    TemplateRepository &templates();
    PrintService &printService();

    // ---- The till's services -----------------------------------------------------------------------------

    SellService &sellService();
    CatalogVersion &catalogVersion();
    LivePtr<Catalog> catalog();
    LivePtr<bool> retailMode();
    MasterEditService &masterEdit();
    // The chosen configuration's open session, or none (also without a profile or a configuration).
    LivePtr<std::optional<LocalSession>> openSession();
    CashierNotifier &cashier();
    LivePtr<std::optional<std::int64_t>> lastEmployee();
    LivePtr<std::vector<Employee>> employees();
    LivePtr<std::vector<Employee>> tillEmployees();
    LivePtr<bool> devicePinSet();
    AutoLockNotifier &autoLock();
    PoliciesNotifier &policies();
    LivePtr<PosSettings> posSettings();
    LivePtr<DeviceControl> deviceControl();
    SyncWorker &syncWorker();
    // The number of records waiting for upload, re-counted after every write to them.
    LivePtr<int> pendingCount();
    PendingUploads &pendingUploads();
    UiSnapshotNotifier &uiSnapshot();
    BlocksNotifier &blocks();
    SyncScheduler &syncScheduler();
    StaleSyncTracker &staleSyncTracker();
    // The stale-sync cause; evaluating starts with its `start()` (the gate starts it while the till is not paused).
    StaleSyncWatch &staleSync();
    // The control channel's worker, wired to the callbacks below; `remoteOrderImported` announces the orders it
    // imports. Its loop starts with `startBackgroundServices`.
    ChannelWorker &channelWorker();
    // The back office's notices, as the channel stores them.
    LivePtr<std::vector<Notice>> notices();
    WaiterSettingsNotifier &waiterSettings();
    // The waiter service's host. Making it starts it: it listens while the service is switched on, a load has
    // completed and the till works as a restaurant, and follows those inputs from then on.
    WaiterService &waiterService();

    // Starts what runs in the background once the till is signed in with a configuration and a completed load, in
    // this order: the control channel, the upload scheduler, the waiter service. A second call does nothing.
    void startBackgroundServices();

    // ---- The control channel's callbacks -----------------------------------------------------------------

    // The device status map the control channel sends with every poll, built anew from the store.
    QCoro::Task<Json> deviceInfo();
    // The back office's reprint: "x" the X report of the open session, "z" the Z report of the last closed
    // session, anything else the receipt of the newest paid order. Gives whether any printer printed.
    QCoro::Task<bool> remoteReprint(QString kind);
    // Signs in the employee without a PIN; gives whether one matched.
    bool unlockAs(std::int64_t employeeId);
    // The cart object of the device report for the order, or none when there is no such order.
    Json cartSnapshot(const std::optional<QString> &orderUuid);
    // The table's number, or none when the table is not in the store.
    std::optional<std::int64_t> tableNumberOf(std::int64_t tableId);

    // Replaces where the device report reads the waiter service's state (by default the running service's
    // status, or "Off" before it is started).
    void setWaiterStatusSource(WaiterStatusSource source) { m_waiterStatus = std::move(source); }

    // The first instant the program's start was asked for; the same in every later report.
    DateTime startedAt();

    // A new timer for the role: the test's ticker when the overrides give a factory, else a timer on the event loop.
    std::unique_ptr<Ticker> makeTicker(ScopeTimer role) const;

private:
    std::optional<std::int64_t> configId();

    // Declared first, destroyed last: everything below reads the store.
    std::shared_ptr<Platform> m_platform;
    std::unique_ptr<AppDatabase> m_ownedDatabase;
    AppDatabase *m_database = nullptr;
    Overrides m_overrides;
    ApiFactory m_apiFactory;
    SetupFilePicker m_setupFilePicker;
    PickFile m_pickFile;
    SaveFile m_saveFile;
    WaiterStatusSource m_waiterStatus;
    std::optional<DateTime> m_startedAt;
    bool m_backgroundStarted = false;

    std::unique_ptr<CredentialStore> m_credentialStore;
    std::unique_ptr<AuthService> m_authService;
    LivePtr<std::optional<ServerProfile>> m_profile;
    std::unique_ptr<LocaleNotifier> m_locale;
    std::unique_ptr<ThemeChoiceNotifier> m_theme;
    std::unique_ptr<ShortcutsNotifier> m_shortcuts;
    LivePtr<bool> m_isManager;
    std::unique_ptr<ClickSound> m_clickSound;
    std::unique_ptr<PrinterRepository> m_printers;
    LivePtr<std::optional<QByteArray>> m_companyLogo;
    std::unique_ptr<TemplateRepository> m_templates;
    std::unique_ptr<PrintService> m_printService;

    std::unique_ptr<SellService> m_sellService;
    std::unique_ptr<CatalogVersion> m_catalogVersion;
    LivePtr<Catalog> m_catalog;
    LivePtr<bool> m_retailMode;
    std::unique_ptr<MasterEditService> m_masterEdit;
    LivePtr<std::optional<LocalSession>> m_openSession;
    std::unique_ptr<CashierNotifier> m_cashier;
    LivePtr<std::optional<std::int64_t>> m_lastEmployee;
    LivePtr<std::vector<Employee>> m_employees;
    LivePtr<std::vector<Employee>> m_tillEmployees;
    LivePtr<bool> m_devicePinSet;
    std::unique_ptr<AutoLockNotifier> m_autoLock;
    std::unique_ptr<PoliciesNotifier> m_policies;
    LivePtr<PosSettings> m_posSettings;
    LivePtr<DeviceControl> m_deviceControl;
    std::unique_ptr<SyncWorker> m_syncWorker;
    LivePtr<int> m_pendingCount;
    std::unique_ptr<PendingUploads> m_pendingUploads;
    std::unique_ptr<UiSnapshotNotifier> m_uiSnapshot;
    std::unique_ptr<BlocksNotifier> m_blocks;
    LivePtr<std::vector<Notice>> m_notices;
    std::unique_ptr<WaiterSettingsNotifier> m_waiterSettings;
    std::unique_ptr<WaiterService> m_waiterService;
    // Timed services last: they stop before anything they use goes.
    std::unique_ptr<ChannelWorker> m_channelWorker;
    std::unique_ptr<OnlineProbe> m_online;
    std::unique_ptr<SyncScheduler> m_syncScheduler;
    std::unique_ptr<StaleSyncTracker> m_staleSyncTracker;
    std::unique_ptr<StaleSyncWatch> m_staleSync;
};

} // namespace zarvo
