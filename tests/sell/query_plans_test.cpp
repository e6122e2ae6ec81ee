#include "support/sell_payments_fixture.h"

#include "data/device_tables.h"
#include "data/sales_tables.h"
#include "sell/credit_ledger.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QRegularExpression>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <set>

namespace zarvo {
namespace {

using test::SellPaymentsFixture;

// Tables that grow with every sale for the life of the till: a pass over one of them costs more every day.
const std::set<QString> kHistoryTables = {"local_sessions", "local_orders",     "local_order_lines",
                                          "local_payments", "local_cash_moves", "kitchen_sent",
                                          "kitchen_voids",  "approval_logs",    "remote_inbox"};

// The text of every statement run on any connection of this program while recording is on, as prepared
// (values stay "?").
std::vector<QString> *g_recording = nullptr;

int recordStatement(unsigned type, void *, void *statement, void *)
{
    if (type == SQLITE_TRACE_STMT && g_recording) {
        if (const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement)))
            g_recording->push_back(QString::fromUtf8(sql));
    }
    return 0;
}

int traceConnection(sqlite3 *connection, char **, const sqlite3_api_routines *)
{
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, &recordStatement, nullptr);
    return SQLITE_OK;
}

// Constructed before the sales fixture, so that the store's connection, opened by the fixture, is traced.
struct TracedConnections {
    TracedConnections()
    {
        static const bool installed = [] {
            return sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&traceConnection)) == SQLITE_OK;
        }();
        EXPECT_TRUE(installed);
    }
};

class QueryPlanTest : private TracedConnections, public SellPaymentsFixture {
protected:
    void SetUp() override { m_session = openTill(); }
    void TearDown() override { g_recording = nullptr; }

    // Runs `path` and fails for every statement it ran whose plan passes over a whole history table (a
    // SCAN, through an index or not), naming the statement and its plan.
    template <class F> void expectNoHistoryScan(const char *what, F &&path)
    {
        SCOPED_TRACE(what);
        std::vector<QString> statements;
        g_recording = &statements;
        path();
        g_recording = nullptr;
        ASSERT_FALSE(statements.empty());

        // Plans depend on the schema only (no statistics are gathered), so a second connection shows them.
        SQLite::Database planner(m_database->path().toStdString(), SQLite::OPEN_READONLY);
        std::set<QString> seen;
        static const QRegularExpression kWrite(QStringLiteral("^\\s*(SELECT|UPDATE|DELETE|INSERT|WITH)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression kScan(QStringLiteral("^SCAN (\\w+)"));
        for (const QString &sql : statements) {
            if (!seen.insert(sql).second || !kWrite.match(sql).hasMatch())
                continue;
            SQLite::Statement explain(planner, "EXPLAIN QUERY PLAN " + sql.toStdString());
            QStringList plan;
            bool scansHistory = false;
            while (explain.executeStep()) {
                const QString detail = QString::fromStdString(explain.getColumn("detail").getString());
                plan << detail;
                const QRegularExpressionMatch scan = kScan.match(detail);
                if (scan.hasMatch())
                    scansHistory = scansHistory || kHistoryTables.contains(tableOf(sql, scan.captured(1)));
            }
            EXPECT_FALSE(scansHistory) << sql.toStdString() << "\n  " << plan.join("\n  ").toStdString();
        }
    }

    // The table behind a name in a plan: the name itself, or the table it aliases in the statement.
    static QString tableOf(const QString &sql, const QString &name)
    {
        const QRegularExpression alias(QStringLiteral("\"?(\\w+)\"? AS %1\\b").arg(QRegularExpression::escape(name)));
        const QRegularExpressionMatch match = alias.match(sql);
        return match.hasMatch() ? match.captured(1) : name;
    }

    LocalOrder draftOfLines(int lines)
    {
        const LocalOrder draft = sell().draftFor(cashier(), m_session.uuid);
        for (int i = 0; i < lines; ++i)
            sell().addProduct(draft.uuid, product(i % 2 ? kCoffeeId : kSandwichId), QStringLiteral("note %1").arg(i));
        return sell().order(draft.uuid);
    }

    // What an upload pass selects, as the upload worker is to select it: the waiting records of each kind,
    // the sessions of the waiting records that the back office knows, each order's lines and payments, and
    // the records that hold back the closing of a session. Also the count of waiting records.
    void selectForUpload()
    {
        AppDatabase &store = db();
        const QString state = QStringLiteral("sync_state");
        const std::vector<QString> waiting = {QStringLiteral("pending"), QStringLiteral("error")};
        store.select<LocalSession>(Query().eq(state, QStringLiteral("pending_open")));
        const auto moves = store.select<LocalCashMove>(Query().in(state, waiting));
        const auto orders = store.select<LocalOrder>(Query()
                                                         .eq(QStringLiteral("state"), QStringLiteral("paid"))
                                                         .in(state, waiting)
                                                         .orderBy(QStringLiteral("paid_at")));
        std::vector<QString> sessions;
        for (const LocalCashMove &move : moves)
            sessions.push_back(move.sessionUuid);
        for (const LocalOrder &order : orders)
            sessions.push_back(order.sessionUuid);
        store.select<LocalSession>(
            Query().in(QStringLiteral("uuid"), sessions).ne(state, QStringLiteral("pending_open")));
        for (const LocalOrder &order : orders) {
            store.select<LocalOrderLine>(
                Query().eq(QStringLiteral("order_uuid"), order.uuid).orderBy(QStringLiteral("position")));
            store.select<LocalPayment>(Query().eq(QStringLiteral("order_uuid"), order.uuid));
        }
        store.select<KitchenVoid>(Query().eq(state, QStringLiteral("pending")));
        for (const LocalSession &closing :
             store.select<LocalSession>(Query().eq(state, QStringLiteral("pending_close")))) {
            const QString session = QStringLiteral("session_uuid");
            store.select<LocalOrder>(Query()
                                         .eq(session, closing.uuid)
                                         .eq(QStringLiteral("state"), QStringLiteral("paid"))
                                         .ne(state, QStringLiteral("synced"))
                                         .limit(1));
            store.select<LocalCashMove>(Query().eq(session, closing.uuid).ne(state, QStringLiteral("synced")).limit(1));
        }
        store.select<ApprovalLog>(Query().eq(state, QStringLiteral("pending")));
        store.select<RemoteInboxData>(Query().eq(QStringLiteral("acked"), false));
        store.rawSelect(
            QStringLiteral("SELECT (SELECT COUNT(*) FROM local_orders WHERE sync_state = 'pending' AND state = 'paid')"
                           " + (SELECT COUNT(*) FROM local_orders WHERE sync_state = 'error' AND state = 'paid')"
                           " + (SELECT COUNT(*) FROM local_cash_moves WHERE sync_state = 'pending')"
                           " + (SELECT COUNT(*) FROM local_cash_moves WHERE sync_state = 'error')"
                           " + (SELECT COUNT(*) FROM local_sessions WHERE sync_state = 'pending_open')"
                           " + (SELECT COUNT(*) FROM local_sessions WHERE sync_state = 'pending_close')"));
    }

    // What the session report reads of the session, as the report is to read it: its paid orders, their
    // lines and payments, its cash moves and its kitchen cancellations.
    void selectForSessionReport(const QString &sessionUuid)
    {
        AppDatabase &store = db();
        const QString session = QStringLiteral("session_uuid");
        std::vector<QString> orders;
        for (const LocalOrder &order : store.select<LocalOrder>(
                 Query().eq(session, sessionUuid).eq(QStringLiteral("state"), QStringLiteral("paid"))))
            orders.push_back(order.uuid);
        store.select<LocalOrderLine>(Query().in(QStringLiteral("order_uuid"), orders));
        store.select<LocalPayment>(Query().in(QStringLiteral("order_uuid"), orders));
        store.select<LocalCashMove>(Query().eq(session, sessionUuid).orderBy(QStringLiteral("created_at")));
        store.select<KitchenVoid>(Query().eq(session, sessionUuid));
    }

    LocalSession m_session;
};

TEST_F(QueryPlanTest, TheTillsEverydayPathsLookRowsUpThroughIndexes)
{
    // Some of everything, so that every path meets rows of its kind.
    const LocalOrder sale = paidSale(m_session.uuid, {kPlatterId, kCakeId, kCakeId}, kCustomerId, 20.0);
    sell().addCashMove(5, cashier(), QStringLiteral("float"), m_session.uuid, QStringLiteral("in"));
    sell().logApproval(QStringLiteral("discount"), QStringLiteral("Mona"), 7, {}, QStringLiteral("Mona"),
                       m_session.uuid);

    LocalOrder draft = draftOfLines(6);
    expectNoHistoryScan("tap", [&] {
        sell().addProduct(draft.uuid, product(kCoffeeId));
        sell().addProduct(draft.uuid, product(kCoffeeId));
        sell().addProduct(draft.uuid, product(kWaterId));
        sell().setQty(sell().linesOf(draft.uuid).front().uuid, 3);
        sell().draftFor(cashier(), m_session.uuid, {.guests = 2, .newBill = false, .tableId = kTableId});
    });
    expectNoHistoryScan("payment", [&] {
        const QString payment = sell().addPayment(draft.uuid, method(kCardId), 5);
        sell().setPaymentAmount(payment, sell().order(draft.uuid).amountTotal);
        draft = sell().validate(draft.uuid);
    });
    expectNoHistoryScan("refund", [&] {
        sell().refundableOrders(m_session.uuid);
        ASSERT_TRUE(sell().findPaidOrder(sale.name));
        const std::vector<RefundableLine> lines = sell().refundableLines(sale.uuid);
        const LineQuantities quantities = {{lines.front().line.uuid, 1.0}};
        sell().refundAmount(lines, quantities);
        const LocalOrder refund = sell().createRefund(cashier(), m_session.uuid, sale.uuid, quantities);
        sell().setQty(sell().linesOf(refund.uuid).front().uuid, -0.5);
        sell().discardDraft(refund.uuid);
    });
    const LocalOrder bill = draftOfLines(4);
    db().insert(KitchenSentCompanion::insert(bill.uuid,
                                             SellService::kitchenLineKey(kCoffeeId, QStringLiteral("note 1")),
                                             kCoffeeId, QStringLiteral("Coffee"), 1, QStringLiteral("note 1")));
    expectNoHistoryScan("split", [&] {
        const std::vector<LocalOrderLine> lines = sell().linesOf(bill.uuid);
        sell().takesBackSentItems(lines[1].uuid, 0);
        sell().splitOrder(bill.uuid, {{lines[1].uuid, 1.0}}, cashier());
    });
    sell().discardDraft(bill.uuid);
    expectNoHistoryScan("upload", [&] { selectForUpload(); });
    expectNoHistoryScan("session report", [&] { selectForSessionReport(m_session.uuid); });
    expectNoHistoryScan("customer credit", [&] {
        CreditLedger ledger(db());
        EXPECT_EQ(ledger.openOrders(kCustomerId).size(), 1U);
        EXPECT_EQ(ledger.balance(kCustomerId), 20.0);
        EXPECT_EQ(ledger.balances().size(), 1U);
    });
    for (const LocalOrder &open : db().select<LocalOrder>(Query().eq(QStringLiteral("state"), QStringLiteral("draft"))))
        sell().discardDraft(open.uuid);
    sell().draftFor(cashier(), m_session.uuid);
    expectNoHistoryScan("close", [&] { sell().closeSession(m_session.uuid, std::nullopt, 120); });
}

TEST_F(QueryPlanTest, AWholeTableReadIsCaught)
{
    // The check itself: a read by a column without an index is reported.
    EXPECT_NONFATAL_FAILURE(
        expectNoHistoryScan(
            "unindexed",
            [&] { db().select<LocalOrder>(Query().eq(QStringLiteral("employee_name"), QStringLiteral("Mona"))); }),
        "SCAN local_orders");
}

} // namespace
} // namespace zarvo
