/*
 * Runs upload passes of the till's waiting records against a fake back office and checks what is
 * sent, in which order, and what the database says afterwards. The tests insert records through
 * the fixture's helpers, script refusals, lost answers or broken replies on the fake, run a pass
 * and compare its report, the requests and the stored states. Two rules recur: a refusal stays
 * with its record while the pass goes on, whereas a network failure ends the pass and leaves the
 * rest for the next one. A session's closing waits until its orders and cash moves have been
 * taken.
 */
#include "sync/sync_worker.h"

#include "printing/print_service.h"
#include "sync/pending_uploads.h"
#include "sync/upload_refusals.h"

#include "data/app_database.h"
#include "data/device_tables.h"
#include "data/sales_tables.h"

#include "support/fake_back_office.h"
#include "support/run_task.h"
#include "support/temp_store.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::FakeBackOffice;
using test::runTask;

// Microseconds in every time, as the machine's clock gives them: the wire carries milliseconds only.
constexpr std::int64_t kStart = 1772359200912351; // 2026-03-01T10:00:00.912351Z

// The address is taken by value so that it lives in the coroutine's own frame; a reference could
// outlast the caller's string.
QCoro::Task<std::optional<OdooApi>> clientFor(QString address)
{
    co_return OdooApi(address, QStringLiteral("device-token-1"));
}

// An empty client is how the worker learns that nobody is signed in.
QCoro::Task<std::optional<OdooApi>> noClient()
{
    co_return std::nullopt;
}

// Turns the worker's future into a task that runTask can drive. Copies of a QFuture share one
// result, so several callers can await the same pass, and a failure stored in it is thrown again
// here.
QCoro::Task<SyncReport> awaited(QFuture<SyncReport> future)
{
    co_return co_await future;
}

DateTime at(int minute)
{
    // Widened before multiplying: at(600) adds 36,000,000,000 microseconds, more than a 32-bit int
    // holds. at(30) is 10:30:00.912351.
    return DateTime::utc(kStart + std::int64_t(minute) * 60'000'000);
}

class SyncWorkerTest : public ::testing::Test {
protected:
    // The address is copied into the function, which the worker calls when it needs a client, so
    // it does not reach back into the fixture.
    SyncWorkerTest() : m_worker(db(), [address = m_fake.address()] { return clientFor(address); }) {}

    AppDatabase &db() { return m_store.db(); }
    SyncReport pass() { return runTask(awaited(m_worker.run())); }

    // `closed` and `syncState` are independent. A closed session in state "pending_open" was
    // opened and closed offline, so one pass has to send both its opening and its closing. The
    // closing time at(600) is 20:00.
    void addSession(const QString &uuid, const QString &syncState = QStringLiteral("pending_open"), bool closed = false)
    {
        db().insert(LocalSessionsCompanion::insert(
            uuid, 1, at(0), {}, {}, closed ? QStringLiteral("closed") : QStringLiteral("opened"), 100.0,
            std::optional<QString>(), QStringLiteral("admin"), std::int64_t(7), QStringLiteral("Mona"),
            closed ? std::optional<DateTime>(at(600)) : std::optional<DateTime>(),
            closed ? std::optional<double>(512.5) : std::optional<double>(),
            closed ? std::optional<QString>(QStringLiteral("All good")) : std::optional<QString>(), 1, {}, syncState));
    }
    // A paid order with `lines` lines (the first refunding `refunds` when given) and `payments` payments.
    void addOrder(const QString &uuid, const QString &session, int minute, int lines = 1, int payments = 1,
                  std::optional<QString> refunds = {}, const QString &state = QStringLiteral("paid"))
    {
        // `minute` doubles as the sequence number, and payment comes one minute after creation:
        // minute 10 gives an order made at 10:10 and paid at 10:11. A draft has no payment time
        // and the state "local", which keeps it out of the upload.
        db().insert(LocalOrdersCompanion::insert(
            uuid, session, QStringLiteral("Order ") + uuid, minute, at(minute), std::optional<std::int64_t>(),
            std::int64_t(2), std::optional<std::int64_t>(), std::int64_t(7), QStringLiteral("Mona"), state,
            state == QLatin1String("paid") ? std::optional<DateTime>(at(minute + 1)) : std::optional<DateTime>(), 11.5,
            1.5, 12.0, 0.5, state == QLatin1String("paid") ? QStringLiteral("pending") : QStringLiteral("local"), {},
            {}, refunds ? std::optional<QString>(QStringLiteral("refunded-order")) : std::optional<QString>()));
        for (int i = 0; i < lines; ++i) {
            // Line ids are built from the order's, so a test can name a line to refund without
            // reading it back: the first line of o1 is "o1-l0" with product 10, the second "o1-l1"
            // with product 11.
            db().insert(LocalOrderLinesCompanion::insert(
                uuid + QStringLiteral("-l") + QString::number(i), uuid, i, 10 + i, QStringLiteral("Coffee"),
                refunds ? -1.0 : 1.0, 10.0, 0.0,
                i == 0 ? std::optional<QString>(QStringLiteral("no sugar")) : std::nullopt, QStringLiteral("[1]"), 10.0,
                11.5, i == 0 ? refunds : std::nullopt));
        }
        for (int i = 0; i < payments; ++i) {
            // Payments are 6.0 each and use methods 1, 2 and so on, so two of them add up to the
            // 12.0 paid on the order.
            db().insert(LocalPaymentsCompanion::insert(uuid + QStringLiteral("-p") + QString::number(i), uuid, 1 + i,
                                                       QStringLiteral("Cash"), 6.0, at(minute + 1)));
        }
    }
    void addMove(const QString &uuid, const QString &session, const QString &type = QStringLiteral("in"))
    {
        db().insert(LocalCashMovesCompanion::insert(uuid, session, type, 20.0, QStringLiteral("Float"), at(30)));
    }
    // These three read the row anew at each call, so they show what a pass has written.
    LocalSession session(const QString &uuid) { return db().selectSingle<LocalSession>(Query().eq("uuid", uuid)); }
    LocalOrder order(const QString &uuid) { return db().selectSingle<LocalOrder>(Query().eq("uuid", uuid)); }
    LocalCashMove move(const QString &uuid) { return db().selectSingle<LocalCashMove>(Query().eq("uuid", uuid)); }
    std::vector<QString> paths() const
    {
        std::vector<QString> result;
        // Cuts the common API root off the front, so that expectations can be written as
        // "/orders".
        for (const auto &request : m_fake.requests())
            result.push_back(request.path.mid(QString::fromLatin1(FakeBackOffice::apiRoot).size()));
        return result;
    }

    // Order matters: the worker is built from the store and the fake's address, so both must be
    // declared before it, and they outlive it on destruction.
    test::TempStore m_store;
    FakeBackOffice m_fake;
    SyncWorker m_worker;
};

TEST_F(SyncWorkerTest, WholeShiftReachesTheBackOfficeInOnePassWithTheExactRecords)
{
    // Opened and closed while offline: sales, a refund, a draft left aside, cash in and out, a kitchen
    // cancellation, an approval and an imported remote order to acknowledge.
    addSession("s1", "pending_open", true);
    // Inserted before o1 although paid after it, so the order in the request cannot come from the
    // order of insertion.
    addOrder("o2", "s1", 20);
    addOrder("o1", "s1", 10, 2, 2);
    // Refunds a line of o1 and is paid last, so the request lists the original before its refund.
    addOrder("r1", "s1", 40, 1, 1, QStringLiteral("o1-l0"));
    addOrder("d1", "s1", 50, 1, 0, {}, QStringLiteral("draft"));
    addMove("m1", "s1");
    addMove("m2", "s1", "out");
    db().insert(KitchenVoidsCompanion::insert("v1", "s1", "o1", 10, "Coffee", 1.0, at(15), QStringLiteral("Order o1"),
                                              std::optional<QString>(), QStringLiteral("Mona")));
    db().insert(ApprovalLogsCompanion::insert(
        "a1", "refund", at(41), std::optional<QString>(QStringLiteral("s1")), QStringLiteral("Refund 11.50"),
        std::optional<QString>(QStringLiteral("Order r1")), QStringLiteral("Mona"), QStringLiteral("Sami"),
        std::optional<std::int64_t>(3)));
    db().insert(
        RemoteInboxCompanion::insert("remote-1", "received", at(5), std::optional<QString>(QStringLiteral("o9")),
                                     std::optional<QString>(QStringLiteral("Web 1")), std::optional<QString>()));

    const SyncReport report = pass();

    // Four orders were stored, but the draft does not count. The text leaves out cancellations and
    // approvals, which is why they are checked separately below.
    EXPECT_EQ(report.toString(), "SyncReport(open 1, orders 3, cash 2, close 1, failed 0)");
    EXPECT_EQ(report.voids, 1);
    EXPECT_EQ(report.approvals, 1);
    // The opening comes first because the records that follow name the session, and the closing
    // comes after the session's orders, cash moves and kitchen cancellations.
    EXPECT_EQ(paths(), (std::vector<QString>{"/session/open", "/cash_moves", "/orders", "/kitchen_voids",
                                             "/session/close", "/approvals", "/remote_orders/ack"}));

    // Takes the first request to the path; there has to be one, since front() of an empty list is
    // undefined.
    const auto body = [this](const char *path) { return m_fake.requestsTo(path).front().json(); };
    EXPECT_EQ(body("/session/open"), Json::parse(R"({"local_uuid":"s1","opening_cash":100.0,"notes":"",
        "opened_at":"2026-03-01T10:00:00.912Z"})"));
    EXPECT_EQ(body("/cash_moves"), Json::parse(R"({"moves":[
        {"uuid":"m1","local_session_uuid":"s1","type":"in","amount":20.0,"reason":"Float",
         "moved_at":"2026-03-01T10:30:00.912Z"},
        {"uuid":"m2","local_session_uuid":"s1","type":"out","amount":20.0,"reason":"Float",
         "moved_at":"2026-03-01T10:30:00.912Z"}]})"));
    const Json orders = body("/orders")["orders"];
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(orders[0]["uuid"], "o1"); // by payment time
    EXPECT_EQ(orders[1]["uuid"], "o2");
    // date_order is the time of payment, 10:11, not of creation, 10:10. The tax ids, stored as the
    // text "[1]", go out as a real array, and an absent note goes out as null.
    EXPECT_EQ(orders[0], Json::parse(R"({"uuid":"o1","local_session_uuid":"s1","name":"Order o1",
        "date_order":"2026-03-01T10:11:00.912Z","sequence_number":10,"table_id":null,"customer_count":2,
        "partner_id":null,"employee_id":7,"amount_total":11.5,"amount_tax":1.5,"amount_paid":12.0,
        "amount_return":0.5,
        "lines":[{"uuid":"o1-l0","product_id":10,"qty":1.0,"price_unit":10.0,"discount":0.0,"price_subtotal":10.0,
                  "price_subtotal_incl":11.5,"tax_ids":[1],"full_product_name":"Coffee","note":"no sugar"},
                 {"uuid":"o1-l1","product_id":11,"qty":1.0,"price_unit":10.0,"discount":0.0,"price_subtotal":10.0,
                  "price_subtotal_incl":11.5,"tax_ids":[1],"full_product_name":"Coffee","note":null}],
        "payments":[{"amount":6.0,"payment_method_id":1,"payment_date":"2026-03-01T10:11:00.912Z"},
                    {"amount":6.0,"payment_method_id":2,"payment_date":"2026-03-01T10:11:00.912Z"}]})"));
    EXPECT_EQ(orders[2]["lines"][0]["refunded_line_uuid"], "o1-l0");
    // On an ordinary line the key is missing altogether, not null.
    EXPECT_FALSE(orders[0]["lines"][0].contains("refunded_line_uuid"));
    EXPECT_EQ(body("/kitchen_voids"), Json::parse(R"({"voids":[{"uuid":"v1","local_session_uuid":"s1",
        "order_ref":"Order o1","product_id":10,"product_name":"Coffee","note":null,"qty":1.0,
        "voided_at":"2026-03-01T10:15:00.912Z","voided_by":"Mona"}]})"));
    EXPECT_EQ(body("/session/close"), Json::parse(R"({"local_uuid":"s1","counted_cash":512.5,"notes":"All good",
        "closed_at":"2026-03-01T20:00:00.912Z"})"));
    EXPECT_EQ(body("/approvals"), Json::parse(R"({"approvals":[{"uuid":"a1","local_session_uuid":"s1",
        "action":"refund","detail":"Refund 11.50","order_ref":"Order r1","requested_by":"Mona","approved_by":"Sami",
        "approver_employee_id":3,"approved_at":"2026-03-01T10:41:00.912Z"}]})"));
    EXPECT_EQ(
        body("/remote_orders/ack"),
        Json::parse(R"({"results":[{"uuid":"remote-1","state":"received","order_name":"Web 1","message":null}]})"));

    const LocalSession closed = session("s1");
    // One pass took the session through both steps: its opening was accepted, then its closing.
    EXPECT_EQ(closed.syncState, "close_synced");
    EXPECT_TRUE(closed.serverId.has_value());
    EXPECT_EQ(closed.lastError, std::nullopt);
    EXPECT_EQ(closed.serverName, "POS/00001");
    for (const char *uuid : {"o1", "o2", "r1"}) {
        EXPECT_EQ(order(uuid).syncState, "synced") << uuid;
        EXPECT_TRUE(order(uuid).serverId.has_value()) << uuid;
    }
    EXPECT_EQ(order("d1").syncState, "local");
    EXPECT_EQ(move("m2").syncState, "synced");
    EXPECT_EQ(db().selectSingle<KitchenVoid>().syncState, "synced");
    EXPECT_EQ(db().selectSingle<ApprovalLog>().syncState, "synced");
    EXPECT_TRUE(db().selectSingle<RemoteInboxData>().acked);

    m_fake.clearRequests();
    EXPECT_EQ(pass().toString(), "SyncReport(open 0, orders 0, cash 0, close 0, failed 0)");
    EXPECT_TRUE(m_fake.requests().empty()) << "nothing is sent for a step with nothing waiting";
}

TEST_F(SyncWorkerTest, OrdersGoFiftyToARequestEachSliceWrittenBeforeTheNext)
{
    addSession("s1", "open_synced");
    db().transaction([this] {
        // Stores the orders in reverse: the first round writes o119 at minute 1000, the last o000
        // at minute 881. The ids are padded to three digits so that their order as text agrees
        // with the order of payment.
        for (int i = 0; i < 120; ++i)
            addOrder(QStringLiteral("o%1").arg(119 - i, 3, 10, QLatin1Char('0')), "s1", 1000 - i);
    });
    std::vector<std::size_t> syncedBefore;
    // Counts the synced orders at the moment a request arrives. Had the worker written the results
    // at the end of the pass, the count would be 0 each time instead of 0, 50 and 100.
    m_fake.on("/orders", [this, &syncedBefore](const test::RecordedRequest &request) {
        syncedBefore.push_back(db().select<LocalOrder>(Query().eq("sync_state", "synced")).size());
        Json results = Json::object();
        const Json body = request.json();
        // Answers with a verdict per uuid but without a server id, which must still count as
        // accepted.
        for (const Json &record : body["orders"])
            results[record["uuid"].get<std::string>()] = Json{{"ok", true}};
        return HttpResponse::json(200, Json{{"results", results}});
    });

    EXPECT_EQ(pass().orders, 120);

    const auto requests = m_fake.requestsTo("/orders");
    // 120 orders make slices of 50, 50 and 20.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].json()["orders"].size(), 50u);
    EXPECT_EQ(requests[2].json()["orders"].size(), 20u);
    EXPECT_EQ(requests[0].json()["orders"][0]["uuid"], "o000");
    EXPECT_EQ(requests[2].json()["orders"][19]["uuid"], "o119");
    EXPECT_EQ(syncedBefore, (std::vector<std::size_t>{0, 50, 100}));
    EXPECT_EQ(order("o005").serverId, std::nullopt) << "accepted without an integer id";
}

TEST_F(SyncWorkerTest, CallersOfARunningPassShareItAndNothingIsQueuedBehindIt)
{
    addSession("s1");
    QFuture<SyncReport> first = m_worker.run();
    // Called before the first pass has had a chance to finish, so it joins that pass. One opening
    // request in total shows that no second pass ran, neither beside the first nor after it.
    QFuture<SyncReport> second = m_worker.run();
    const SyncReport a = runTask(awaited(first));
    const SyncReport b = runTask(awaited(second));
    EXPECT_EQ(a.toString(), "SyncReport(open 1, orders 0, cash 0, close 0, failed 0)");
    EXPECT_EQ(b.toString(), a.toString());
    EXPECT_EQ(m_fake.requestsTo("/session/open").size(), 1u);

    addSession("s2");
    // A count of one means that s2 went and s1, already accepted, was not sent again.
    EXPECT_EQ(pass().opened, 1) << "an ended pass is forgotten";
}

TEST_F(SyncWorkerTest, SignedOutSendsNothing)
{
    addSession("s1");
    SyncWorker signedOut(db(), [] { return noClient(); });
    // Being signed out is an empty report, not an exception, and the session keeps waiting.
    EXPECT_EQ(runTask(awaited(signedOut.run())).toString(), "SyncReport(open 0, orders 0, cash 0, close 0, failed 0)");
    EXPECT_TRUE(m_fake.requests().empty());
}

TEST_F(SyncWorkerTest, RefusedRecordsWaitWithTheirErrorAndHoldTheClosingBack)
{
    addSession("s1", "pending_open", true);
    addOrder("o1", "s1", 10);
    addOrder("o2", "s1", 20);
    addMove("m1", "s1");
    m_fake.refuseRecord("o2", "refund_original_missing", "The refunded order is not here");
    // Replies with success but says nothing about the move that was sent. A record without a
    // verdict must not be taken as accepted, so it is stored as an error and sent again later.
    m_fake.on("/cash_moves", [](const test::RecordedRequest &) {
        return HttpResponse::json(200, Json{{"results", Json::object()}});
    });

    const SyncReport report = pass();
    // The two failures are the refused order o2 and the unanswered move m1; o1 was in the same
    // request as o2 and is accepted all the same.
    EXPECT_EQ(report.toString(), "SyncReport(open 1, orders 1, cash 0, close 0, failed 2)");
    EXPECT_EQ(order("o2").syncState, "error");
    EXPECT_EQ(order("o2").lastError, "refund_original_missing: The refunded order is not here");
    EXPECT_EQ(move("m1").syncState, "error");
    EXPECT_EQ(move("m1").lastError, "null: null") << "no result for a sent record";
    // The opening was accepted, so the session has moved on to waiting for its closing, which may
    // not go while o2 and m1 are outstanding.
    EXPECT_EQ(session("s1").syncState, "pending_close");
    EXPECT_TRUE(m_fake.requestsTo("/session/close").empty());

    m_fake.acceptRecord("o2");
    m_fake.clearOverrides();
    // Records in state "error" are tried again without any help. Order o1 is already synced, so
    // one order is counted here.
    const SyncReport later = pass();
    EXPECT_EQ(later.toString(), "SyncReport(open 0, orders 1, cash 1, close 1, failed 0)");
    EXPECT_EQ(order("o2").syncState, "synced");
    EXPECT_EQ(order("o2").lastError, std::nullopt);
    EXPECT_TRUE(order("o2").serverId.has_value());
    EXPECT_EQ(session("s1").syncState, "close_synced");
}

TEST_F(SyncWorkerTest, SessionOpeningFailures)
{
    // A refusal of one opening is stored on it; the other sessions' records go on and its own wait.
    addSession("s1");
    addSession("s2");
    addOrder("o1", "s1", 10);
    addOrder("o2", "s2", 20);
    m_fake.refuseRecord("s1", "config_closed", "This point of sale is archived");
    SyncReport report = pass();
    EXPECT_EQ(report.toString(), "SyncReport(open 1, orders 1, cash 0, close 0, failed 1)");
    EXPECT_EQ(session("s1").syncState, "pending_open");
    EXPECT_EQ(session("s1").lastError, "config_closed: This point of sale is archived");
    // Still "pending" and not "error": the order was held back because its session is unknown to
    // the back office, so it has no refusal of its own.
    EXPECT_EQ(order("o1").syncState, "pending");
    EXPECT_EQ(order("o2").syncState, "synced");

    // Accepted later: the error is cleared.
    m_fake.acceptRecord("s1");
    EXPECT_EQ(pass().orders, 1);
    EXPECT_EQ(session("s1").lastError, std::nullopt);

    // The network failing stops the pass before any cash move or order is sent.
    addSession("s3");
    addMove("m3", "s3");
    m_fake.clearRequests();
    m_fake.failRequests("/session/open", 1, "unreachable", "No route");
    report = pass();
    // A network failure is named as the reason for stopping and is not counted under failed, which
    // is for refused records.
    EXPECT_EQ(report.toString(), "SyncReport(open 0, orders 0, cash 0, close 0, failed 0, stopped: unreachable)");
    EXPECT_EQ(paths(), (std::vector<QString>{"/session/open"}));
}

TEST_F(SyncWorkerTest, ClosingRefusalsGoOnButNetworkFailuresStop)
{
    addSession("s1", "pending_close", true);
    db().insert(ApprovalLogsCompanion::insert("a1", "discount", at(3)));
    // The fake tells the closing of s1 from its opening by the "close:" prefix.
    m_fake.refuseRecord("close:s1", "access_denied", "Closing needs a manager");
    SyncReport report = pass();
    EXPECT_EQ(report.failed, 1);
    // Approvals come after closings in a pass, so this one going through shows that a refused
    // closing does not end the pass.
    EXPECT_EQ(report.approvals, 1);
    EXPECT_EQ(session("s1").syncState, "pending_close");
    EXPECT_EQ(session("s1").lastError, "access_denied: Closing needs a manager");

    m_fake.acceptRecord("close:s1");
    // A new approval is needed because a1 was already accepted by the first pass.
    db().insert(ApprovalLogsCompanion::insert("a2", "discount", at(4)));
    m_fake.failRequests("/session/close", 1, "timeout", "Too slow");
    report = pass();
    EXPECT_EQ(report.toString(), "SyncReport(open 0, orders 0, cash 0, close 0, failed 0, stopped: timeout)");
    // The same position after the closing now works the other way: the timeout ended the pass
    // before the approvals were reached.
    EXPECT_EQ(db().selectSingle<ApprovalLog>(Query().eq("uuid", "a2")).syncState, "pending");
}

TEST_F(SyncWorkerTest, LostAnswersEndWithEveryRecordOnceOnTheBackOffice)
{
    addSession("s1", "pending_open", true);
    db().transaction([this] {
        for (int i = 0; i < 60; ++i)
            addOrder(QStringLiteral("o%1").arg(i, 2, 10, QLatin1Char('0')), "s1", i);
    });
    addMove("m1", "s1");
    addMove("m2", "s1", "out");
    db().insert(KitchenVoidsCompanion::insert("v1", "s1", "o1", 10, "Coffee", 1.0, at(15)));
    db().insert(ApprovalLogsCompanion::insert("a1", "discount", at(3)));
    m_fake.refuseRecord("o07", "access_denied", "No");
    // The back office takes the records, but the first answer on each path is lost. The till
    // cannot tell this from a request that did not arrive, so it has to send them again.
    for (const char *path :
         {"/session/open", "/cash_moves", "/orders", "/kitchen_voids", "/session/close", "/approvals"})
        m_fake.dropAnswers(path, 1);

    const auto pending = m_worker.watchPending();
    // 63 is one session, 60 orders and two cash moves. The kitchen cancellation and the approval
    // are not part of this count.
    EXPECT_EQ(pending->value(), 63);
    int passes = 0;
    while (pending->value() > 1 && passes < 20) {
        const SyncReport report = pass();
        ++passes;
        // A pass may be cut short by a lost answer, but not by the refusal of o07.
        if (report.stoppedBy) {
            EXPECT_TRUE(report.stoppedBy->isNetwork()) << report.toString().toStdString();
        }
    }
    // The refused order keeps waiting with its error, and the closing waits for it.
    EXPECT_EQ(pending->value(), 2);
    EXPECT_EQ(order("o07").lastError, "access_denied: No");
    EXPECT_EQ(session("s1").syncState, "pending_close");

    // The closing goes only now, and its first answer is lost too: the next pass sends it again.
    m_fake.acceptRecord("o07");
    for (int i = 0; i < 5 && pending->value() > 0; ++i)
        pass();
    EXPECT_EQ(pending->value(), 0);
    EXPECT_EQ(session("s1").syncState, "close_synced");
    // Still 60 although the first slice came twice: the back office knows the records by their
    // uuid, so a repeat does not add a second one.
    EXPECT_EQ(m_fake.held("/orders").size(), 60u);
    EXPECT_EQ(m_fake.held("/cash_moves").size(), 2u);
    EXPECT_EQ(m_fake.held("/session/open").size(), 1u);
    EXPECT_EQ(m_fake.held("/session/close").size(), 1u);
    EXPECT_EQ(m_fake.held("/kitchen_voids").size(), 1u);
    EXPECT_EQ(m_fake.held("/approvals").size(), 1u);
    EXPECT_EQ(m_fake.timesReceived("/orders", "o00"), 2) << "the first slice's answer was lost";
    // Compares from the back office's side: what it holds must also be marked as synced on the
    // till.
    for (const auto &[uuid, record] : m_fake.held("/orders"))
        EXPECT_EQ(order(uuid).syncState, "synced") << uuid.toStdString();
}

// Warnings written while it lives.
class CapturedWarnings {
public:
    CapturedWarnings()
    {
        // The list is shared by all instances, so lines from an earlier one are dropped first.
        lines().clear();
        // Qt takes a plain function pointer here, so the lambda cannot capture anything; that is
        // why the lines are kept in a static list. Messages of other types are swallowed while
        // this handler is installed.
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                lines() << text;
        });
    }
    // Puts the former handler back, so later tests print their messages as usual.
    ~CapturedWarnings() { qInstallMessageHandler(m_previous); }
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

// A failure that is not the back office's refusal reaches every caller of the pass, and is told once per pass,
// awaited or not, with the record the pass stopped at.
TEST_F(SyncWorkerTest, FailuresOutsideTheBackOfficeReachEveryCallerAndAreToldOncePerPass)
{
    CapturedWarnings warnings;
    addSession("s1");
    // The request succeeds but the answer lacks the session id, so the failure lies in reading the
    // answer and is neither a refusal nor a network failure.
    m_fake.answer("/session/open", 200, Json{{"name", "POS/1"}});
    QFuture<SyncReport> first = m_worker.run();
    QFuture<SyncReport> second = m_worker.run();
    EXPECT_THROW(runTask(awaited(first)), FormatException);
    EXPECT_THROW(runTask(awaited(second)), FormatException);
    const QString told = u"FormatException: The session opening answer has no integer \"session_id\""
                         u" (at session opening s1)"_qs;
    // Exactly one line although two callers received the exception: the pass reports it, not those
    // who await it.
    EXPECT_EQ(warnings.lines(), QStringList{u"Sync stopped: "_qs + told});
    EXPECT_EQ(m_worker.lastFailure(), told);

    // A pass nobody awaits (the scheduler's) keeps its failure in its future and tells it all the same; the next
    // call starts afresh.
    QFuture<SyncReport> unobserved = m_worker.run();
    // Turns the event loop without awaiting the future, so nobody picks up the exception.
    // WaitForMoreEvents sleeps until something happens instead of spinning.
    while (!unobserved.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(warnings.lines().size(), 2);
    m_fake.clearOverrides();
    EXPECT_EQ(pass().opened, 1);
    // A successful pass clears the last failure; the lines already written stay at two.
    EXPECT_EQ(m_worker.lastFailure(), std::nullopt);
    EXPECT_EQ(warnings.lines().size(), 2);

    // A record the till cannot even put into words: the order that stopped the pass is named.
    addOrder("o1", "s1", 1);
    LocalOrderLinesCompanion broken;
    // A tax id that is not a number cannot be turned into the order's record. The session is open
    // by now, so the pass gets as far as this order.
    broken.taxIds = QStringLiteral("[1, \"VAT\"]");
    db().update(broken, Query().eq("uuid", "o1-l0"));
    EXPECT_ANY_THROW(pass());
    ASSERT_EQ(warnings.lines().size(), 3);
    EXPECT_TRUE(warnings.lines().back().startsWith(u"Sync stopped: "_qs));
    EXPECT_TRUE(warnings.lines().back().endsWith(u" (at order o1)"_qs)) << warnings.lines().back().toStdString();
}

// Refused kitchen cancellations and approval records keep their refusal and are listed as refused, not as
// waiting; they go again with the next passes, like refused orders, until the back office takes them.
TEST_F(SyncWorkerTest, RefusedCancellationsAndApprovalsAreMarkedWithTheirReason)
{
    addSession("s1", "open_synced");
    for (const char *uuid : {"v1", "v2"})
        db().insert(KitchenVoidsCompanion::insert(uuid, "s1", "o1", 10, "Coffee", 1.0, at(15),
                                                  QStringLiteral("Order o1"), std::optional<QString>(),
                                                  QStringLiteral("Mona")));
    for (const char *uuid : {"a1", "a2"})
        db().insert(
            ApprovalLogsCompanion::insert(uuid, "no_sale", at(41), std::optional<QString>(QStringLiteral("s1"))));
    m_fake.refuseRecord("v1", "bad_product", "Unknown product 10");
    m_fake.refuseRecord("a1", "access_denied", "Not allowed");

    const SyncReport report = pass();
    EXPECT_EQ(report.voids, 1);
    EXPECT_EQ(report.approvals, 1);
    const auto state = [this](const char *uuid) {
        // Looks among the cancellations first and then among the approvals, so a uuid may be used
        // in one of the two tables only.
        const auto void_ = db().selectOptional<KitchenVoid>(Query().eq("uuid", uuid));
        return void_ ? void_->syncState : db().selectSingle<ApprovalLog>(Query().eq("uuid", uuid)).syncState;
    };
    // Unlike a refused order, which changes to "error", a refused cancellation or approval keeps
    // the state "pending". The refusal is stored apart, which is why the list below can show the
    // item as an error.
    EXPECT_EQ(state("v1"), "pending");
    EXPECT_EQ(state("a1"), "pending");
    EXPECT_EQ(state("v2"), "synced");
    EXPECT_EQ(state("a2"), "synced");

    const std::vector<PendingItem> items = runTask(PendingUploads(db()).list(true));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, PendingKind::approval);
    EXPECT_TRUE(items[0].isError);
    // The code access_denied has a reason of its own, while bad_product below falls under the
    // general "refused". The message leaves the code out.
    EXPECT_EQ(items[0].reason, PendingReason::accessDenied);
    EXPECT_EQ(items[0].message(), "Not allowed");
    EXPECT_EQ(items[1].kind, PendingKind::kitchenVoid);
    EXPECT_EQ(items[1].name, "Coffee · Order o1");
    EXPECT_EQ(items[1].reason, PendingReason::refused);
    // The stored error keeps code and message joined by a colon, and a cancellation has no amount
    // of its own, so 0 is sent.
    EXPECT_EQ(items[1].toServerJson(), Json::parse(R"({"uuid":"v1","kind":"kitchen_void","name":"Coffee · Order o1",
        "amount":0,"time":"2026-03-01T10:15:00.912Z","is_error":true,
        "last_error":"bad_product: Unknown product 10"})"));

    // Sent again, and taken this time: nothing is left, refusals included.
    m_fake.acceptRecord("v1");
    m_fake.acceptRecord("a1");
    m_fake.clearRequests();
    const SyncReport again = pass();
    EXPECT_EQ(again.voids, 1);
    EXPECT_EQ(again.approvals, 1);
    EXPECT_EQ(state("v1"), "synced");
    EXPECT_EQ(state("a1"), "synced");
    EXPECT_TRUE(runTask(PendingUploads(db()).list(true)).empty());
    // Acceptance has to remove the stored refusals too, otherwise they would outlive the records
    // they belong to.
    EXPECT_TRUE(UploadRefusals::load(db()).empty());
}

TEST_F(SyncWorkerTest, AcknowledgementsAcceptNotFoundAndRetryOtherRefusals)
{
    db().insert(RemoteInboxCompanion::insert("r1", "received", at(1)));
    // "rejected" is the till's own verdict on the remote order, to be passed on like "received".
    // It has nothing to do with the back office refusing the acknowledgement itself.
    db().insert(RemoteInboxCompanion::insert("r2", "rejected", at(2), {}, {},
                                             std::optional<QString>(QStringLiteral("Product unknown"))));
    db().insert(RemoteInboxCompanion::insert("r3", "received", at(3)));
    m_fake.refuseRecord("r2", "not_found", "Gone");
    m_fake.refuseRecord("r3", "busy", "Later");
    // Called directly instead of through a pass, so the client is supplied by the test.
    runTask(m_worker.pushRemoteAcks(OdooApi(m_fake.address(), QStringLiteral("device-token-1"))));
    const auto acked = [this](const char *uuid) {
        return db().selectSingle<RemoteInboxData>(Query().eq("remote_uuid", uuid)).acked;
    };
    EXPECT_TRUE(acked("r1"));
    // "not_found" means the back office no longer has the order, so repeating the acknowledgement
    // could not achieve anything and it counts as done. "busy" may pass, so r3 stays open.
    EXPECT_TRUE(acked("r2"));
    EXPECT_FALSE(acked("r3"));
}

// A kitchen cancellation is recorded before its ticket prints and taken back if the printer fails: while its
// send has no recorded answer, the back office does not hear of it.
TEST_F(SyncWorkerTest, ACancellationWaitsForItsKitchenSendsAnswer)
{
    addSession("s1");
    db().insert(KitchenVoidsCompanion::insert("v1", "s1", "o1", 10, "Coffee", 1.0, at(15)));
    db().insert(KitchenVoidsCompanion::insert("v2", "s1", "o2", 10, "Coffee", 1.0, at(16)));
    // The key names the order and then the send, so it holds back the cancellation of o1 but not
    // that of o2.
    const QString mark = PrintService::unconfirmedKeyPrefix() + u"o1/send-1"_qs;
    db().setValue(mark, u"{}"_qs);
    pass();
    std::vector<QString> held;
    for (const auto &[uuid, record] : m_fake.held("/kitchen_voids"))
        held.push_back(uuid);
    EXPECT_EQ(held, std::vector<QString>{u"v2"_qs});

    // Removing the mark stands for the send having its answer; v1 then goes with the next pass.
    db().remove<KeyValue>(Query().eq("key", mark));
    pass();
    EXPECT_EQ(m_fake.held("/kitchen_voids").size(), 2u);
    EXPECT_EQ(db().select<KitchenVoid>(Query().eq("sync_state", "pending")).size(), 0u);
}

TEST_F(SyncWorkerTest, PendingCountFollowsTheThreeTables)
{
    // Watched once, before anything is stored: the later values show that the count follows
    // inserts and uploads by itself.
    const auto pending = m_worker.watchPending();
    EXPECT_EQ(pending->value(), 0);
    addSession("s1", "pending_close", true);
    addOrder("o1", "s1", 1);
    addOrder("d1", "s1", 2, 1, 0, {}, "draft");
    addMove("m1", "s1");
    db().insert(KitchenVoidsCompanion::insert("v1", "s1", "o1", 10, "Coffee", 1.0, at(15)));
    // The session's closing, the paid order and the cash move make three. The draft and the
    // kitchen cancellation are left out.
    EXPECT_EQ(pending->value(), 3);
    pass();
    EXPECT_EQ(pending->value(), 0);
}

} // namespace
} // namespace zarvo

namespace zarvo {
namespace {

// The till closes while a pass waits for the back office: when the answer comes, the pass ends there and touches
// neither the gone worker nor the store.
TEST(SyncWorkerLifetime, APassWhoseWorkerIsGoneEndsAtItsNextAnswer)
{
    test::TempStore store;
    FakeBackOffice fake;
    store.db().insert(LocalSessionsCompanion::insert(
        "s1", 1, at(0), {}, {}, QStringLiteral("opened"), 100.0, std::optional<QString>(), QStringLiteral("admin"),
        std::int64_t(7), QStringLiteral("Mona"), std::optional<DateTime>(), std::optional<double>(),
        std::optional<QString>(), 1, {}, QStringLiteral("pending_open")));
    // Holding the answers keeps the pass suspended in the middle of its first request, which is
    // the moment under test.
    fake.holdAnswers();
    bool asked = false;
    fake.whenRequested([&asked](const auto &) { asked = true; });
    // Held by pointer and not by the fixture, because the worker has to be destroyed halfway while
    // store and fake live on.
    auto worker = std::make_unique<SyncWorker>(store.db(), [address = fake.address()] { return clientFor(address); });
    QFuture<SyncReport> pass = worker->run();
    // Waits until the request has arrived; destroying the worker earlier would test a pass that
    // had not yet asked anything.
    ASSERT_TRUE(test::waitUntil([&asked] { return asked; }));
    worker.reset();
    fake.releaseAnswers();
    // The future outlives the worker and must still finish, or whoever awaits it would wait
    // forever.
    ASSERT_TRUE(test::waitUntil([&pass] { return pass.isFinished(); }));
    // The answer did arrive, yet the opening stays unsent in the till's eyes; the next start sends
    // it again.
    EXPECT_EQ(store.db().selectSingle<LocalSession>(Query().eq("uuid", "s1")).syncState,
              QStringLiteral("pending_open"));
}

} // namespace
} // namespace zarvo
