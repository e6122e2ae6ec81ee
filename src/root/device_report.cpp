// The device status report that every poll of the control channel carries, and the back office's reprint.
#include "root/app_scope.h"

#include "base/app_info.h"
#include "base/wire_time.h"
#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "root/locale_notifier.h"
#include "root/online_probe.h"
#include "sell/cashier.h"
#include "sell/sell_service.h"
#include "sync/live_state.h"
#include "sync/pending_uploads.h"

#include <QHostInfo>
#include <QPointer>

namespace zarvo {

namespace {

// Gives an instant the report's wire form; every timestamp field of the report goes through here,
// while the session text shows local time.
QString utcText(const DateTime &time)
{
    return wireTime(time);
}

// "Open since 2025-03-01T09:05": the back office's name (or "Open"), then the local opening time to the minute.
QString sessionText(const std::optional<LocalSession> &session)
{
    if (!session)
        return QStringLiteral("No open session");
    const QString name = session->serverName.value_or(QStringLiteral("Open"));
    // The 16 characters are 10 of date, the T and 5 of time, so the seconds fall away. This relies
    // on the stored text starting with the date.
    return name + QStringLiteral(" since ") + session->openedAt.toLocal().toStoredText().left(16);
}

// A signed-in cashier wins over the session. With nobody signed in, an open session gives "Locked
// (...)" around the name stored with it, and without a session the text is empty.
QString cashierText(const std::optional<Cashier> &cashier, const std::optional<LocalSession> &session)
{
    if (cashier)
        return cashier->name;
    if (!session)
        return QString();
    return QStringLiteral("Locked (") + session->cashierName + QLatin1Char(')');
}

// A port decides first: 8080 gives "On, port 8080" even if an error is set too. An error is shown
// only without a port, and an empty one reads as "Off", just like a service that was not started.
QString waiterText(const std::optional<WaiterStatus> &waiter)
{
    if (!waiter)
        return QStringLiteral("Off");
    if (waiter->port)
        return QStringLiteral("On, port ") + QString::number(*waiter->port);
    if (waiter->error && !waiter->error->isEmpty())
        return *waiter->error;
    return QStringLiteral("Off");
}

} // namespace

DateTime AppScope::startedAt()
{
    // The first call fixes the instant, so later changes of the clock do not move it. If nothing
    // asked earlier, the first device report sets it.
    if (!m_startedAt)
        m_startedAt = clock()().toUtc();
    return *m_startedAt;
}

std::optional<std::int64_t> AppScope::tableNumberOf(std::int64_t tableId)
{
    const std::optional<RestaurantTable> table =
        m_database->selectOptional<RestaurantTable>(Query().eq(QStringLiteral("id"), tableId));
    if (!table)
        return std::nullopt;
    return table->tableNumber;
}

// Both a missing uuid and an order that is not in the store give JSON null, which deviceInfo tests
// to leave the cart out.
Json AppScope::cartSnapshot(const std::optional<QString> &orderUuid)
{
    if (!orderUuid)
        return nullptr;
    const std::optional<LocalOrder> order =
        m_database->selectOptional<LocalOrder>(Query().eq(QStringLiteral("uuid"), *orderUuid));
    if (!order)
        return nullptr;
    SellService &sell = sellService();
    Json lines = Json::array();
    for (const LocalOrderLine &line : sell.linesOf(order->uuid)) {
        Json item = {{"product_id", line.productId}, {"name", line.productName},  {"qty", line.qty},
                     {"price_unit", line.priceUnit}, {"discount", line.discount}, {"subtotal_incl", line.subtotalIncl}};
        // The key is present only for a line with a note; it is not sent as null.
        if (line.note)
            item["note"] = *line.note;
        lines.push_back(std::move(item));
    }
    Json payments = Json::array();
    for (const LocalPayment &payment : sell.paymentsOf(order->uuid))
        payments.push_back(Json{{"method", payment.methodName}, {"amount", payment.amount}});
    // No table and a table that is not in the store both end up as none here, and are sent as 0
    // below.
    const std::optional<std::int64_t> table = order->tableId ? tableNumberOf(*order->tableId) : std::nullopt;
    return Json{{"name", order->name},
                {"state", order->state},
                {"table_number", table.value_or(0)},
                {"guests", order->customerCount},
                {"lines", std::move(lines)},
                {"payments", std::move(payments)},
                {"amount_total", order->amountTotal},
                {"amount_tax", order->amountTax},
                {"amount_paid", order->amountPaid},
                {"amount_return", order->amountReturn}};
}

QCoro::Task<Json> AppScope::deviceInfo()
{
    // The scope can be destroyed while the pending list is awaited; this pointer then turns null,
    // which is the only way to notice it afterwards.
    QPointer<AppScope> self(this);
    AppDatabase &database = *m_database;
    SellService &sell = sellService();
    const std::optional<ServerProfile> profile = database.getProfile();
    // Stays none without a profile or a configuration; the report then says "No open session" and
    // its open orders are an empty array.
    std::optional<LocalSession> session;
    if (profile && profile->configId)
        session = sell.openSession(*profile->configId);
    const std::optional<Cashier> signedIn = cashier().state();
    std::optional<WaiterStatus> waiter;
    // A source that was set decides alone, even when it gives none. The member is read directly
    // because waiterService() would make the service and thereby start it.
    if (m_waiterStatus)
        waiter = m_waiterStatus();
    else if (m_waiterService)
        waiter = m_waiterService->status();
    // Read, not started: a report never sends a probe of its own.
    const bool online = m_online && !m_online->hasError() && m_online->state().value_or(false);

    auto listing = pendingUploads().list(online);
    const std::vector<PendingItem> pending = co_await std::move(listing);
    // Must come before any further use of members, or of the references taken above, since these
    // die with the scope. The caller gets an exception instead of a partial report.
    if (!self)
        throw std::runtime_error("The program is closing");

    // There is no further wait from here to the end, so the orders, the screen state, the blocks
    // and the cart are read in one go on the event loop.
    Json pendingItems = Json::array();
    for (const PendingItem &item : pending) {
        if (reportedToServer(item.kind))
            pendingItems.push_back(item.toServerJson());
    }

    Json openOrders = Json::array();
    if (session) {
        for (const LocalOrder &order : sell.openDrafts(session->uuid)) {
            const std::size_t lineCount = sell.linesOf(order.uuid).size();
            const std::optional<std::int64_t> table = order.tableId ? tableNumberOf(*order.tableId) : std::nullopt;
            openOrders.push_back(Json{{"uuid", order.uuid},
                                      {"name", order.name},
                                      {"cashier", order.employeeName},
                                      {"table_number", table.value_or(0)},
                                      {"guests", order.customerCount},
                                      {"amount", order.amountTotal},
                                      {"lines", static_cast<std::int64_t>(lineCount)},
                                      {"opened_at", utcText(order.createdAt)}});
        }
    }

    const UiSnapshot ui = uiSnapshot().state();
    Json blockList = Json::array();
    for (const LiveBlock &block : blocks().state())
        blockList.push_back(block.toServerJson());
    Json cart = cartSnapshot(ui.orderUuid);

    Json ips = Json::array();
    // An override counts as soon as it is given: if it returns an empty list, the machine's
    // addresses are not used instead. The facts below follow the same rule.
    for (const QString &address : m_overrides.ipv4Addresses ? m_overrides.ipv4Addresses() : localIPv4Addresses())
        ips.push_back(address);

    Json info = Json::object();
    info["app_version"] = m_overrides.appVersion ? m_overrides.appVersion() : AppInfo::fullVersion();
    info["os"] = m_overrides.osDescription ? m_overrides.osDescription() : AppInfo::osDescription();
    info["hostname"] = m_overrides.hostName ? m_overrides.hostName() : QHostInfo::localHostName();
    info["ips"] = std::move(ips);
    info["started_at"] = utcText(startedAt());
    info["session"] = sessionText(session);
    info["cashier"] = cashierText(signedIn, session);
    // Counted before the next line moves the array away. It covers only the kinds reported to the
    // server: 5 waiting items with 2 unreported ones give 3.
    info["pending"] = static_cast<std::int64_t>(pendingItems.size());
    info["pending_items"] = std::move(pendingItems);
    info["open_orders"] = std::move(openOrders);
    info["ui"] = ui.toServerJson();
    info["blocks"] = std::move(blockList);
    info["waiter"] = waiterText(waiter);
    info["locale"] = locale().state();
    // This key is always sent, as null before the first load, whereas the cart key below is left
    // out when there is no cart.
    info["last_load_at"] = profile && profile->lastLoadAt ? Json(utcText(*profile->lastLoadAt)) : Json(nullptr);
    if (!cart.is_null())
        info["cart"] = std::move(cart);
    co_return info;
}

QCoro::Task<bool> AppScope::remoteReprint(QString kind)
{
    AppDatabase &database = *m_database;
    PrintService &printing = printService();
    PrintReport report;
    // The waits lie inside the block because a failed print job throws at its co_await. Only the
    // lack of a printer becomes false; other exceptions reach the caller.
    try {
        if (kind == u"x" || kind == u"z") {
            const std::optional<std::int64_t> config = configId();
            if (!config)
                co_return false;
            // For "z" a session must have left the opened state and also carry a closing time, so
            // one still being closed is passed over. Of two closed at 14:00 and 22:00, the later
            // is printed.
            std::optional<LocalSession> session;
            if (kind == u"x") {
                // The X report is the open session's running figures.
                session = sellService().openSession(*config);
            } else {
                // A Z report belongs to a closed session: the newest one of this configuration.
                session =
                    database.selectOptional<LocalSession>(Query()
                                                              .eq(QStringLiteral("config_id"), *config)
                                                              .ne(QStringLiteral("state"), QStringLiteral("opened"))
                                                              .isNotNull(QStringLiteral("closed_at"))
                                                              .orderBy(QStringLiteral("closed_at"), true)
                                                              .limit(1));
            }
            if (!session)
                co_return false;
            // The flag tells the two reports apart: true prints the Z report, false the X report.
            auto job = printing.printReport(session->uuid, kind == u"z");
            report = co_await std::move(job);
        } else {
            // The newest payment time decides, without regard to configuration or session, so a
            // receipt can be reprinted with no session open.
            const std::optional<LocalOrder> newest =
                database.selectOptional<LocalOrder>(Query()
                                                        .eq(QStringLiteral("state"), QStringLiteral("paid"))
                                                        .orderBy(QStringLiteral("paid_at"), true)
                                                        .limit(1));
            if (!newest)
                co_return false;
            auto job = printing.printReceipt(newest->uuid);
            report = co_await std::move(job);
        }
    } catch (const NoPrinterException &) {
        co_return false;
    }
    // One success is enough: if one of two printers fails, the result is still true.
    co_return !report.printed.isEmpty();
}

} // namespace zarvo
