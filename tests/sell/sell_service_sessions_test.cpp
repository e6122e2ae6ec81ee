/*
 * Checks how sell() opens, hands over and closes a till session, and what a refusal leaves behind.
 * A test gets its session from openTill or startSession, may add orders through the draft helpers,
 * then reads returned rows, live views or the stored counter of Z numbers. Closing has the most
 * rules: it deletes empty drafts, is stopped by drafts with content, takes the next Z number and
 * picks the sync state.
 */
#include "support/sell_fixture.h"

#include "data/device_tables.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::SellFixture;

class SellSessionsTest : public SellFixture {
protected:
    // Returns the refusal by value so a test can read its kind and message. If the close succeeds,
    // a failure is recorded and NotFound serves as a filler that no caller here expects. Other
    // exception types pass through.
    SellException closeFailure(const QString &sessionUuid)
    {
        try {
            sell().closeSession(sessionUuid, std::nullopt, 0);
        } catch (const SellException &failure) {
            return failure;
        }
        ADD_FAILURE() << "the close went through";
        return SellException(SellCode::NotFound);
    }
    // Writes the row directly, and the companion carries only syncState, so the session's other
    // columns keep their values.
    void setSyncState(const QString &sessionUuid, const QString &state)
    {
        LocalSessionsCompanion change;
        change.syncState = state;
        db().update(change, Query().eq(QStringLiteral("uuid"), sessionUuid));
    }
};

TEST_F(SellSessionsTest, StartWritesTheOpeningAndTheDefaults)
{
    // The half cent rounds away from zero, so an opening float of 100.005 is stored as 100.01.
    const LocalSession session =
        sell().startSession({std::int64_t(7), QStringLiteral("Mona")}, kConfigId, QString(), 100.005);
    EXPECT_EQ(session.uuid, u"uuid-1");
    EXPECT_EQ(session.configId, kConfigId);
    EXPECT_EQ(session.state, u"opened");
    EXPECT_EQ(session.openingCash, 100.01);
    EXPECT_EQ(session.openingNotes, std::optional(QString()));
    EXPECT_EQ(session.openedAt, DateTime::utc(kStartMicros));
    EXPECT_EQ(session.openedBy, u"Mona");
    EXPECT_EQ(session.cashierEmployeeId, std::optional<std::int64_t>(7));
    EXPECT_EQ(session.cashierName, u"Mona");
    EXPECT_EQ(session.nextSequence, 1);
    EXPECT_EQ(session.syncState, u"pending_open");
    EXPECT_EQ(session.zNumber, std::nullopt);
    EXPECT_EQ(session.closedAt, std::nullopt);
}

TEST_F(SellSessionsTest, OpeningCashAndOneOpenSessionPerConfiguration)
{
    EXPECT_EQ(sell().startSession(cashier(), 3, std::nullopt, 0).openingCash, 0.0);
    // The sign is judged after rounding to cents: -0.004 becomes 0 and is accepted, while -0.01
    // below survives rounding and is refused.
    EXPECT_EQ(sell().startSession(cashier(), 4, std::nullopt, -0.004).openingCash, 0.0);
    const QString before = salesSnapshot();
    try {
        sell().startSession(cashier(), 5, std::nullopt, -0.01);
        ADD_FAILURE();
    } catch (const SellException &failure) {
        EXPECT_EQ(failure.kind(), SellCode::NegativeAmount);
    }
    // Configuration 3 already has an open session, so this call breaks two rules. NegativeAmount
    // must win, which fixes the order of the checks.
    try {
        sell().startSession(cashier(), 3, std::nullopt, -1);
        ADD_FAILURE();
    } catch (const SellException &failure) {
        EXPECT_EQ(failure.kind(), SellCode::NegativeAmount);
    }
    try {
        sell().startSession(cashier(), 3, std::nullopt, 50);
        ADD_FAILURE();
    } catch (const SellException &failure) {
        EXPECT_EQ(failure.kind(), SellCode::SessionAlreadyOpen);
    }
    EXPECT_EQ(salesSnapshot(), before);
}

TEST_F(SellSessionsTest, OpenSessionIsWatchedUntilTheClose)
{
    // The view is taken before any session exists, so it has to follow both the start and the
    // close by itself.
    const auto watched = sell().watchOpenSession(kConfigId);
    EXPECT_EQ(watched->value(), std::nullopt);
    EXPECT_EQ(sell().openSession(kConfigId), std::nullopt);

    const LocalSession session = openTill();
    sell().startSession(cashier(), kConfigId + 1, std::nullopt, 0);
    ASSERT_TRUE(watched->value());
    EXPECT_EQ(watched->value()->uuid, session.uuid);
    EXPECT_EQ(sell().openSession(kConfigId)->uuid, session.uuid);

    sell().closeSession(session.uuid, std::nullopt, 0);
    EXPECT_EQ(watched->value(), std::nullopt);
    EXPECT_EQ(sell().openSession(kConfigId), std::nullopt);
}

TEST_F(SellSessionsTest, SessionOrdersNewestFirst)
{
    const LocalSession session = openTill();
    const auto orders = sell().watchSessionOrders(session.uuid);
    EXPECT_TRUE(orders->value().empty());
    const LocalOrder first = draftWith(session.uuid, {kCoffeeId});
    const LocalOrder second = draftWith(session.uuid, {kCoffeeId});
    // Paying the older order last changes its row but must not lift it above the newer one; the
    // list follows creation, not the latest change.
    markPaid(first.uuid);
    ASSERT_EQ(orders->value().size(), 2u);
    EXPECT_EQ(orders->value()[0].uuid, second.uuid);
    EXPECT_EQ(orders->value()[1].uuid, first.uuid);
    EXPECT_EQ(orders->value()[1].state, u"paid");
}

TEST_F(SellSessionsTest, ZNumbersCountAcrossSessions)
{
    const LocalSession first = openTill();
    // Unlike the opening float, counted cash may be negative. It is rounded the same way, half a
    // cent away from zero, so -12.345 becomes -12.35.
    const LocalSession closed = sell().closeSession(first.uuid, QStringLiteral("all good"), -12.345);
    EXPECT_EQ(closed.state, u"closed");
    EXPECT_EQ(closed.zNumber, std::optional<std::int64_t>(1));
    EXPECT_EQ(closed.countedCash, std::optional(-12.35));
    EXPECT_EQ(closed.closingNotes, QStringLiteral("all good"));
    EXPECT_TRUE(closed.closedAt && closed.closedAt->isUtc());

    // The counter is shared between configurations: the first close took 1, so this session on
    // another one gets 2.
    const LocalSession other = sell().startSession(cashier(), kConfigId + 1, std::nullopt, 0);
    EXPECT_EQ(sell().closeSession(other.uuid, std::nullopt, 0).zNumber, std::optional<std::int64_t>(2));
    EXPECT_EQ(db().getValue(QStringLiteral("sell.z_seq")), QStringLiteral("2"));

    EXPECT_EQ(closeFailure(first.uuid).kind(), SellCode::SessionNotOpen);
    EXPECT_EQ(closeFailure(QStringLiteral("missing")).kind(), SellCode::SessionNotFound);
    EXPECT_EQ(db().getValue(QStringLiteral("sell.z_seq")), QStringLiteral("2"));
}

TEST_F(SellSessionsTest, CloseSyncStateDependsOnTheUploadedOpening)
{
    const LocalSession notUploaded = openTill();
    // The opening was not uploaded, so the session stays pending_open even when closed; an opening
    // marked open_synced moves on to pending_close.
    EXPECT_EQ(sell().closeSession(notUploaded.uuid, std::nullopt, 0).syncState, u"pending_open");
    const LocalSession uploaded = openTill();
    setSyncState(uploaded.uuid, QStringLiteral("open_synced"));
    EXPECT_EQ(sell().closeSession(uploaded.uuid, std::nullopt, 0).syncState, u"pending_close");
}

TEST_F(SellSessionsTest, CloseDeletesOnlyEmptyDrafts)
{
    const LocalSession session = openTill();
    const LocalOrder empty = sell().draftFor(cashier(), session.uuid);
    const LocalOrder paid = draftWith(session.uuid, {kCoffeeId});
    markPaid(paid.uuid);
    const LocalSession closed = sell().closeSession(session.uuid, std::nullopt, 0);
    EXPECT_EQ(closed.state, u"closed");
    // The empty draft's row is gone, so reading it throws, while the paid order outlives its
    // session.
    EXPECT_THROW(sell().order(empty.uuid), std::runtime_error);
    EXPECT_EQ(sell().order(paid.uuid).state, u"paid");
}

TEST_F(SellSessionsTest, DraftWithLinesOrMoneyStopsTheClose)
{
    const LocalSession session = openTill();
    // Two drafts block here, each for its own reason: this one has a line and is marked as a
    // refund, the other has lost its lines but holds a payment.
    const LocalOrder refund = draftWith(session.uuid, {kCoffeeId});
    LocalOrdersCompanion asRefund;
    asRefund.refundOfUuid = std::optional(QStringLiteral("some paid order"));
    db().update(asRefund, Query().eq(QStringLiteral("uuid"), refund.uuid));
    const LocalOrder emptied = draftWith(session.uuid, {kCoffeeId});
    db().insert(LocalPaymentsCompanion::insert(QStringLiteral("pay-1"), emptied.uuid, 1, QStringLiteral("Card"), 3.5,
                                               DateTime::utc(kStartMicros)));
    // Clearing comes after the payment is stored: without lines, only the 3.50 keeps this draft
    // from counting as empty.
    sell().clearLines(emptied.uuid);

    SellException failure = closeFailure(session.uuid);
    EXPECT_EQ(failure.kind(), SellCode::OpenOrders);
    EXPECT_EQ(failure.message(), refund.name);
    EXPECT_EQ(sell().openSession(kConfigId)->uuid, session.uuid);
    EXPECT_EQ(db().getValue(QStringLiteral("sell.z_seq")), std::nullopt);

    // As the forced close does: find the named draft, discard it, try again.
    sell().discardDraft(sell().findDraftOrder(failure.message())->uuid);
    failure = closeFailure(session.uuid);
    EXPECT_EQ(failure.kind(), SellCode::OpenOrders);
    EXPECT_EQ(failure.message(), emptied.name);
    // Neither discarding the refund nor the refused closes may remove the payment of the other
    // draft.
    EXPECT_EQ(db().select<LocalPayment>().size(), 1u);
}

TEST_F(SellSessionsTest, EmptyDraftsMetBeforeTheBlockingOneStayDeleted)
{
    const LocalSession session = openTill();
    const LocalOrder full = draftWith(session.uuid, {kCoffeeId});
    std::vector<QString> empties;
    for (int i = 0; i < 3; ++i)
        empties.push_back(sell().draftFor(cashier(), session.uuid).uuid);

    const SellException failure = closeFailure(session.uuid);
    EXPECT_EQ(failure.message(), full.name);
    // The drafts are taken in no particular order: some empty ones may already be gone, the full one never.
    EXPECT_EQ(sell().order(full.uuid).state, u"draft");
    // Without its line the remaining draft is empty too, so the next close deletes it and goes
    // through. It gets number 1 because the refused attempt took none.
    sell().clearLines(full.uuid);
    EXPECT_EQ(sell().closeSession(session.uuid, std::nullopt, 0).zNumber, std::optional<std::int64_t>(1));
    EXPECT_TRUE(db().select<LocalOrder>().empty());
}

TEST_F(SellSessionsTest, UnreadableZCounterLeavesTheSessionOpen)
{
    const LocalSession session = openTill();
    sell().draftFor(cashier(), session.uuid);
    // The text cannot be read as a number, so the close fails with std::invalid_argument rather
    // than a SellException.
    db().setValue(QStringLiteral("sell.z_seq"), QStringLiteral("seven"));
    EXPECT_THROW(sell().closeSession(session.uuid, std::nullopt, 0), std::invalid_argument);
    EXPECT_EQ(sell().openSession(kConfigId)->uuid, session.uuid);
    // The draft is gone although the close failed: empty drafts are deleted before the counter is
    // read, and that deletion is not rolled back.
    EXPECT_TRUE(db().select<LocalOrder>().empty());
}

TEST_F(SellSessionsTest, ChangeCashierKeepsWhoOpened)
{
    const LocalSession session = openTill();
    const LocalSession changed = sell().changeCashier(session.uuid, {std::nullopt, QStringLiteral("Device")});
    EXPECT_EQ(changed.cashierEmployeeId, std::nullopt);
    EXPECT_EQ(changed.cashierName, u"Device");
    EXPECT_EQ(changed.openedBy, u"Mona");
    // Comparing the whole row shows that a hand-over changes the cashier's id and name and nothing
    // else, so openedBy still tells who began the session.
    LocalSession expected = session;
    expected.cashierEmployeeId.reset();
    expected.cashierName = QStringLiteral("Device");
    EXPECT_EQ(changed, expected);

    sell().closeSession(session.uuid, std::nullopt, 0);
    const QString before = salesSnapshot();
    for (const QString &uuid : {session.uuid, QStringLiteral("missing")}) {
        try {
            sell().changeCashier(uuid, cashier());
            ADD_FAILURE();
        } catch (const SellException &failure) {
            EXPECT_EQ(failure.kind(), uuid == session.uuid ? SellCode::SessionNotOpen : SellCode::SessionNotFound);
        }
    }
    EXPECT_EQ(salesSnapshot(), before);
}

// A shift as the till screens drive it: open with the typed float, serve a table, cancel a bill, hand over to
// another cashier, and close once the dialog of open orders has been dealt with.
TEST_F(SellSessionsTest, ShiftAsTheTillScreensRunIt)
{
    const LocalSession session = sell().startSession(cashier(), kConfigId, QStringLiteral("float"), 0);
    const LocalOrder bill = sell().draftFor(cashier(), session.uuid, {.guests = 2, .tableId = kTableId});
    sell().addProduct(bill.uuid, product(kSandwichId));
    sell().addProduct(bill.uuid, product(kSandwichId));
    sell().addProduct(bill.uuid, product(kCoffeeId), QStringLiteral("no sugar"));
    // Changing a line's quantity from the order panel.
    sell().setQty(sell().linesOf(bill.uuid).front().uuid, 1);
    // The second sandwich joined the first in one line of 2, so cutting that line to 1 leaves
    // 10.35 + 3.50 = 13.85.
    EXPECT_EQ(sell().order(bill.uuid).amountTotal, 13.85);
    // The table is opened again: the same bill comes back.
    EXPECT_EQ(sell().draftFor(cashier(), session.uuid, {.tableId = kTableId}).uuid, bill.uuid);

    // Cancelling a takeaway order: emptied, then discarded.
    const LocalOrder takeaway = draftWith(session.uuid, {kWaterId});
    sell().clearLines(takeaway.uuid);
    sell().discardDraft(takeaway.uuid);

    const Cashier next{std::int64_t(8), QStringLiteral("Omar"), true};
    EXPECT_EQ(sell().changeCashier(session.uuid, next).cashierName, u"Omar");
    // This draft stays empty, so it cannot stop the close below and is gone once the session is
    // closed.
    EXPECT_EQ(sell().draftFor(next, session.uuid).employeeName, u"Omar");

    const SellException failure = closeFailure(session.uuid);
    EXPECT_EQ(failure.toString(), QStringLiteral("SellException(open_orders: %1)").arg(bill.name));
    markPaid(bill.uuid);
    const LocalSession closed = sell().closeSession(session.uuid, QStringLiteral("counted twice"), 13.85);
    EXPECT_EQ(closed.zNumber, std::optional<std::int64_t>(1));
    EXPECT_EQ(closed.countedCash, std::optional(13.85));
    // Only the paid bill is left: the takeaway was discarded and the next cashier's empty draft
    // went with the close.
    EXPECT_EQ(sell().watchSessionOrders(session.uuid)->value().size(), 1u);
}

} // namespace
} // namespace zarvo
