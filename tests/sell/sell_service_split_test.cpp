/*
 * Exercises splitting a bill, moving it to another table, and comparing its lines with what the
 * kitchen was already sent. SetUp opens a session and adds a second table; tableBill and markSent
 * then build the starting point, and layout, sentOf and lineRow read back what the call left.
 * Kitchen records belong to an order and a key of product and note, not to a line, so several
 * lines can share one record and a split has to divide it. Quantities are compared with a small
 * tolerance, which several tests probe with differences of 1e-10 to 5e-10.
 */
#include "support/sell_fixture.h"

#include "data/device_tables.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::SellFixture;

constexpr std::int64_t kOtherTableId = 6;

class SellSplitTest : public SellFixture {
protected:
    void SetUp() override
    {
        m_session = openTill();
        // The table must be on record before a bill can move to it; an unknown id is refused with
        // TableNotFound.
        db().insert(RestaurantTablesCompanion::insert(1, 13, kOtherTableId, 2));
    }

    // A bill at the fixture's table, 3 guests and a customer, with the given (product, quantity, note) lines.
    LocalOrder tableBill(const std::vector<std::tuple<std::int64_t, double, std::optional<QString>>> &lines)
    {
        // While the table has an open bill, draftFor hands back that one. To get a second bill
        // from this helper, the earlier one must first be paid, marked as a refund or discarded.
        const LocalOrder bill = sell().draftFor(cashier(), m_session.uuid, {.guests = 3, .tableId = kTableId});
        for (const auto &[productId, qty, note] : lines)
            sell().addProduct(bill.uuid, product(productId), note, qty);
        LocalOrdersCompanion customer;
        customer.partnerId = std::optional<std::int64_t>(40);
        db().update(customer, Query().eq(QStringLiteral("uuid"), bill.uuid));
        // Read again because the lines and the customer were written after bill was returned.
        return sell().order(bill.uuid);
    }
    // What the kitchen printer records after a send.
    void markSent(const QString &orderUuid, std::int64_t productId, const std::optional<QString> &note, double qty)
    {
        db().insert(KitchenSentCompanion::insert(orderUuid, SellService::kitchenLineKey(productId, note), productId,
                                                 product(productId).displayName, qty, note));
    }
    // Key to quantity of the order's kitchen records.
    std::map<QString, double> sentOf(const QString &orderUuid)
    {
        std::map<QString, double> result;
        for (const KitchenSentData &row :
             db().select<KitchenSentData>(Query().eq(QStringLiteral("order_uuid"), orderUuid)))
            result.emplace(row.lineKey, row.qty);
        return result;
    }
    // (product, quantity, position) of every line but the service charge's.
    std::vector<std::tuple<std::int64_t, double, std::int64_t>> layout(const QString &orderUuid)
    {
        std::vector<std::tuple<std::int64_t, double, std::int64_t>> result;
        for (const LocalOrderLine &line : sell().linesOf(orderUuid)) {
            // Left out because each bill gets its charge recomputed, so its line says nothing
            // about what was moved.
            if (line.productId != kServiceChargeId)
                result.emplace_back(line.productId, line.qty, line.position);
        }
        return result;
    }
    LocalOrderLine lineRow(const QString &uuid)
    {
        return db().selectSingle<LocalOrderLine>(Query().eq(QStringLiteral("uuid"), uuid));
    }
    // Returns the first line of the product, so tests with two lines of one product index linesOf
    // instead. Without a match it records a failure and returns an empty id.
    QString lineOf(const QString &orderUuid, std::int64_t productId)
    {
        for (const LocalOrderLine &line : sell().linesOf(orderUuid)) {
            if (line.productId == productId)
                return line.uuid;
        }
        ADD_FAILURE() << "no line of product " << productId;
        return {};
    }

    LocalSession m_session;
};

TEST_F(SellSplitTest, KitchenLineKeys)
{
    // The bar is kept without a note, so a plain item's key still ends in one.
    EXPECT_EQ(SellService::kitchenLineKey(17, std::nullopt), u"17|");
    EXPECT_EQ(SellService::kitchenLineKey(17, QStringLiteral("no ice")), u"17|no ice");
}

TEST_F(SellSplitTest, RefusalsWriteNothing)
{
    setServiceCharge(10);
    const LocalOrder bill = tableBill({{kCoffeeId, 2, {}}, {kSandwichId, 1, {}}});
    const QString coffee = lineOf(bill.uuid, kCoffeeId);
    const QString sandwich = lineOf(bill.uuid, kSandwichId);
    const QString charge = lineOf(bill.uuid, kServiceChargeId);
    const LocalOrder other = draftWith(m_session.uuid, {kWaterId});
    // A real line of another open bill in the same session, so only its owner is wrong.
    const QString foreign = lineOf(other.uuid, kWaterId);

    struct Case {
        const char *name;
        SellService::SplitRequest request;
        SellCode expected;
    };
    // Zero, negative and NaN quantities count as not asked for, so a request of only those has
    // nothing to split. The charge line cannot be moved, though naming it with 0 is ignored. In
    // the last case 2 - 1e-10 passes for all 2 coffees, and with the sandwich nothing but the
    // charge would stay, hence SplitAll.
    const std::vector<Case> cases = {
        {"empty", {}, SellCode::NothingToSplit},
        {"zero and negative", {{coffee, 0}, {sandwich, -1}}, SellCode::NothingToSplit},
        {"not a number", {{coffee, std::nan("")}}, SellCode::NothingToSplit},
        {"service charge", {{charge, 1}}, SellCode::SplitTooMuch},
        {"unknown line", {{QStringLiteral("nope"), 1}}, SellCode::SplitTooMuch},
        {"line of another bill", {{foreign, 1}}, SellCode::SplitTooMuch},
        {"more than the line", {{sandwich, 1.1}}, SellCode::SplitTooMuch},
        {"everything", {{coffee, 2}, {sandwich, 1}}, SellCode::SplitAll},
        {"everything within tolerance", {{coffee, 2 - 1e-10}, {sandwich, 1}, {charge, 0}}, SellCode::SplitAll},
    };
    const QString before = salesSnapshot();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            sell().splitOrder(bill.uuid, c.request, cashier());
            ADD_FAILURE() << "no failure";
        } catch (const SellException &failure) {
            EXPECT_EQ(failure.kind(), c.expected) << failure.what();
            EXPECT_EQ(failure.message(), QString());
        }
        EXPECT_EQ(salesSnapshot(), before);
    }
    EXPECT_ANY_THROW(sell().splitOrder(QStringLiteral("missing"), {{coffee, 1}}, cashier()));
}

TEST_F(SellSplitTest, OnlyOpenSaleBillsOfAnOpenSessionSplitOrMove)
{
    // The three bills are made at one table. Each is paid or turned into a refund before the next
    // is made, or tableBill would add to the same draft.
    const LocalOrder paid = tableBill({{kCoffeeId, 2, {}}});
    markPaid(paid.uuid);
    const LocalOrder refund = tableBill({{kCoffeeId, 2, {}}});
    LocalOrdersCompanion refundOf;
    refundOf.refundOfUuid = std::optional(paid.uuid);
    db().update(refundOf, Query().eq(QStringLiteral("uuid"), refund.uuid));
    const LocalOrder open = tableBill({{kCoffeeId, 2, {}}});

    const auto expectRefusal = [this](const std::function<void()> &call, SellCode expected) {
        const QString before = salesSnapshot();
        try {
            call();
            ADD_FAILURE() << "no failure";
        } catch (const SellException &failure) {
            EXPECT_EQ(failure.kind(), expected) << failure.what();
        }
        EXPECT_EQ(salesSnapshot(), before);
    };
    // Returns the call instead of making it, so that expectRefusal can take its snapshot first.
    const auto split = [this](const LocalOrder &bill) {
        return [this, bill] { sell().splitOrder(bill.uuid, {{lineOf(bill.uuid, kCoffeeId), 1}}, cashier()); };
    };
    const auto move = [this](const LocalOrder &bill) {
        return [this, bill] { sell().moveOrderToTable(bill.uuid, kOtherTableId); };
    };
    expectRefusal(split(paid), SellCode::NotDraft);
    expectRefusal(move(paid), SellCode::NotDraft);
    expectRefusal(split(refund), SellCode::RefundLocked);
    expectRefusal(move(refund), SellCode::RefundLocked);
    // A payment stays with its bill: a split would leave it against what is left. Moving takes it along.
    sell().addPayment(open.uuid, paymentMethod(kCardMethodId), 1.0);
    expectRefusal(split(open), SellCode::SplitPaid);
    // The check on its own must agree with the split, and allow the bill again once the payment is
    // removed.
    EXPECT_THROW(sell().checkSplittable(open.uuid), SellException);
    sell().removePayment(sell().paymentsOf(open.uuid).front().uuid);
    EXPECT_NO_THROW(sell().checkSplittable(open.uuid));

    // Set in the table directly, since closeSession refuses while drafts with lines exist. It
    // comes last because the session no longer accepts splits afterwards.
    LocalSessionsCompanion closed;
    closed.state = QStringLiteral("closed");
    db().update(closed, Query().eq(QStringLiteral("uuid"), m_session.uuid));
    expectRefusal(split(open), SellCode::SessionNotOpen);
}

TEST_F(SellSplitTest, MovesWholeAndPartLinesToANewBillAndRecomputesBoth)
{
    setServiceCharge(10);
    const LocalOrder bill = tableBill({{kCoffeeId, 2, {}}, {kSandwichId, 1, {}}, {kWaterId, 1, {}}});
    // Read before the split, as the reference for the moved row and, on the next line, for the
    // sandwich's unchanged position.
    const LocalOrderLine water = lineRow(lineOf(bill.uuid, kWaterId));
    const std::int64_t sandwichPosition = lineRow(lineOf(bill.uuid, kSandwichId)).position;

    // Half a coffee out of 2 divides its line, while 1.0000000005 of the single water is within
    // the tolerance and moves the whole line.
    const LocalOrder split = sell().splitOrder(
        bill.uuid, {{lineOf(bill.uuid, kCoffeeId), 0.5}, {water.uuid, 1.0000000005}}, Cashier{8, "Sami"});

    EXPECT_NE(split.uuid, bill.uuid);
    EXPECT_EQ(split.state, u"draft");
    EXPECT_EQ(split.sessionUuid, m_session.uuid);
    EXPECT_EQ(split.tableId, std::optional(kTableId));
    // Guests and customer stay with the source bill; the new one starts with one guest and no
    // customer.
    EXPECT_EQ(split.customerCount, 1);
    EXPECT_EQ(split.partnerId, std::nullopt);
    EXPECT_EQ(split.employeeName, u"Sami");
    EXPECT_EQ(split.sequenceNumber, bill.sequenceNumber + 1);

    using Layout = std::vector<std::tuple<std::int64_t, double, std::int64_t>>;
    // Lines left behind keep their positions, while those on the new bill are numbered from 1.
    EXPECT_EQ(layout(bill.uuid), (Layout{{kCoffeeId, 1.5, 1}, {kSandwichId, 1, sandwichPosition}}));
    EXPECT_EQ(layout(split.uuid), (Layout{{kCoffeeId, 0.5, 1}, {kWaterId, 1, 2}}));
    // The whole line moves as it is; only its bill and position change.
    LocalOrderLine moved = water;
    moved.orderUuid = split.uuid;
    moved.position = 2;
    EXPECT_EQ(lineRow(water.uuid), moved);

    // Each bill charges service on its own lines: 1.5 x 3.50 + 10.35 = 15.60 (+1.56); 1.75 + 2.20 = 3.95 (+0.40).
    const LocalOrder source = sell().order(bill.uuid);
    EXPECT_EQ(source.amountTotal, 17.16);
    EXPECT_EQ(source.customerCount, 3);
    EXPECT_EQ(source.partnerId, std::optional<std::int64_t>(40));
    EXPECT_EQ(split.amountTotal, 4.35);
    // 10 percent of 3.95 is 0.395, rounded to 0.40, which gives the 4.35 above.
    EXPECT_EQ(lineRow(lineOf(split.uuid, kServiceChargeId)).priceUnit, 0.4);
    EXPECT_EQ(lineRow(lineOf(split.uuid, kCoffeeId)).subtotal, 1.75);
    EXPECT_EQ(sell().tableBills(m_session.uuid, kTableId).size(), 2u);
    EXPECT_TRUE(sentOf(bill.uuid).empty());
    EXPECT_TRUE(sentOf(split.uuid).empty());
}

TEST_F(SellSplitTest, NeitherBillIsSeenAtItsOldTotal)
{
    setServiceCharge(10);
    const LocalOrder bill = tableBill({{kCoffeeId, 2, {}}, {kSandwichId, 1, {}}});
    // Started after the bill is complete, so that what it collects in m_unbalanced comes from the
    // split.
    watchTotals();
    sell().splitOrder(bill.uuid, {{lineOf(bill.uuid, kSandwichId), 1}}, cashier());
    EXPECT_TRUE(m_unbalanced.isEmpty()) << m_unbalanced.join(QLatin1Char(' ')).toStdString();
}

TEST_F(SellSplitTest, SentQuantitiesGoFirstWithTheSplit)
{
    struct Case {
        const char *name;
        double lineQty;
        double sent;
        double moved;
        std::map<QString, double> sourceSent;
        std::map<QString, double> newSent;
    };
    const QString key = QStringLiteral("10|no ice");
    // The smaller of sent and moved goes to the new bill. With 3 sent and 2 moved, 2 go and 1
    // stays; with 1 sent, that 1 goes and the source record disappears. In the last case 5e-10
    // would be left, which is within tolerance, so the record is removed rather than kept at a
    // hair.
    const std::vector<Case> cases = {
        {"more sent than moved", 3, 3, 2, {{key, 1}}, {{key, 2}}},
        {"less sent than moved", 3, 1, 2, {}, {{key, 1}}},
        {"all sent, all but a hair moved", 2, 2, 2 - 5e-10, {}, {{key, 2 - 5e-10}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LocalOrder bill = tableBill({{kCoffeeId, c.lineQty, QStringLiteral("no ice")}, {kSandwichId, 1, {}}});
        markSent(bill.uuid, kCoffeeId, QStringLiteral("no ice"), c.sent);
        markSent(bill.uuid, kSandwichId, std::nullopt, 1);
        const LocalOrder split = sell().splitOrder(bill.uuid, {{lineOf(bill.uuid, kCoffeeId), c.moved}}, cashier());
        std::map<QString, double> sourceSent = c.sourceSent;
        sourceSent.emplace(QStringLiteral("11|"), 1);
        EXPECT_EQ(sentOf(bill.uuid), sourceSent);
        EXPECT_EQ(sentOf(split.uuid), c.newSent);
        const KitchenSentData carried =
            db().selectSingle<KitchenSentData>(Query().eq(QStringLiteral("order_uuid"), split.uuid));
        EXPECT_EQ(carried.productName, u"Coffee");
        EXPECT_EQ(carried.note, QStringLiteral("no ice"));
        // Both drafts must go before the next round, or tableBill would reuse this table's open
        // bill.
        sell().discardDraft(split.uuid);
        sell().discardDraft(bill.uuid);
    }
}

TEST_F(SellSplitTest, LinesOfOneKeyMoveTheirKitchenRecordTogether)
{
    const LocalOrder bill = tableBill({{kCoffeeId, 1, {}}, {kSandwichId, 1, {}}});
    // A second plain coffee line at another price does not merge with the first.
    sell().setPrice(lineOf(bill.uuid, kCoffeeId), 3.0);
    sell().addProduct(bill.uuid, product(kCoffeeId), std::nullopt, 2);
    // Order on the bill: coffee at 3.00, sandwich, then 2 coffees at the product's own price. The
    // size check protects the indexes used below.
    const std::vector<LocalOrderLine> lines = sell().linesOf(bill.uuid);
    ASSERT_EQ(lines.size(), 3u);
    // One record covers both coffee lines, 1 + 2 = 3, because price is not part of the key.
    markSent(bill.uuid, kCoffeeId, std::nullopt, 3);

    const LocalOrder split = sell().splitOrder(bill.uuid, {{lines[0].uuid, 1}, {lines[2].uuid, 2}}, cashier());
    EXPECT_EQ(sentOf(bill.uuid), (std::map<QString, double>{}));
    EXPECT_EQ(sentOf(split.uuid), (std::map<QString, double>{{QStringLiteral("10|"), 3}}));
    // hasSentItems counts any record, even one of quantity 0, so the used-up record must be
    // deleted and not just set to 0.
    EXPECT_FALSE(sell().hasSentItems(bill.uuid));
    EXPECT_TRUE(sell().hasSentItems(split.uuid));
}

TEST_F(SellSplitTest, MoveToTable)
{
    const LocalOrder atTable = tableBill({{kCoffeeId, 1, {}}});
    markSent(atTable.uuid, kCoffeeId, std::nullopt, 1);
    const QString before = salesSnapshot();
    EXPECT_THROW(sell().moveOrderToTable(atTable.uuid, kTableId), SellException);
    EXPECT_THROW(sell().moveOrderToTable(atTable.uuid, 404), SellException);
    EXPECT_EQ(salesSnapshot(), before);
    try {
        sell().moveOrderToTable(atTable.uuid, kTableId);
    } catch (const SellException &failure) {
        EXPECT_EQ(failure.kind(), SellCode::SameTable);
    }
    try {
        sell().moveOrderToTable(atTable.uuid, 404);
    } catch (const SellException &failure) {
        EXPECT_EQ(failure.kind(), SellCode::TableNotFound);
    }

    // A move may change the table and nothing else in the order. Its kitchen records follow
    // because they are tied to the order, not the table.
    LocalOrder expected = atTable;
    expected.tableId = kOtherTableId;
    EXPECT_EQ(sell().moveOrderToTable(atTable.uuid, kOtherTableId), expected);
    EXPECT_TRUE(sell().hasSentItems(atTable.uuid));
    EXPECT_EQ(sell().linesOf(atTable.uuid).size(), 1u);

    // A bill without a table moves too, and joins the bill already there.
    const LocalOrder counter = draftWith(m_session.uuid, {kWaterId});
    EXPECT_EQ(sell().moveOrderToTable(counter.uuid, kOtherTableId).tableId, std::optional(kOtherTableId));
    const std::vector<LocalOrder> bills = sell().tableBills(m_session.uuid, kOtherTableId);
    ASSERT_EQ(bills.size(), 2u);
    EXPECT_EQ(bills[0].uuid, atTable.uuid);
}

TEST_F(SellSplitTest, UnsentLines)
{
    const auto line = [](const char *uuid, std::int64_t productId, double qty, const char *note = nullptr) {
        LocalOrderLine result;
        result.uuid = QString::fromUtf8(uuid);
        result.productId = productId;
        result.qty = qty;
        if (note)
            result.note = QString::fromUtf8(note);
        return result;
    };
    const auto sent = [](const char *key, double qty) {
        KitchenSentData row;
        row.lineKey = QString::fromUtf8(key);
        row.qty = qty;
        return row;
    };
    const std::vector<LocalOrderLine> lines = {
        line("a", 17, 2),           line("b", 17, 2),   line("c", 17, 1, "no ice"),
        line("d", 17, 0),           line("e", 18, 1.5), line("charge", kServiceChargeId, 1),
        line("f", 17, 1, "no ice"),
    };
    using Set = QSet<QString>;
    // Line d has quantity 0 and is not reported. The charge is skipped only when its product id is
    // given, as the next call shows.
    EXPECT_EQ(SellService::unsentLines(lines, {}, kServiceChargeId), (Set{"a", "b", "c", "e", "f"}));
    EXPECT_EQ(SellService::unsentLines(lines, {}, std::nullopt), (Set{"a", "b", "c", "e", "f", "charge"}));
    // Earlier lines use up the sent quantity; a line it does not cover in full is unsent and uses up the rest.
    EXPECT_EQ(SellService::unsentLines(lines, {sent("17|", 3), sent("17|no ice", 1), sent("18|", 1.5 - 5e-10)},
                                       kServiceChargeId),
              (Set{"b", "f"}));
    EXPECT_EQ(SellService::unsentLines(lines, {sent("17|", 4), sent("17|no ice", 2), sent("18|", 1)}, kServiceChargeId),
              (Set{"e"}));
}

TEST_F(SellSplitTest, TakesBackSentItems)
{
    const LocalOrder bill = tableBill({{kCoffeeId, 2, QStringLiteral("no ice")}, {kSandwichId, 1, {}}});
    // The same product and note still make a second line here, so 2 + 1 on the bill share one key.
    sell().addProduct(bill.uuid, product(kCoffeeId), QStringLiteral("no ice"), 1);
    const std::vector<LocalOrderLine> lines = sell().linesOf(bill.uuid);
    const QString sandwich = lines[1].uuid;
    const QString twin = lines[2].uuid;
    markSent(bill.uuid, kCoffeeId, QStringLiteral("no ice"), 3);

    // The other "no ice" line keeps 1 on the bill.
    EXPECT_FALSE(sell().takesBackSentItems(lines[0].uuid, 2));
    EXPECT_FALSE(sell().takesBackSentItems(lines[0].uuid, 5));
    // What counts is the total for the key: 1.5 + 1 = 2.5 is below the 3 sent, and so is 2 + 0 for
    // the twin. With 1 - 5e-10 the total misses 3 by less than the tolerance.
    EXPECT_TRUE(sell().takesBackSentItems(lines[0].uuid, 1.5));
    EXPECT_TRUE(sell().takesBackSentItems(twin, 0));
    EXPECT_FALSE(sell().takesBackSentItems(twin, 1 - 5e-10));
    EXPECT_FALSE(sell().takesBackSentItems(sandwich, 0));
    EXPECT_ANY_THROW(sell().takesBackSentItems(QStringLiteral("missing"), 1));

    // A negative quantity counts as none: with 2 on the other line and 2 sent, -1 takes nothing back.
    KitchenSentCompanion two;
    two.qty = 2.0;
    db().update(two, Query().eq(QStringLiteral("order_uuid"), bill.uuid));
    EXPECT_FALSE(sell().takesBackSentItems(twin, -1));
    // Here -1 counts as 0 and the other line holds only 1, which is below the 2 sent.
    EXPECT_TRUE(sell().takesBackSentItems(lines[0].uuid, -1));
}

TEST_F(SellSplitTest, WatchKitchenSentFollowsEveryWrite)
{
    const LocalOrder bill = tableBill({{kCoffeeId, 1, {}}});
    const LivePtr<std::vector<KitchenSentData>> watched = sell().watchKitchenSent(bill.uuid);
    EXPECT_TRUE(watched->value().empty());
    EXPECT_FALSE(sell().hasSentItems(bill.uuid));
    // Connected before the write, so the single insert must show up as exactly one signal.
    QSignalSpy changed(watched.get(), &LiveBase::changed);
    markSent(bill.uuid, kCoffeeId, std::nullopt, 0);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(watched->value().size(), 1u);
    EXPECT_EQ(watched->value().front().lineKey, u"10|");
    // Any record counts, whatever its quantity.
    EXPECT_TRUE(sell().hasSentItems(bill.uuid));
}

} // namespace
} // namespace zarvo
