#pragma once

#include "base/json.h"
#include "data/catalog_tables.h"
#include "net/http_server.h"
#include "sell/sell_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zarvo {

class AppDatabase;

// One phone order the till accepted, for the till screens to announce.
struct WaiterOrderEvent {
    // What the sales engine made of the order.
    RemoteImport result;
    QString waiterName;
    // The number the floor plan shows, not the table's id: of the table the bill stands at once the order is on it
    // (it may have moved since the waiter tapped Send).
    std::int64_t tableNumber = 0;
    // Why the kitchen did not get the order, as the phone reads it and the till's own sends word it; none when the
    // automatic send was off or went through.
    std::optional<QString> kitchenError;

    bool operator==(const WaiterOrderEvent &) const = default;
};

// The automatic kitchen send of a phone order failed; its text is what the waiter is shown.
class KitchenSendError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // The printers that failed, each with its reason ("Grill: ..."), joined by "; ": the waiter and the till read the
    // same sentence, as the till's own sends show it.
    explicit KitchenSendError(const QStringList &failures);
};

// The HTTP service for waiters' phones: the phone page, PIN sign-in with bearer tokens, floors, catalogue,
// pictures, table bills and orders. Sign-ins and PIN failures live in memory and are gone when it stops; each order's
// answer is kept in the store with the order's lines too, so a phone's retry never adds an order twice.
//
// Held by shared pointer: a request in progress keeps the server alive until its answer is written, even when
// the service was stopped and dropped meanwhile.
class WaiterServer : public std::enable_shared_from_this<WaiterServer> {
public:
    // Time that only moves forward, whatever is done to the machine's clock: token lives and the PIN failure
    // window are measured on it.
    using MonotonicClock = std::function<std::chrono::milliseconds()>;
    // `count` bytes from a cryptographically secure source.
    using RandomBytes = std::function<QByteArray(int count)>;
    // Completes when the kitchen has what it had not been sent of the order; throws with the text to show.
    using KitchenSender = std::function<QCoro::Task<>(QString orderUuid)>;

    // What the service is given; every member has a default except the kitchen sender (none: never sends).
    struct Collaborators {
        // The phone page's HTML.
        std::function<QByteArray()> page;
        // The chosen POS configuration of the server profile, or none.
        std::function<std::optional<std::int64_t>()> configId;
        // Asked once per accepted order: whether it goes to the kitchen at once.
        std::function<bool()> autoKitchen;
        KitchenSender kitchen;
        std::function<void(const WaiterOrderEvent &)> events;
        // Whether the back office pauses the till; default: the stored "control.frozen" flag.
        std::function<bool()> frozen;
        MonotonicClock clock;
        RandomBytes random;
        // The date and time that order records are stamped with and aged by, that the floors and table answers give
        // the phones as the till's time, and that orders' stamps are judged by; default: the system's, in UTC.
        std::function<QDateTime()> wallClock;
        // The names this machine goes by, lower case, besides its addresses; default: its host name, alone, with
        // ".local" and with its domain, and "localhost". Read at the start and again, at most once every
        // hostNamesReread on the monotonic clock, when a request names another.
        std::function<QStringList()> hostNames;
        // How long a phone's connection may stay silent, and take to send its request; none: the HTTP server's.
        std::optional<std::chrono::milliseconds> connectionTimeout;
        // The time the HTTP server judges its connections' silence by when it makes room; none: the steady clock.
        std::function<std::chrono::steady_clock::time_point()> connectionClock;
        // How long an order's answer waits for its kitchen send; none: kitchenAnswerWithin.
        std::optional<std::chrono::milliseconds> kitchenWait;
    };

    static constexpr int defaultPort = 8780;
    static constexpr qsizetype maxBodyBytes = 65536;
    // A phone opens a few connections at once (its pictures); a crowd from one address holds no more than this of
    // the server's connections, so the phones keep theirs.
    static constexpr int maxConnectionsPerAddress = 16;
    static constexpr std::chrono::hours tokenLife{12};
    static constexpr std::chrono::seconds failureWindow{60};
    static constexpr int maxFailures = 5;
    static constexpr std::size_t maxRememberedAnswers = 500;
    // Each order's answer is also kept in the store, under this prefix and its uuid, for this many days.
    // The phone page learns this figure from the floors answer ("answers_kept_days"): it never sends a held order
    // older than that, which the till may have forgotten and would add again.
    static QString orderKeyPrefix() { return QStringLiteral("waiter.order."); }
    // Every answer names the version of the phone page served here, so that a tab of another version reloads itself
    // before it sends anything; an order whose "page_version" names another is refused "page_outdated".
    static constexpr const char *pageVersionHeader = "Zarvo-Page-Version";
    static constexpr int orderRecordDays = 7;
    // An order the till has no answer for is taken only within the till session, and these hours, in which the phone
    // took it ("service" and "taken_at" of the order: the session and the till's time the page knew when the waiter
    // tapped Send); it is refused as from an earlier service otherwise, and so is one whose "service" is null (no
    // session was open) unless it says "joins_next_service": that one belongs to the first session that had not closed
    // when it was taken (the one open then, else the first to open after it), and is taken only into that one; it is
    // refused "missed_service" once a session has closed after it was taken. A stamp this far ahead of the till's clock
    // is refused too. The store keeps answers far longer than this, so a repeat of an order the till took is always
    // answered from it.
    static constexpr std::chrono::hours orderLife{12};
    static constexpr std::chrono::minutes orderStampAhead{5};
    static constexpr std::chrono::seconds hostNamesReread{5};
    // The phone gives up on a request after 15 s and keeps the order to send again: an order's answer waits at most
    // this long for its kitchen send, which leaves the rest for the Wi-Fi and the order's own steps. A kitchen step
    // may take much longer (5 s to connect, to hand over and to be acknowledged, for each printer in turn): a send
    // that has not ended by then is answered "kitchen" "failed", saying so, and goes on by itself. Its outcome then
    // replaces the order's kept answer and reaches the till screens, and what a printer did not take stays unsent,
    // for the bill's next kitchen send.
    static constexpr std::chrono::seconds kitchenAnswerWithin{8};

    static std::shared_ptr<WaiterServer> create(AppDatabase &database, SellService &sell, Collaborators collaborators);
    ~WaiterServer();
    WaiterServer(const WaiterServer &) = delete;
    WaiterServer &operator=(const WaiterServer &) = delete;

    static std::chrono::milliseconds steadyNow();
    static QByteArray secureRandomBytes(int count);

    // Binds the port (0 picks a free one) and serves. Does nothing while running. Throws HttpServerException
    // when the port cannot be bound, leaving the service stopped. Drops the stored answers of orders stored more than
    // orderRecordDays ago (one stored exactly that long ago stays).
    void start(int port, const QHostAddress &address = QHostAddress::AnyIPv4);
    // Forgets every sign-in and closes the port at once, cutting open connections. The PIN failure records and
    // the remembered order answers stay with the object.
    void stop();
    std::optional<int> port() const;

    // Handles one request as the server does; the connection is the caller's.
    static QCoro::Task<HttpResponse> handle(std::shared_ptr<WaiterServer> self, HttpRequest request);

private:
    struct Login {
        Employee employee;
        std::chrono::milliseconds expires;
    };
    // An order being imported or sent to the kitchen, and the retries waiting for its answer.
    struct PendingOrder;
    // The kitchen step of an order that is on the bill: its answer once the step has ended.
    struct KitchenRun;

    WaiterServer(AppDatabase &database, SellService &sell, Collaborators collaborators);

    QCoro::Task<HttpResponse> dispatch(HttpRequest request);
    // Whether the request's Host names this machine; an unknown name has the machine's names read again first,
    // unless they were read a moment ago.
    bool hostIsKnown(const HttpRequest &request);
    std::optional<Employee> authorized(const HttpRequest &request);
    HttpResponse staffAnswer();
    HttpResponse login(const Json &body);
    HttpResponse floors();
    HttpResponse catalog();
    HttpResponse image(const QString &idText);
    HttpResponse table(const QString &idText);
    QCoro::Task<HttpResponse> order(Json body, Employee waiter);
    QCoro::Task<HttpResponse> importOrder(QString uuid, const Json &body, const Employee &waiter);
    // The steps of an order after its lines are stored: the kitchen send when the switch is on, the order's answer
    // kept and stored with its outcome, the till screens told (of `tableId`, where the bill stands). Runs on by itself,
    // keeping the server, however long the kitchen takes; `run` hears the answer at the end.
    static QCoro::Task<> finishOrder(std::shared_ptr<WaiterServer> self, std::shared_ptr<KitchenRun> run, QString uuid,
                                     Json reply, RemoteImport result, QString waiterName, std::int64_t tableId);
    // Sets the answer's "kitchen_error" where the API places it, after "kitchen".
    static void setKitchenError(Json &reply, const QString &text);
    // The order's answer while its kitchen send is still under way.
    static QString kitchenLateText(std::chrono::milliseconds waited);
    // The stamps of an order's body, checked for their form (400 otherwise).
    struct Stamps;
    static Stamps stampsOf(const Json &body);
    // Refuses an order that joins the next service when a session closed after the order was taken: the one it
    // belonged to has closed since.
    void checkNotMissed(const Stamps &stamps);
    // Refuses an order stamped in another till session or in none, or longer ago than orderLife by the till's clock.
    void checkTakenNow(const Stamps &stamps, const LocalSession &session);
    // The bill the order goes onto, as the phone keyed it: the one it names while that is open in the session (none:
    // the table's oldest open bill, or a new one); one keyed while the table had no bill open is refused once a bill of
    // the table was paid after it was keyed.
    std::optional<QString> billFor(const Stamps &stamps, const LocalSession &session, std::int64_t tableId);
    // The version of the phone page this service serves ("zarvo-page-version" of the page), or none when the page
    // names none or cannot be read.
    std::optional<QString> pageVersion();
    // What the page stamps its orders with: the open session's uuid (or null), the till's time, and when the last
    // session that has closed closed.
    void addTillReading(Json &answer, const std::optional<LocalSession> &session);

    std::vector<Employee> staff();
    std::optional<LocalSession> openSession();
    // When the configuration's last closed session closed, in milliseconds since 1970 UTC; none when none has closed.
    std::optional<qint64> lastClosing();
    QString currency();
    // The open bills of the session by table: the oldest one of each table.
    std::map<std::int64_t, LocalOrder> openBills(const std::optional<LocalSession> &session);
    // Stores the order's answer, or replaces the one it has.
    void remember(const QString &uuid, const HttpResponse &answer);
    // The answer the store keeps for the order, or none when the store has not taken it.
    std::optional<HttpResponse> storedAnswer(const QString &uuid);
    void forgetOldOrders();

    AppDatabase &m_database;
    SellService &m_sell;
    Collaborators m_with;
    std::unique_ptr<HttpServer> m_http;
    std::map<QString, Login> m_logins;
    std::map<std::int64_t, std::vector<std::chrono::milliseconds>> m_failures;
    QHash<QString, HttpResponse> m_answers;
    std::deque<QString> m_answerOrder;
    std::map<QString, std::shared_ptr<PendingOrder>> m_pending;
    std::optional<std::optional<QString>> m_pageVersion;
    // What a request's Host may name besides an address, and when it was read (monotonic clock).
    QStringList m_hostNames;
    std::chrono::milliseconds m_hostNamesReadAt{0};
};

} // namespace zarvo

Q_DECLARE_METATYPE(zarvo::WaiterOrderEvent)
