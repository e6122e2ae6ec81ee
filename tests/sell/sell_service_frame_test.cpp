/*
 * Checks the ground rules of the sell service: how failures are written as text, what lookups and
 * watches give for missing, paid or empty orders, and how entered amounts and times are stored.
 * The exception tests build SellException values directly; the rest open a till session through
 * the fixture, make drafts in it and read them back by name, by table or through a live watch.
 * Paid orders come from markPaid and a refund draft from a direct row update, and the lookups must
 * tell both from open sale drafts.
 */
#include "support/sell_fixture.h"

#include "data/device_tables.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::SellFixture;

class SellFrameTest : public SellFixture {};

// Without a message the brackets hold the code alone; with one, a colon and a space go between the
// two. what() must give the same form as toString(), as a char string.
TEST(SellExceptionTest, TextFormShowsTheMessageOnlyWhenThereIsOne)
{
    EXPECT_EQ(SellException(SellCode::NotDraft).toString(), u"SellException(not_draft)");
    EXPECT_EQ(SellException(SellCode::OpenOrders, QStringLiteral("Z1-00042")).toString(),
              u"SellException(open_orders: Z1-00042)");
    EXPECT_STREQ(SellException(SellCode::NotPaid, QStringLiteral("4.5")).what(), "SellException(not_paid: 4.5)");
}

TEST(SellExceptionTest, EveryCodeHasItsText)
{
    // Typed out by hand, so a new code goes unchecked until it gets a row here.
    const std::vector<std::pair<SellCode, const char *>> codes = {
        {SellCode::NotDraft, "not_draft"},
        {SellCode::EmptyOrder, "empty_order"},
        {SellCode::NotPaid, "not_paid"},
        {SellCode::ChangeNeedsCash, "change_needs_cash"},
        {SellCode::CustomerRequired, "customer_required"},
        {SellCode::NoCreditMethod, "no_credit_method"},
        {SellCode::MethodNotAllowed, "method_not_allowed"},
        {SellCode::AmountRequired, "amount_required"},
        {SellCode::NegativeAmount, "negative_amount"},
        {SellCode::DiscountsOff, "discounts_off"},
        {SellCode::BadDiscount, "bad_discount"},
        {SellCode::RefundLocked, "refund_locked"},
        {SellCode::NotRefundable, "not_refundable"},
        {SellCode::NothingToRefund, "nothing_to_refund"},
        {SellCode::RefundTooMuch, "refund_too_much"},
        {SellCode::NothingToSplit, "nothing_to_split"},
        {SellCode::SplitTooMuch, "split_too_much"},
        {SellCode::SplitAll, "split_all"},
        {SellCode::SplitPaid, "split_paid"},
        {SellCode::SameTable, "same_table"},
        {SellCode::TableNotFound, "table_not_found"},
        {SellCode::UnknownTable, "unknown_table"},
        {SellCode::SessionNotOpen, "session_not_open"},
        {SellCode::SessionNotFound, "session_not_found"},
        {SellCode::SessionAlreadyOpen, "session_already_open"},
        {SellCode::OpenOrders, "open_orders"},
        {SellCode::BadType, "bad_type"},
        {SellCode::ReasonRequired, "reason_required"},
        {SellCode::NoProfile, "no_profile"},
        {SellCode::Offline, "offline"},
        {SellCode::NotFound, "not_found"},
        {SellCode::BadArgs, "bad_args"},
    };
    for (const auto &[code, text] : codes) {
        const SellException failure(code);
        EXPECT_EQ(failure.code(), QString::fromUtf8(text));
        EXPECT_EQ(failure.kind(), code);
        EXPECT_TRUE(failure.message().isEmpty());
    }
}

TEST_F(SellFrameTest, UnknownOrderFailsInsteadOfGivingNone)
{
    EXPECT_THROW(sell().order(QStringLiteral("missing")), std::runtime_error);
    // order() throws for an unknown uuid, while watchOrder() still returns a watch, and the
    // failure shows in hasError().
    const auto watched = sell().watchOrder(QStringLiteral("missing"));
    EXPECT_TRUE(watched->hasError());

    const LocalSession session = openTill();
    const LocalOrder draft = draftWith(session.uuid, {kCoffeeId});
    // A watch that began well turns to an error once its row is deleted. The check follows the
    // discard directly, so the watch has to be refreshed by the time discardDraft returns.
    const auto live = sell().watchOrder(draft.uuid);
    ASSERT_FALSE(live->hasError());
    sell().discardDraft(draft.uuid);
    EXPECT_TRUE(live->hasError());
}

TEST_F(SellFrameTest, FindDraftOrderTrimsAndSkipsPaidOrders)
{
    const LocalSession session = openTill();
    const LocalOrder draft = draftWith(session.uuid, {kCoffeeId});
    const LocalOrder paid = draftWith(session.uuid, {kCoffeeId});
    markPaid(paid.uuid);

    // Blanks on both sides are cut before the name is compared. A paid order's name and a name no
    // order has both give nullopt, not a failure.
    const std::optional<LocalOrder> found = sell().findDraftOrder(QStringLiteral("  ") + draft.name + u' ');
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uuid, draft.uuid);
    EXPECT_FALSE(sell().findDraftOrder(paid.name));
    EXPECT_FALSE(sell().findDraftOrder(QStringLiteral("Z1-99999")));
}

TEST_F(SellFrameTest, OpenDraftsLeaveOutEmptyDraftsWhileTheWatchKeepsThem)
{
    const LocalSession session = openTill();
    // The session gets one draft without lines, two with a line each and one paid order.
    // openDrafts gives the two with lines, oldest first; the watch gives three, as it drops the
    // paid one alone.
    const LocalOrder empty = sell().draftFor(cashier(), session.uuid);
    const LocalOrder first = draftWith(session.uuid, {kCoffeeId});
    const LocalOrder second = draftWith(session.uuid, {kWaterId});
    markPaid(draftWith(session.uuid, {kCoffeeId}).uuid);

    const std::vector<LocalOrder> open = sell().openDrafts(session.uuid);
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].uuid, first.uuid);
    EXPECT_EQ(open[1].uuid, second.uuid);

    const auto drafts = sell().watchDrafts(session.uuid);
    EXPECT_EQ(drafts->value().size(), 3u);
    int emits = 0;
    QObject::connect(drafts.get(), &LiveBase::changed, drafts.get(), [&emits] { ++emits; });
    sell().discardDraft(empty.uuid);
    EXPECT_GE(emits, 1);
    EXPECT_EQ(drafts->value().size(), 2u);
}

TEST_F(SellFrameTest, TableBillsAreTheTablesOpenSaleDraftsOfTheSession)
{
    const LocalSession session = openTill();
    // newBill is needed for the further drafts at this table: without it draftFor would hand back
    // the first bill.
    const LocalOrder first = sell().draftFor(cashier(), session.uuid, {.guests = 2, .tableId = kTableId});
    const LocalOrder second =
        sell().draftFor(cashier(), session.uuid, {.guests = 1, .newBill = true, .tableId = kTableId});
    const LocalOrder paid = sell().draftFor(cashier(), session.uuid, {.newBill = true, .tableId = kTableId});
    markPaid(paid.uuid);
    const LocalOrder refund = sell().draftFor(cashier(), session.uuid, {.newBill = true, .tableId = kTableId});
    LocalOrdersCompanion asRefund;
    asRefund.refundOfUuid = std::optional(paid.uuid);
    db().update(asRefund, Query().eq(QStringLiteral("uuid"), refund.uuid));
    sell().draftFor(cashier(), session.uuid, {.tableId = kTableId + 1});

    std::vector<QString> bills;
    for (const LocalOrder &bill : sell().tableBills(session.uuid, kTableId))
        bills.push_back(bill.uuid);
    // The paid order, the refund and the draft at the next table are left out. The extra brackets
    // keep the macro from splitting the vector at its commas.
    EXPECT_EQ(bills, (std::vector<QString>{first.uuid, second.uuid}));
    EXPECT_TRUE(sell().tableBills(QStringLiteral("other session"), kTableId).empty());
}

TEST_F(SellFrameTest, EnteredAmountsRoundHalfAwayFromZero)
{
    // The double nearest to 2.675 lies slightly below it, so rounding its exact binary value would
    // give 2.67. The expected 2.68 treats the amount as the decimal number that was typed; the
    // negative count mirrors it.
    const LocalSession session = openTill(2.675);
    EXPECT_EQ(session.openingCash, 2.68);
    const LocalSession closed = sell().closeSession(session.uuid, std::nullopt, -2.675);
    EXPECT_EQ(closed.countedCash, std::optional(-2.68));
}

TEST_F(SellFrameTest, StoredTimesAreTheClocksInstantInUtc)
{
    const LocalSession session = openTill();
    EXPECT_EQ(session.openedAt, DateTime::utc(kStartMicros));
    EXPECT_TRUE(session.openedAt.isUtc());
}

} // namespace
} // namespace zarvo
