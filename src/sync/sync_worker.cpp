#include "sync/sync_worker.h"

#include "base/wire_time.h"
#include "data/app_database.h"
#include "data/device_tables.h"
#include "data/query.h"
#include "data/sales_tables.h"
#include "printing/print_service.h"
#include "sync/upload_refusals.h"
#include "sync/waiting_uploads.h"

#include <QDebug>
#include <QPromise>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace zarvo {

namespace {

// The worker went away while a pass waited for the back office: the pass ends at that answer.
struct WorkerGone {};

// Awaits a request of a pass; once the answer or the failure is in, the pass goes on only while its worker lives.
template <class T> QCoro::Task<T> whileAlive(std::weak_ptr<bool> life, QCoro::Task<T> request)
{
    std::exception_ptr failure;
    std::optional<T> answer;
    try {
        answer.emplace(co_await std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (life.expired())
        throw WorkerGone{};
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*answer);
}

inline QCoro::Task<> whileAlive(std::weak_ptr<bool> life, QCoro::Task<> request)
{
    std::exception_ptr failure;
    try {
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (life.expired())
        throw WorkerGone{};
    if (failure)
        std::rethrow_exception(failure);
}

const QString kUuid = QStringLiteral("uuid");
constexpr std::size_t kOrdersPerRequest = 50;

QString utcText(const DateTime &time)
{
    return wireTime(time);
}

Json utcOrNull(const std::optional<DateTime> &time)
{
    return time ? Json(utcText(*time)) : Json(nullptr);
}

std::vector<QString> waitingStates()
{
    return {QStringLiteral("pending"), QStringLiteral("error")};
}

// The result the server gave one sent record; null when it gave none.
Json resultFor(const Json &results, const QString &uuid)
{
    if (!results.is_object())
        return nullptr;
    const auto it = results.find(uuid.toStdString());
    return it == results.end() ? Json(nullptr) : *it;
}

bool accepted(const Json &result)
{
    if (!result.is_object())
        return false;
    const auto ok = result.find("ok");
    return ok != result.end() && ok->is_boolean() && ok->get<bool>();
}

// A member of a refusal as text; a missing one reads "null".
QString refusalPart(const Json &result, const char *key)
{
    if (!result.is_object())
        return QStringLiteral("null");
    const auto it = result.find(key);
    if (it == result.end() || it->is_null())
        return QStringLiteral("null");
    if (it->is_string())
        return it->get<QString>();
    return QString::fromStdString(it->dump());
}

QString refusalText(const Json &result)
{
    return SyncWorker::errorText(refusalPart(result, "code"), refusalPart(result, "message"));
}

// "orders o1", "orders o1 to o50 (50)".
template <class Row>
QString batchText(const char *kind, const std::vector<Row> &rows, QString Row::*key, std::size_t from, std::size_t to)
{
    QString text = QLatin1String(kind) + u' ' + rows[from].*key;
    if (to - from > 1)
        text += QStringLiteral(" to %1 (%2)").arg(rows[to - 1].*key).arg(to - from);
    return text;
}

QString uploadFailureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FormatException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an unknown failure");
    }
}

// The failures after which nothing more can reach the server in this pass.
bool stopsThePass(const ApiException &failure)
{
    const QString &code = failure.code();
    return code == QLatin1String("unreachable") || code == QLatin1String("timeout") ||
           code == QLatin1String("invalid_token") || code == QLatin1String("invalid_credentials");
}

// One kind of record the pass uploads: what differs between the kinds. The path they share is upload() below.
template <class Row> struct Upload {
    // What the pass is handling, for the log line: the name of one record ("order") while it is put into words,
    // then of the batch ("orders") while it is sent. None for a step that also runs outside a pass, so that it
    // leaves the pass's mark alone.
    const char *one = nullptr;
    const char *many = nullptr;
    // The request that takes a batch and answers with a result per sent record, by the record's key.
    QCoro::Task<Json> (OdooApi::*send)(Json) const = nullptr;
    QString Row::*key = nullptr;
    std::size_t perRequest = std::numeric_limits<std::size_t>::max();
    // What is sent of a record.
    std::function<Json(const Row &)> record;
    // Whether the server took the record, and how its result is stored then, and when it refused it.
    std::function<bool(const Json &)> takes = accepted;
    std::function<void(const Row &, const Json &result)> taken;
    std::function<void(const Row &, const QString &refusal)> refused;
    // Refused records stay "pending" and their refusals are kept aside, for tables that keep none of their own.
    bool keepsRefusals = false;
};

// What the upload path works on: the worker's store, its life and its mark of what the pass is handling.
struct UploadPlace {
    AppDatabase &database;
    std::weak_ptr<bool> life;
    QString &at;
};

// Sends the waiting records of one kind in batches of at most kind.perRequest, each answer stored in one commit.
template <class Row>
QCoro::Task<> upload(const OdooApi &client, UploadPlace place, std::vector<Row> waiting, Upload<Row> kind)
{
    for (std::size_t start = 0; start < waiting.size();) {
        const std::size_t end = start + std::min(kind.perRequest, waiting.size() - start);
        Json records = Json::array();
        for (std::size_t i = start; i < end; ++i) {
            if (kind.one)
                place.at = QLatin1String(kind.one) + u' ' + waiting[i].*kind.key;
            records.push_back(kind.record(waiting[i]));
        }
        if (kind.many)
            place.at = batchText(kind.many, waiting, kind.key, start, end);
        auto request = whileAlive(place.life, (client.*kind.send)(std::move(records)));
        const Json results = co_await std::move(request);
        // One commit for the batch's results: each record still ends in its old or its new state, and the event
        // loop is not held up by a commit per record.
        place.database.transaction([&] {
            std::map<QString, QString> refusals;
            std::vector<QString> taken;
            for (std::size_t i = start; i < end; ++i) {
                const Row &row = waiting[i];
                const QString &key = row.*kind.key;
                const Json result = resultFor(results, key);
                if (kind.takes(result)) {
                    kind.taken(row, result);
                    taken.push_back(key);
                    continue;
                }
                if (!kind.refused && !kind.keepsRefusals)
                    continue;
                const QString refusal = refusalText(result);
                if (kind.refused)
                    kind.refused(row, refusal);
                if (kind.keepsRefusals)
                    refusals.emplace(key, refusal);
            }
            if (kind.keepsRefusals)
                UploadRefusals::update(place.database, refusals, taken);
        });
        start = end;
    }
}

// Drops the records whose session the server does not know yet: they go once its opening is through.
template <class Row, class Synced> void dropUnopened(std::vector<Row> &waiting, Synced syncedSessions)
{
    if (waiting.empty())
        return;
    std::vector<QString> sessions;
    for (const Row &row : waiting)
        sessions.push_back(row.sessionUuid);
    const std::set<QString> synced = syncedSessions(sessions);
    std::erase_if(waiting, [&synced](const Row &row) { return !synced.contains(row.sessionUuid); });
}

} // namespace

QString SyncReport::toString() const
{
    QString text = QStringLiteral("SyncReport(open %1, orders %2, cash %3, close %4, failed %5")
                       .arg(opened)
                       .arg(orders)
                       .arg(cashMoves)
                       .arg(closed)
                       .arg(failed);
    if (stoppedBy)
        text += QStringLiteral(", stopped: ") + stoppedBy->code();
    return text + QLatin1Char(')');
}

struct SyncWorker::Pass {
    QPromise<SyncReport> promise;
    QFuture<SyncReport> future;
};

SyncWorker::SyncWorker(AppDatabase &database, ClientSource clientSource)
    : m_database(database), m_clientSource(std::move(clientSource))
{
}

SyncWorker::~SyncWorker() = default;

QString SyncWorker::errorText(const QString &code, const QString &message)
{
    return code + QStringLiteral(": ") + message;
}

QFuture<SyncReport> SyncWorker::run()
{
    if (m_running)
        return m_running->future;
    auto pass = std::make_shared<Pass>();
    pass->future = pass->promise.future();
    pass->promise.start();
    m_running = pass;
    // The pass runs on its own; its outcome, failure included, lives in the shared future.
    drive(pass);
    return pass->future;
}

QCoro::Task<> SyncWorker::drive(std::shared_ptr<Pass> pass)
{
    const std::weak_ptr<bool> life = m_life;
    try {
        auto task = runPass();
        SyncReport report = co_await std::move(task);
        if (!life.expired())
            m_lastFailure.reset();
        pass->promise.addResult(std::move(report));
    } catch (const WorkerGone &) {
        pass->promise.setException(std::current_exception());
    } catch (...) {
        // Not the back office's refusal: told once, whoever started the pass and whether anyone awaits it.
        if (!life.expired()) {
            m_lastFailure = uploadFailureText(std::current_exception()) + QStringLiteral(" (at ") + m_at + u')';
            qWarning().noquote() << QStringLiteral("Sync stopped: ") + *m_lastFailure;
        }
        pass->promise.setException(std::current_exception());
    }
    // Forgotten before the waiters hear of the end, so any of them may start the next pass at once.
    if (!life.expired() && m_running == pass)
        m_running.reset();
    pass->promise.finish();
}

QCoro::Task<SyncReport> SyncWorker::runPass()
{
    SyncReport report;
    m_at = QStringLiteral("the sign-in");
    auto source = whileAlive(m_life, m_clientSource());
    const std::optional<OdooApi> client = co_await std::move(source);
    if (!client)
        co_return report;
    try {
        // Each step names the record it handles in m_at as it goes.
        m_at = QStringLiteral("session openings");
        auto opening = openSessions(*client, report);
        co_await std::move(opening);
        m_at = QStringLiteral("cash moves");
        auto moves = pushCashMoves(*client, report);
        co_await std::move(moves);
        m_at = QStringLiteral("orders");
        auto orders = pushOrders(*client, report);
        co_await std::move(orders);
        m_at = QStringLiteral("kitchen cancellations");
        auto voids = pushKitchenVoids(*client, report);
        co_await std::move(voids);
        m_at = QStringLiteral("session closings");
        auto closing = closeSessions(*client, report);
        co_await std::move(closing);
        m_at = QStringLiteral("approval records");
        auto approvals = pushApprovals(*client, report);
        co_await std::move(approvals);
        m_at = QStringLiteral("remote order acknowledgements");
        auto acks = acknowledge(*client);
        co_await std::move(acks);
    } catch (const ApiException &failure) {
        report.stoppedBy = failure;
        qDebug().noquote() << QStringLiteral("Sync stopped: ") + failure.toString();
    }
    co_return report;
}

std::set<QString> SyncWorker::syncedSessions(const std::vector<QString> &sessionUuids)
{
    // Selected by uuid rather than by upload state, so the lookup stays on the sessions' key however many there are.
    std::vector<QString> wanted(sessionUuids);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::set<QString> synced;
    forEachInSlice(wanted, [this, &synced](const std::vector<QString> &slice) {
        for (const LocalSession &session : m_database.select<LocalSession>(Query().in(kUuid, slice))) {
            if (session.syncState != QLatin1String("pending_open"))
                synced.insert(session.uuid);
        }
    });
    return synced;
}

QCoro::Task<> SyncWorker::openSessions(const OdooApi &client, SyncReport &report)
{
    const std::vector<LocalSession> waiting =
        m_database.select<LocalSession>(Query().eq(kSyncState, QStringLiteral("pending_open")));
    for (const LocalSession &session : waiting) {
        m_at = QStringLiteral("session opening ") + session.uuid;
        Json body = {{"local_uuid", session.uuid},
                     {"opening_cash", session.openingCash},
                     {"notes", session.openingNotes.value_or(QString())},
                     {"opened_at", utcText(session.openedAt)}};
        Json answer;
        try {
            auto request = whileAlive(m_life, client.request("POST", QStringLiteral("/session/open"), std::move(body)));
            answer = co_await std::move(request);
        } catch (const ApiException &failure) {
            if (stopsThePass(failure))
                throw;
            // A refusal of this one session: its own records wait with it, the rest of the pass goes on.
            LocalSessionsCompanion refused;
            refused.lastError = std::optional<QString>(errorText(failure.code(), failure.message()));
            m_database.update(refused, Query().eq(kUuid, session.uuid));
            ++report.failed;
            continue;
        }
        const auto id = answer.find("session_id");
        if (id == answer.end() || !id->is_number_integer())
            throw FormatException(QStringLiteral("The session opening answer has no integer \"session_id\""));
        const auto name = answer.find("name");
        LocalSessionsCompanion opened;
        opened.serverId = std::optional<std::int64_t>(id->get<std::int64_t>());
        opened.serverName = name != answer.end() && name->is_string() ? std::optional<QString>(name->get<QString>())
                                                                      : std::optional<QString>();
        opened.lastError = std::optional<QString>();
        opened.syncState =
            session.state == QLatin1String("closed") ? QStringLiteral("pending_close") : QStringLiteral("open_synced");
        m_database.update(opened, Query().eq(kUuid, session.uuid));
        ++report.opened;
    }
}

QCoro::Task<> SyncWorker::pushCashMoves(const OdooApi &client, SyncReport &report)
{
    std::vector<LocalCashMove> waiting = m_database.select<LocalCashMove>(Query().in(kSyncState, waitingStates()));
    dropUnopened(waiting, [this](const std::vector<QString> &uuids) { return syncedSessions(uuids); });
    Upload<LocalCashMove> kind;
    kind.one = "cash move";
    kind.many = "cash moves";
    kind.send = &OdooApi::pushCashMoves;
    kind.key = &LocalCashMove::uuid;
    kind.record = [](const LocalCashMove &move) {
        return Json{{"uuid", move.uuid},     {"local_session_uuid", move.sessionUuid},
                    {"type", move.type},     {"amount", move.amount},
                    {"reason", move.reason}, {"moved_at", utcText(move.createdAt)}};
    };
    kind.taken = [this, &report](const LocalCashMove &move, const Json &) {
        LocalCashMovesCompanion update;
        update.syncState = QStringLiteral("synced");
        update.lastError = std::optional<QString>();
        m_database.update(update, Query().eq(kUuid, move.uuid));
        ++report.cashMoves;
    };
    kind.refused = [this, &report](const LocalCashMove &move, const QString &refusal) {
        LocalCashMovesCompanion update;
        update.syncState = QStringLiteral("error");
        update.lastError = std::optional<QString>(refusal);
        m_database.update(update, Query().eq(kUuid, move.uuid));
        ++report.failed;
    };
    auto step = upload(client, {m_database, m_life, m_at}, std::move(waiting), std::move(kind));
    co_await std::move(step);
}

Json SyncWorker::orderObject(const LocalOrder &order)
{
    Json lines = Json::array();
    for (const LocalOrderLine &line : m_database.select<LocalOrderLine>(
             Query().eq(QStringLiteral("order_uuid"), order.uuid).orderBy(QStringLiteral("position")))) {
        Json object = {{"uuid", line.uuid},
                       {"product_id", line.productId},
                       {"qty", line.qty},
                       {"price_unit", line.priceUnit},
                       {"discount", line.discount},
                       {"price_subtotal", line.subtotal},
                       {"price_subtotal_incl", line.subtotalIncl},
                       {"tax_ids", line.taxIds.isEmpty() ? std::vector<std::int64_t>{}
                                                         : parseIdList(line.taxIds, "The tax list of order line " +
                                                                                        line.uuid.toStdString())},
                       {"full_product_name", line.productName},
                       {"note", line.note}};
        if (line.refundedLineUuid)
            object["refunded_line_uuid"] = *line.refundedLineUuid;
        lines.push_back(std::move(object));
    }
    Json payments = Json::array();
    for (const LocalPayment &payment :
         m_database.select<LocalPayment>(Query().eq(QStringLiteral("order_uuid"), order.uuid))) {
        payments.push_back(Json{{"amount", payment.amount},
                                {"payment_method_id", payment.paymentMethodId},
                                {"payment_date", utcText(payment.createdAt)}});
    }
    return Json{{"uuid", order.uuid},
                {"local_session_uuid", order.sessionUuid},
                {"name", order.name},
                {"date_order", utcText(order.paidAt.value_or(order.createdAt))},
                {"sequence_number", order.sequenceNumber},
                {"table_id", order.tableId},
                {"customer_count", order.customerCount},
                {"partner_id", order.partnerId},
                {"employee_id", order.employeeId},
                {"amount_total", order.amountTotal},
                {"amount_tax", order.amountTax},
                {"amount_paid", order.amountPaid},
                {"amount_return", order.amountReturn},
                {"lines", std::move(lines)},
                {"payments", std::move(payments)}};
}

QCoro::Task<Json> SyncWorker::orderPayload(LocalOrder order)
{
    co_return orderObject(order);
}

QCoro::Task<> SyncWorker::pushOrders(const OdooApi &client, SyncReport &report)
{
    std::vector<LocalOrder> waiting =
        m_database.select<LocalOrder>(Query()
                                          .eq(QStringLiteral("state"), QStringLiteral("paid"))
                                          .in(kSyncState, waitingStates())
                                          .orderBy(QStringLiteral("paid_at")));
    dropUnopened(waiting, [this](const std::vector<QString> &uuids) { return syncedSessions(uuids); });
    Upload<LocalOrder> kind;
    kind.one = "order";
    kind.many = "orders";
    kind.send = &OdooApi::pushOrders;
    kind.key = &LocalOrder::uuid;
    kind.perRequest = kOrdersPerRequest;
    kind.record = [this](const LocalOrder &order) { return orderObject(order); };
    kind.taken = [this, &report](const LocalOrder &order, const Json &result) {
        const auto id = result.find("id");
        LocalOrdersCompanion update;
        update.syncState = QStringLiteral("synced");
        update.serverId = id != result.end() && id->is_number_integer()
                              ? std::optional<std::int64_t>(id->get<std::int64_t>())
                              : std::optional<std::int64_t>();
        update.lastError = std::optional<QString>();
        m_database.update(update, Query().eq(kUuid, order.uuid));
        ++report.orders;
    };
    kind.refused = [this, &report](const LocalOrder &order, const QString &refusal) {
        LocalOrdersCompanion update;
        update.syncState = QStringLiteral("error");
        update.serverId = std::optional<std::int64_t>();
        update.lastError = std::optional<QString>(refusal);
        m_database.update(update, Query().eq(kUuid, order.uuid));
        ++report.failed;
    };
    auto step = upload(client, {m_database, m_life, m_at}, std::move(waiting), std::move(kind));
    co_await std::move(step);
}

QCoro::Task<> SyncWorker::pushKitchenVoids(const OdooApi &client, SyncReport &report)
{
    Upload<KitchenVoid> kind;
    kind.one = "kitchen cancellation";
    kind.many = "kitchen cancellations";
    kind.send = &OdooApi::pushKitchenVoids;
    kind.key = &KitchenVoid::uuid;
    kind.record = [](const KitchenVoid &record) {
        return Json{{"uuid", record.uuid},
                    {"local_session_uuid", record.sessionUuid},
                    {"order_ref", record.orderName},
                    {"product_id", record.productId},
                    {"product_name", record.productName},
                    {"note", record.note},
                    {"qty", record.qty},
                    {"voided_at", utcText(record.voidedAt)},
                    {"voided_by", record.voidedBy}};
    };
    kind.taken = [this, &report](const KitchenVoid &record, const Json &) {
        KitchenVoidsCompanion update;
        update.syncState = QStringLiteral("synced");
        m_database.update(update, Query().eq(kUuid, record.uuid));
        ++report.voids;
    };
    // A refused one stays "pending", so it goes again; the refusal is kept for the pending uploads to show.
    kind.keepsRefusals = true;
    // A cancellation is recorded before its ticket prints, and taken back if the printer fails: one whose send has
    // no recorded answer yet waits for it.
    std::vector<KitchenVoid> waiting =
        m_database.select<KitchenVoid>(Query().eq(kSyncState, QStringLiteral("pending")));
    const std::set<QString> printing = PrintService::ordersAwaitingKitchen(m_database);
    std::erase_if(waiting, [&](const KitchenVoid &record) { return printing.contains(record.orderUuid); });
    auto step = upload(client, {m_database, m_life, m_at}, std::move(waiting), std::move(kind));
    co_await std::move(step);
}

QCoro::Task<> SyncWorker::closeSessions(const OdooApi &client, SyncReport &report)
{
    const std::vector<LocalSession> waiting =
        m_database.select<LocalSession>(Query().eq(kSyncState, QStringLiteral("pending_close")));
    for (const LocalSession &session : waiting) {
        m_at = QStringLiteral("session closing ") + session.uuid;
        if (sessionHoldsUnsyncedRecords(m_database, session.uuid))
            continue;
        Json body = {{"local_uuid", session.uuid},
                     {"counted_cash", session.countedCash.value_or(0.0)},
                     {"notes", session.closingNotes.value_or(QString())},
                     {"closed_at", utcOrNull(session.closedAt)}};
        LocalSessionsCompanion update;
        try {
            auto request =
                whileAlive(m_life, client.request("POST", QStringLiteral("/session/close"), std::move(body)));
            co_await std::move(request);
            update.syncState = QStringLiteral("close_synced");
            update.lastError = std::optional<QString>();
            ++report.closed;
        } catch (const ApiException &failure) {
            if (stopsThePass(failure))
                throw;
            update.lastError = std::optional<QString>(errorText(failure.code(), failure.message()));
            ++report.failed;
        }
        m_database.update(update, Query().eq(kUuid, session.uuid));
    }
}

QCoro::Task<> SyncWorker::pushApprovals(const OdooApi &client, SyncReport &report)
{
    Upload<ApprovalLog> kind;
    kind.one = "approval record";
    kind.many = "approval records";
    kind.send = &OdooApi::pushApprovals;
    kind.key = &ApprovalLog::uuid;
    kind.record = [](const ApprovalLog &record) {
        return Json{{"uuid", record.uuid},
                    {"local_session_uuid", record.sessionUuid},
                    {"action", record.action},
                    {"detail", record.detail},
                    {"order_ref", record.orderName},
                    {"requested_by", record.requestedBy},
                    {"approved_by", record.approvedBy},
                    {"approver_employee_id", record.approverEmployeeId},
                    {"approved_at", utcText(record.createdAt)}};
    };
    kind.taken = [this, &report](const ApprovalLog &record, const Json &) {
        ApprovalLogsCompanion update;
        update.syncState = QStringLiteral("synced");
        m_database.update(update, Query().eq(kUuid, record.uuid));
        ++report.approvals;
    };
    // A refused one stays "pending", so it goes again and the back office may still drop it; the refusal is kept
    // for the pending uploads to show.
    kind.keepsRefusals = true;
    auto step =
        upload(client, {m_database, m_life, m_at},
               m_database.select<ApprovalLog>(Query().eq(kSyncState, QStringLiteral("pending"))), std::move(kind));
    co_await std::move(step);
}

QCoro::Task<> SyncWorker::pushRemoteAcks(OdooApi client)
{
    auto step = acknowledge(client);
    co_await std::move(step);
}

QCoro::Task<> SyncWorker::acknowledge(const OdooApi &client)
{
    // Also runs outside a pass, from the channel, so it names nothing for the pass's log line.
    Upload<RemoteInboxData> kind;
    kind.send = &OdooApi::ackRemoteOrders;
    kind.key = &RemoteInboxData::remoteUuid;
    kind.record = [](const RemoteInboxData &remote) {
        return Json{{"uuid", remote.remoteUuid},
                    {"state", remote.state},
                    {"order_name", remote.orderName},
                    {"message", remote.message}};
    };
    // An order the back office no longer knows needs no acknowledgement either; any other refusal goes again.
    kind.takes = [](const Json &result) {
        return accepted(result) || (result.is_object() && result.value("code", Json()) == Json("not_found"));
    };
    kind.taken = [this](const RemoteInboxData &remote, const Json &) {
        RemoteInboxCompanion update;
        update.acked = true;
        m_database.update(update, Query().eq(QStringLiteral("remote_uuid"), remote.remoteUuid));
    };
    auto step = upload(client, {m_database, m_life, m_at},
                       m_database.select<RemoteInboxData>(Query().eq(QStringLiteral("acked"), false)), std::move(kind));
    co_await std::move(step);
}

LivePtr<int> SyncWorker::watchPending()
{
    // Recomputed after every write to the orders, so after every tap: one count per upload state, each a
    // look-up in the upload-state index. A list of states (IN) would make SQLite build a temporary table for
    // the list at every run, which costs more than the counts themselves.
    const QString sql =
        QStringLiteral("SELECT (SELECT COUNT(*) FROM local_orders WHERE sync_state = 'pending' AND state = 'paid')"
                       " + (SELECT COUNT(*) FROM local_orders WHERE sync_state = 'error' AND state = 'paid')"
                       " + (SELECT COUNT(*) FROM local_cash_moves WHERE sync_state = 'pending')"
                       " + (SELECT COUNT(*) FROM local_cash_moves WHERE sync_state = 'error')"
                       " + (SELECT COUNT(*) FROM local_sessions WHERE sync_state = 'pending_open')"
                       " + (SELECT COUNT(*) FROM local_sessions WHERE sync_state = 'pending_close')");
    AppDatabase &database = m_database;
    return database.watchComputed<int>(
        {QStringLiteral("local_orders"), QStringLiteral("local_cash_moves"), QStringLiteral("local_sessions")},
        [&database, sql] {
            const std::vector<SqlRow> rows = database.rawSelect(sql);
            return rows.empty() ? 0 : int(ColumnTraits<std::int64_t>::fromSql(rows.front().at(0)));
        });
}

} // namespace zarvo
