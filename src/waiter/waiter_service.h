#pragma once

#include "data/live.h"
#include "sync/ticker.h"
#include "waiter/owed_kitchen_sends.h"
#include "waiter/waiter_server.h"
#include "waiter/waiter_settings.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zarvo {

class AppDatabase;
class PrintService;
class SellService;

// The IPv4 addresses of the computer's network interfaces as dotted texts, in the system's order, without
// loopback and link-local addresses: where phones on the local network reach the till.
QStringList localIPv4Addresses();
// The same rule over given addresses.
QStringList localIPv4Addresses(const QList<QHostAddress> &addresses);

// Sends what the kitchen has not yet had of an order through the print service, in the language the code
// names. A printer failure fails with the failures joined by "; " ("Grill: ..."); a send the store refused to
// record (nothing printed), dishes no kitchen printer takes and any other failure fail with the till's English
// sentence; a till
// without an active kitchen printer counts as sent (the print service then records the lines as sent).
QCoro::Task<> sendOrderToKitchen(PrintService &print, QString orderUuid, QString languageCode);

// Runs the waiter HTTP service while the till is loaded, the service is switched on and the till works as a
// restaurant, and reports where it listens. Its inputs are watched: the waiter settings (their loaded flag,
// enabled and port; the auto-kitchen switch alone changes nothing here, it is read at every order), whether a
// master-data load has completed, and the till's mode. A change of any of them rebuilds the service: the old
// server is closed first (its sign-ins, failure records and remembered answers go with it), then a new one
// starts when the conditions hold.
class WaiterService : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Folder that holds "waiter/index.html" (the program's asset folder).
        QString assetDir;
        // Where the service listens; all IPv4 interfaces by default.
        QHostAddress address = QHostAddress::AnyIPv4;
        // The language of kitchen tickets: "en" or "ar", read at each send.
        std::function<QString()> languageCode;
        // Left empty, the server's defaults: the stored pause flag, the steady clock, the system's random source.
        std::function<bool()> frozen;
        WaiterServer::MonotonicClock clock;
        WaiterServer::RandomBytes random;
        // The till's date and time as the service reads it; left empty, the system's.
        std::function<QDateTime()> wallClock;
        // Replaces the kitchen send through the print service (tests).
        WaiterServer::KitchenSender kitchen;
        // How long an order's answer waits for its kitchen send; none: WaiterServer::kitchenAnswerWithin.
        std::optional<std::chrono::milliseconds> kitchenWait;
        // The timer of the looks at the printers of bills the kitchen did not get all of (the till's runs every
        // `OwedKitchenSends::kLookEvery`); none: no look but those `owedKitchenSends().pass()` makes.
        std::function<std::unique_ptr<Ticker>()> owedTicker;
    };

    WaiterService(AppDatabase &database, SellService &sell, PrintService &print, WaiterSettingsNotifier &settings,
                  Options options, QObject *parent = nullptr);
    ~WaiterService() override;

    // Inputs. Until told otherwise, no load has completed and the mode is unknown (which counts as restaurant).
    void setLoadCompleted(bool completed);
    // None while the mode is not known yet.
    void setRetailMode(std::optional<bool> retail);
    // Follows a watched mode flag (PosMode::watchRetail); a value in error counts as unknown.
    void followRetailMode(LivePtr<bool> retail);

    const WaiterStatus &status() const { return *m_status->current(); }
    // The status as a watched value; it signals only when the status changes.
    LivePtr<WaiterStatus> watchStatus() const { return m_status; }
    // The running server, none while off. Each rebuild makes a new one.
    std::shared_ptr<WaiterServer> server() const { return m_server; }
    // The bills whose phone orders' dishes a printer did not take, sent by themselves once it answers again.
    OwedKitchenSends &owedKitchenSends() { return *m_owed; }

Q_SIGNALS:
    void statusChanged(const zarvo::WaiterStatus &status);
    // One accepted phone order (not a repeated answer).
    void orderReceived(const zarvo::WaiterOrderEvent &event);

private:
    struct Inputs {
        bool loadCompleted = false;
        bool loaded = false;
        bool enabled = false;
        int port = 0;
        bool retail = false;
        bool operator==(const Inputs &) const = default;
    };

    Inputs inputs() const;
    void reconsider();
    void rebuild(const Inputs &inputs);
    void setStatus(WaiterStatus status);
    QByteArray page();
    // A bill's kitchen send as phone orders make it: the tests' stand-in, else the print service's.
    WaiterServer::KitchenSender kitchenSend() const;

    AppDatabase &m_database;
    SellService &m_sell;
    PrintService &m_print;
    WaiterSettingsNotifier &m_settings;
    Options m_options;
    bool m_loadCompleted = false;
    std::optional<bool> m_retail;
    LivePtr<bool> m_retailLive;
    QMetaObject::Connection m_retailConnection;
    std::optional<Inputs> m_applied;
    std::shared_ptr<WaiterServer> m_server;
    LivePtr<WaiterStatus> m_status;
    std::optional<QByteArray> m_page;
    std::unique_ptr<OwedKitchenSends> m_owed;
};

} // namespace zarvo
