/*
 * Checks how records waiting in the local database are turned into a list of pending uploads, each
 * with a kind, a reason for waiting and a text for the user or the server. The fixture tests write
 * sessions, orders, cash moves and approvals straight into a temporary store, then run the listing
 * task to its end and compare the items. No server takes part: connectivity is just the flag
 * passed to the listing. A last test checks the splitting of stored refusals and the enum names
 * without a database.
 */
#include "sync/pending_uploads.h"

#include "data/app_database.h"
#include "data/device_tables.h"
#include "data/sales_tables.h"

#include "support/run_task.h"
#include "support/temp_store.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::runTask;

// Microseconds in every time, as the machine's clock gives them: the wire carries milliseconds only.
constexpr std::int64_t kStart = 1772359200912351; // 2026-03-01T10:00:00.912351Z

DateTime at(int minute)
{
    // The cast must come before the multiplication: at(60) needs 3,600,000,000 microseconds, which
    // overflows a 32-bit int.
    return DateTime::utc(kStart + std::int64_t(minute) * 60'000'000);
}

// GoogleTest builds a new fixture for each test, so rows added by one test do not reach the next.
class PendingUploadsTest : public ::testing::Test {
protected:
    AppDatabase &db() { return m_store.db(); }
    // The temporary PendingUploads lives until the end of the full expression, so it still exists
    // while runTask waits for the result.
    std::vector<PendingItem> list(bool online) { return runTask(PendingUploads(db()).list(online)); }
    // Returns a reference into the given vector, so the vector must outlive its use. A missing
    // uuid throws, which GoogleTest reports as a failure of the running test.
    const PendingItem &item(const std::vector<PendingItem> &items, const QString &uuid)
    {
        for (const PendingItem &candidate : items) {
            if (candidate.uuid == uuid)
                return candidate;
        }
        throw std::logic_error("not listed: " + uuid.toStdString());
    }

    // closed sets the state, the closing time at(60) and the closing amount 250 together, but
    // leaves syncState to the caller. A session can thus be closed while its opening is still
    // pending.
    void addSession(const QString &uuid, const QString &syncState, bool closed = false,
                    std::optional<QString> lastError = {})
    {
        db().insert(LocalSessionsCompanion::insert(
            uuid, 1, at(0), {}, {}, closed ? QStringLiteral("closed") : QStringLiteral("opened"), 100.0, {}, {}, {},
            QStringLiteral("Mona"), closed ? std::optional<DateTime>(at(60)) : std::optional<DateTime>(),
            closed ? std::optional<double>(250.0) : std::optional<double>(), {}, {}, {}, syncState, lastError));
    }
    // Passing refundOf is what makes the row a refund: o-refund names o-next and is expected as
    // PendingKind::refund, not order.
    void addOrder(const QString &uuid, const QString &session, const QString &syncState = QStringLiteral("pending"),
                  std::optional<QString> lastError = {}, std::optional<QString> refundOf = {})
    {
        db().insert(LocalOrdersCompanion::insert(uuid, session, QStringLiteral("Order ") + uuid, 1, at(5), {}, {}, {},
                                                 {}, {}, QStringLiteral("paid"), std::optional<DateTime>(at(6)), 12.5,
                                                 {}, {}, {}, syncState, {}, lastError, refundOf));
    }

    test::TempStore m_store;
};

TEST_F(PendingUploadsTest, ReasonsOnlineAndOffline)
{
    addSession("s-open", "pending_open");
    addSession("s-close", "pending_close", true);
    // Already finished, like o-synced below: both must stay out of the list.
    addSession("s-done", "close_synced", true);
    addOrder("o-wait", "s-open");
    addOrder("o-next", "s-close");
    addOrder("o-refund", "s-close", "error", QStringLiteral("refund_original_missing: Original not found"),
             QStringLiteral("o-next"));
    addOrder("o-denied", "s-close", "error", QStringLiteral("access_denied: No rights"));
    addOrder("o-null", "s-close", "error", QStringLiteral("null: null"));
    addOrder("o-notsynced", "s-close", "error", QStringLiteral("session_not_synced: Open first"));
    addOrder("o-synced", "s-close", "synced");
    db().insert(LocalCashMovesCompanion::insert("m-out", "s-open", "out", 20.0, "Change", at(7)));
    db().insert(ApprovalLogsCompanion::insert("a-order", "discount", at(8), {}, {},
                                              std::optional<QString>(QStringLiteral("Order 9"))));
    db().insert(ApprovalLogsCompanion::insert("a-plain", "drawer", at(9)));
    db().insert(KitchenVoidsCompanion::insert("v1", "s-open", "o1", 10, "Coffee", 1.0, at(15)));

    // A stored refusal keeps its reason in both columns, while rows without one change to offline
    // when there is no connection.
    struct Case {
        const char *uuid;
        PendingKind kind;
        PendingReason online;
        PendingReason offline;
    };
    const Case cases[] = {
        {"s-open", PendingKind::sessionOpen, PendingReason::nextSync, PendingReason::offline},
        {"s-close", PendingKind::sessionClose, PendingReason::closeWaitsForRecords, PendingReason::offline},
        {"o-wait", PendingKind::order, PendingReason::sessionNotSynced, PendingReason::offline},
        {"o-next", PendingKind::order, PendingReason::nextSync, PendingReason::offline},
        {"o-refund", PendingKind::refund, PendingReason::refundOriginalMissing, PendingReason::refundOriginalMissing},
        {"o-denied", PendingKind::order, PendingReason::accessDenied, PendingReason::accessDenied},
        {"o-null", PendingKind::order, PendingReason::refused, PendingReason::refused},
        {"o-notsynced", PendingKind::order, PendingReason::sessionNotSynced, PendingReason::sessionNotSynced},
        {"m-out", PendingKind::cashOut, PendingReason::sessionNotSynced, PendingReason::offline},
        {"a-order", PendingKind::approval, PendingReason::nextSync, PendingReason::offline},
        {"a-plain", PendingKind::approval, PendingReason::nextSync, PendingReason::offline},
    };
    for (const bool online : {true, false}) {
        const std::vector<PendingItem> items = list(online);
        // Stops before the lookups if the count differs. Equal counts plus a successful lookup of
        // each distinct uuid mean that nothing extra is listed.
        ASSERT_EQ(items.size(), std::size(cases)) << "kitchen cancellations and synced records are not listed";
        for (const Case &c : cases) {
            const PendingItem &listed = item(items, c.uuid);
            EXPECT_EQ(listed.kind, c.kind) << c.uuid;
            // Compared as text so that a failure prints the reason's name.
            EXPECT_EQ(toString(listed.reason), toString(online ? c.online : c.offline)) << c.uuid << " " << online;
        }
    }

    const std::vector<PendingItem> items = list(true);
    EXPECT_EQ(items.front().uuid, "s-open") << "sessions first, then orders, cash moves and approvals";
    EXPECT_EQ(items.back().uuid, "a-plain");
    // The move was stored as 20.0; money going out is listed with a minus sign.
    EXPECT_EQ(item(items, "m-out").amount, -20.0);
    EXPECT_EQ(item(items, "a-order").name, "discount · Order 9");
    EXPECT_EQ(item(items, "a-plain").name, "drawer");
    EXPECT_EQ(item(items, "o-denied").message(), "No rights");
    EXPECT_EQ(item(items, "o-null").message(), "null");
    EXPECT_TRUE(item(items, "o-null").isError);
    // A closed session shows its closing figures, not the opening 100.0 and at(0).
    EXPECT_EQ(item(items, "s-close").amount, 250.0);
    EXPECT_EQ(item(items, "s-close").time, at(60));
    // The time drops from .912351 to .912 seconds, and an absent error becomes an empty string.
    EXPECT_EQ(item(items, "a-plain").toServerJson(),
              Json::parse(R"({"uuid":"a-plain","kind":"approval","name":"drawer","amount":0,
                  "time":"2026-03-01T10:09:00.912Z","is_error":false,"last_error":""})"));
    // The server gets the stored text with its code, whereas message() gives only "No rights".
    EXPECT_EQ(item(items, "o-denied").toServerJson()["last_error"], "access_denied: No rights");
    EXPECT_EQ(item(items, "o-refund").toServerJson()["kind"], "refund");

    // Once every record of the closed session is on the server its closing simply waits for the next pass.
    LocalOrdersCompanion synced;
    synced.syncState = QStringLiteral("synced");
    // Covers the refused orders too, since any unsynced order of s-close would keep its closing
    // waiting.
    db().update(synced, Query().eq("session_uuid", "s-close"));
    EXPECT_EQ(item(list(true), "s-close").reason, PendingReason::nextSync);
}

TEST_F(PendingUploadsTest, SessionRefusalsAndOneItemForASessionClosedBeforeItsOpening)
{
    // Closed locally but never opened on the server: it gives one item, for the opening, and none
    // for the closing.
    addSession("s1", "pending_open", true);
    addSession("s2", "pending_close", true, QStringLiteral("close_failed: Session has unposted entries"));
    addSession("s3", "pending_open", false, QStringLiteral("config_closed: Archived"));
    const std::vector<PendingItem> items = list(true);
    // Must be an ASSERT, because the lines below index the vector directly.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, PendingKind::sessionOpen);
    EXPECT_EQ(items[0].name, "Mona");
    EXPECT_EQ(items[1].reason, PendingReason::closeFailed);
    EXPECT_EQ(items[1].message(), "Session has unposted entries");
    // config_closed has no reason of its own here, so it falls back to refused. The item is an
    // error although its sync state is pending_open, not error.
    EXPECT_EQ(items[2].reason, PendingReason::refused);
    EXPECT_TRUE(items[2].isError);
}

TEST(PendingItemTest, CodeAndMessageOfStoredRefusals)
{
    // Spaces around the code are trimmed.
    EXPECT_EQ(PendingItem::codeOf(QStringLiteral("  access_denied : No")), "access_denied");
    EXPECT_EQ(PendingItem::codeOf(QStringLiteral("plain")), "plain");
    EXPECT_EQ(PendingItem::codeOf(std::nullopt), "");
    PendingItem item;
    // Without a colon the whole text serves as both code and message.
    item.lastError = QStringLiteral("no separator");
    EXPECT_EQ(item.message(), "no separator");
    // Only the first colon separates, so later ones stay in the message.
    item.lastError = QStringLiteral("code: a: b");
    EXPECT_EQ(item.message(), "a: b");
    item.lastError.reset();
    EXPECT_EQ(item.message(), "");
    EXPECT_EQ(toString(PendingKind::cashOut), "PendingKind.cashOut");
    EXPECT_EQ(toString(PendingReason::closeWaitsForRecords), "PendingReason.closeWaitsForRecords");
}

} // namespace
} // namespace zarvo
