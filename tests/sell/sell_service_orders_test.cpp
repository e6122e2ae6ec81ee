/*
 * Drives the order side of the sell service from the first draft to its discard: numbering,
 * merging of taps into lines, pricing with taxes, discounts and service charge, and the changes it
 * refuses. A session is opened before each test; a test makes a draft in it, changes lines through
 * sell(), then reads lines and order back, since a change of products, quantity, price or discount
 * also rewrites the totals. Some states are written straight into the tables, past the service,
 * and reach the totals with the next change made through it. Comparing salesSnapshot() before and
 * after a failing call shows that nothing was kept.
 */
#include "support/sell_fixture.h"

#include "data/device_tables.h"

#include <gtest/gtest.h>

#include <functional>

namespace zarvo {
namespace {

using test::SellFixture;

// Fails when the statement throws nothing or a SellException of another kind. An exception of an
// unrelated type is not caught here and ends the test. The do/while (false) makes the macro a
// single statement that takes its own semicolon.
#define EXPECT_SELL_FAILURE(statement, expected)                                                                       \
    do {                                                                                                               \
        try {                                                                                                          \
            statement;                                                                                                 \
            ADD_FAILURE() << "no failure from " #statement;                                                            \
        } catch (const SellException &failure) {                                                                       \
            EXPECT_EQ(failure.kind(), expected) << failure.what();                                                     \
        }                                                                                                              \
    } while (false)

class SellOrdersTest : public SellFixture {
protected:
    // Each test starts with an open session, because draftFor refuses a missing or a closed one.
    void SetUp() override { m_session = openTill(); }

    LocalOrderLine lineAt(const QString &orderUuid, std::size_t index)
    {
        const std::vector<LocalOrderLine> lines = sell().linesOf(orderUuid);
        // ASSERT_LT cannot be used in a function that returns a value, so the failure is recorded
        // and the code goes on; at() then throws for a bad index instead of reading past the end.
        EXPECT_LT(index, lines.size());
        return lines.at(index);
    }
    // (product id, position) of every line, by position.
    std::vector<std::pair<std::int64_t, std::int64_t>> layout(const QString &orderUuid)
    {
        std::vector<std::pair<std::int64_t, std::int64_t>> result;
        for (const LocalOrderLine &line : sell().linesOf(orderUuid))
            result.emplace_back(line.productId, line.position);
        return result;
    }
    // Writes the row past the service: no merge and no recompute, so the order's totals stay as
    // they were until the next change through sell(). The uuid follows the position, 2 giving
    // "manual-2", so a test can tell which of its rows survived.
    void insertLine(const QString &orderUuid, std::int64_t position, std::int64_t productId, double price)
    {
        db().insert(LocalOrderLinesCompanion::insert(QStringLiteral("manual-%1").arg(position), orderUuid, position,
                                                     productId, QStringLiteral("by hand"), 1.0, price, {}, {},
                                                     QStringLiteral("[]")));
    }

    // A copy taken at opening. Closing the session does not update it, so the tests use its uuid
    // alone.
    LocalSession m_session;
};

TEST_F(SellOrdersTest, NamesCountAcrossSessionsWhileSequencesRestart)
{
    // Two counters are at work. The one in the name runs on over sessions, 00001 to 00003, while
    // sequenceNumber starts again at 1 in the next session. sell.order_seq holds the last number
    // used, not the next one, hence "3" after three orders.
    const LocalOrder first = sell().draftFor(cashier(), m_session.uuid);
    // A guest count of 0 is stored as given here, whereas setGuests lifts 0 to 1.
    const LocalOrder second = sell().draftFor(cashier(), m_session.uuid, {.guests = 0});
    EXPECT_EQ(first.name, u"Z1-00001");
    EXPECT_EQ(first.sequenceNumber, 1);
    EXPECT_EQ(second.name, u"Z1-00002");
    EXPECT_EQ(second.sequenceNumber, 2);
    EXPECT_EQ(second.customerCount, 0);
    EXPECT_EQ(first.state, u"draft");
    EXPECT_EQ(first.syncState, u"local");
    EXPECT_EQ(first.employeeId, std::optional<std::int64_t>(7));
    EXPECT_EQ(first.employeeName, u"Mona");
    EXPECT_EQ(sell().order(first.uuid).createdAt.isUtc(), true);

    // Closing goes through with two drafts still in the session; neither has a line.
    sell().closeSession(m_session.uuid, std::nullopt, 0);
    const LocalSession next = openTill();
    const LocalOrder third = sell().draftFor(Cashier{std::nullopt, QStringLiteral("Device")}, next.uuid);
    EXPECT_EQ(third.name, u"Z1-00003");
    EXPECT_EQ(third.sequenceNumber, 1);
    EXPECT_EQ(third.employeeId, std::nullopt);
    EXPECT_EQ(db().getValue(QStringLiteral("sell.order_seq")), QStringLiteral("3"));
}

TEST_F(SellOrdersTest, NamePrefixAndWidthFollowTheDeviceAndCounter)
{
    // Five digits are the least width, not a limit: after 99999 the name grows by a digit.
    db().setValue(QStringLiteral("sell.order_seq"), QStringLiteral("99999"));
    EXPECT_EQ(sell().draftFor(cashier(), m_session.uuid).name, u"Z1-100000");

    ServerProfilesCompanion noDevice;
    // The empty optional writes NULL to the column, and the empty Query() below picks out no
    // particular row. Without a device id the prefix falls back to Z0.
    noDevice.deviceId = std::optional<std::int64_t>();
    db().update(noDevice, Query());
    EXPECT_EQ(sell().draftFor(cashier(), m_session.uuid).name, u"Z0-100001");

    // A missing profile gives Z0 as well. clearProfile leaves sell.order_seq alone, so the count
    // goes on to 100002.
    db().clearProfile();
    EXPECT_EQ(sell().draftFor(cashier(), m_session.uuid).name, u"Z0-100002");
}

TEST_F(SellOrdersTest, FailedCreationUsesNoNumber)
{
    // A counter that does not read as a number stops the creation before anything is written.
    db().setValue(QStringLiteral("sell.order_seq"), QStringLiteral("12a"));
    const QString before = salesSnapshot();
    EXPECT_THROW(sell().draftFor(cashier(), m_session.uuid), std::invalid_argument);
    EXPECT_EQ(salesSnapshot(), before);

    // An insert that fails after the numbers were drawn gives them back.
    db().setValue(QStringLiteral("sell.order_seq"), QStringLiteral("4"));
    // With the counter at 4 this order gets number 5. The failed attempt below draws 6 and gives
    // it back, so the next order is 6 and not 7, and its sequence number follows on without a gap
    // too.
    const LocalOrder existing = sell().draftFor(cashier(), m_session.uuid);
    m_uuidCount -= 1; // the next order would reuse the existing uuid
    const QString withOne = salesSnapshot();
    EXPECT_ANY_THROW(sell().draftFor(cashier(), m_session.uuid));
    EXPECT_EQ(salesSnapshot(), withOne);
    m_uuidCount += 1;
    const LocalOrder next = sell().draftFor(cashier(), m_session.uuid);
    EXPECT_EQ(existing.name, u"Z1-00005");
    EXPECT_EQ(next.name, u"Z1-00006");
    EXPECT_EQ(next.sequenceNumber, existing.sequenceNumber + 1);
}

TEST_F(SellOrdersTest, DraftForATableReusesItsOldestBill)
{
    const LocalOrder bill = sell().draftFor(cashier(), m_session.uuid, {.guests = 3, .tableId = kTableId});
    EXPECT_EQ(bill.tableId, std::optional(kTableId));
    EXPECT_EQ(bill.customerCount, 3);
    // The 6 guests asked for change nothing on a bill that exists: the whole order equals the
    // first one, still with 3 guests.
    const LocalOrder again = sell().draftFor(cashier(), m_session.uuid, {.guests = 6, .tableId = kTableId});
    EXPECT_EQ(again, bill);
    // newBill is the way past the reuse, for a second bill at the same table.
    const LocalOrder split = sell().draftFor(cashier(), m_session.uuid, {.newBill = true, .tableId = kTableId});
    EXPECT_NE(split.uuid, bill.uuid);
    // Without a table there is nothing to reuse, so two calls make two orders.
    EXPECT_NE(sell().draftFor(cashier(), m_session.uuid).uuid, sell().draftFor(cashier(), m_session.uuid).uuid);
}

// A tap joins an existing line of the same product while both are plain: no note, no discount, the
// product's own price. Each case taps one coffee, runs its second step on the same draft, and ends
// with either one line of quantity 2 or a second line at position 2.
TEST_F(SellOrdersTest, MergeRule)
{
    // second is what follows the first tap; lines is the number of lines the draft must then have.
    struct Case {
        const char *name;
        std::function<void(SellService &, const QString &orderUuid, const Product &)> second;
        std::size_t lines;
    };
    const std::vector<Case> cases = {
        {"plain tap", [](SellService &s, const QString &o, const Product &p) { s.addProduct(o, p); }, 1},
        {"blank note",
         [](SellService &s, const QString &o, const Product &p) { s.addProduct(o, p, QStringLiteral("   ")); }, 1},
        {"real note",
         [](SellService &s, const QString &o, const Product &p) { s.addProduct(o, p, QStringLiteral(" no ice ")); }, 2},
        {"after discount",
         [](SellService &s, const QString &o, const Product &p) {
             // The discount goes on the line the first tap made. If the next tap merged into it,
             // that coffee would be discounted as well.
             s.setDiscount(s.linesOf(o).front().uuid, 10);
             s.addProduct(o, p);
         },
         2},
        {"after price change",
         [](SellService &s, const QString &o, const Product &p) {
             s.setPrice(s.linesOf(o).front().uuid, 3.0);
             s.addProduct(o, p);
         },
         2},
    };
    const Product coffee = product(kCoffeeId);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LocalOrder draft = sell().draftFor(cashier(), m_session.uuid);
        sell().addProduct(draft.uuid, coffee);
        c.second(sell(), draft.uuid, coffee);
        const std::vector<LocalOrderLine> lines = sell().linesOf(draft.uuid);
        ASSERT_EQ(lines.size(), c.lines);
        if (c.lines == 1) {
            EXPECT_EQ(lines[0].qty, 2.0);
            EXPECT_EQ(lines[0].note, std::nullopt);
            EXPECT_EQ(sell().order(draft.uuid).amountTotal, 7.0);
        } else {
            EXPECT_EQ(lines[1].position, 2);
            EXPECT_EQ(lines[1].qty, 1.0);
        }
    }
    // Lines with a note do not merge even when the notes are equal: the first is stored trimmed as
    // "no ice", and the second tap with that very text still makes a line of its own.
    const LocalOrder noted = sell().draftFor(cashier(), m_session.uuid);
    sell().addProduct(noted.uuid, coffee, QStringLiteral(" no ice "));
    sell().addProduct(noted.uuid, coffee, QStringLiteral("no ice"));
    EXPECT_EQ(sell().linesOf(noted.uuid).size(), 2u);
    EXPECT_EQ(sell().linesOf(noted.uuid).front().note, QStringLiteral("no ice"));
}

TEST_F(SellOrdersTest, NewLineCopiesTheProductAndPricesWithItsTaxes)
{
    const LocalOrder draft = draftWith(m_session.uuid, {kSandwichId, kWaterId});
    sell().addProduct(draft.uuid, product(kCoffeeId), std::nullopt, 2);
    const LocalOrderLine sandwich = lineAt(draft.uuid, 0);
    // The uuids count up in order of creation: the session took the first and the draft the
    // second, so the first line has the third.
    EXPECT_EQ(sandwich.uuid, u"uuid-3");
    EXPECT_EQ(sandwich.productName, u"Sandwich");
    EXPECT_EQ(sandwich.priceUnit, 9.0);
    EXPECT_EQ(sandwich.taxIds, u"[1]");
    EXPECT_EQ(sandwich.subtotal, 9.0);
    EXPECT_EQ(sandwich.subtotalIncl, 10.35);
    const LocalOrderLine water = lineAt(draft.uuid, 1);
    EXPECT_EQ(water.subtotal, 2.0);
    EXPECT_EQ(water.subtotalIncl, 2.2);
    EXPECT_EQ(lineAt(draft.uuid, 2).qty, 2.0);

    const LocalOrder priced = sell().order(draft.uuid);
    // 10.35 + 2.20 + 2 x 3.50 = 19.55. The tax in it is 1.35 on the sandwich and 0.20 on the
    // water; the coffee has none.
    EXPECT_EQ(priced.amountTotal, 19.55);
    EXPECT_EQ(priced.amountTax, 1.55);

    // The line keeps the taxes it was made with.
    TaxesCompanion higher;
    higher.amount = 20.0;
    db().update(higher, Query().eq(QStringLiteral("id"), kVatId));
    ProductsCompanion untaxed;
    untaxed.taxIds = QStringLiteral("[]");
    db().update(untaxed, Query().eq(QStringLiteral("id"), kSandwichId));
    // What the line keeps is the list of tax ids, not the rate. The product now has no taxes, but
    // the line still names tax 1, whose rate is looked up when pricing: 2 x 9.00 x 1.20 = 21.60.
    sell().setQty(sandwich.uuid, 2);
    EXPECT_EQ(lineAt(draft.uuid, 0).subtotalIncl, 21.6);

    // A change to another line prices this one again with the rate as it stands now.
    higher.amount = 10.0;
    db().update(higher, Query().eq(QStringLiteral("id"), kVatId));
    // Only the coffee's quantity changes here, yet the sandwich moves to 2 x 9.00 x 1.10 = 19.80,
    // because the recompute goes over the other lines too.
    sell().setQty(lineAt(draft.uuid, 2).uuid, 3);
    EXPECT_EQ(lineAt(draft.uuid, 0).subtotalIncl, 19.8);
}

TEST_F(SellOrdersTest, QuantityNoteGuestsAndCustomer)
{
    const LocalOrder draft = draftWith(m_session.uuid, {kCoffeeId, kWaterId, kSandwichId});
    const std::vector<LocalOrderLine> lines = sell().linesOf(draft.uuid);
    // Fractions are allowed: 2.5 x 3.50 = 8.75.
    sell().setQty(lines[0].uuid, 2.5);
    EXPECT_EQ(lineAt(draft.uuid, 0).qty, 2.5);
    EXPECT_EQ(lineAt(draft.uuid, 0).subtotalIncl, 8.75);
    // Zero and a negative quantity delete the line instead of being stored, so the coffee is the
    // one line left.
    sell().setQty(lines[1].uuid, 0);
    sell().setQty(lines[2].uuid, -1);
    EXPECT_EQ(sell().linesOf(draft.uuid).size(), 1u);
    EXPECT_EQ(sell().order(draft.uuid).amountTotal, 8.75);

    sell().setNote(lines[0].uuid, QStringLiteral("  oat milk "));
    EXPECT_EQ(lineAt(draft.uuid, 0).note, QStringLiteral("oat milk"));
    // A note of blanks is stored as no note at all, the same reading addProduct gives it.
    sell().setNote(lines[0].uuid, QStringLiteral("   "));
    EXPECT_EQ(lineAt(draft.uuid, 0).note, std::nullopt);

    // An order is kept at one guest or more by this call.
    sell().setGuests(draft.uuid, 0);
    EXPECT_EQ(sell().order(draft.uuid).customerCount, 1);
    sell().setGuests(draft.uuid, 4);
    EXPECT_EQ(sell().order(draft.uuid).customerCount, 4);
    sell().setCustomer(draft.uuid, 42);
    EXPECT_EQ(sell().order(draft.uuid).partnerId, std::optional<std::int64_t>(42));
}

TEST_F(SellOrdersTest, DiscountChecksComeInOrder)
{
    const LocalOrder draft = draftWith(m_session.uuid, {kCoffeeId});
    const QString coffee = lineAt(draft.uuid, 0).uuid;

    // The range is checked before the line is read.
    EXPECT_SELL_FAILURE(sell().setDiscount(QStringLiteral("missing"), 101), SellCode::BadDiscount);
    EXPECT_SELL_FAILURE(sell().setDiscount(QStringLiteral("missing"), -1), SellCode::BadDiscount);
    // NaN compares false with both bounds, so a check that only asks for "below 0" or "above 100"
    // would let it through.
    EXPECT_SELL_FAILURE(sell().setDiscount(coffee, std::nan("")), SellCode::BadDiscount);
    // 5 is within the range, so the call gets as far as the line and fails because there is none.
    EXPECT_THROW(sell().setDiscount(QStringLiteral("missing"), 5), std::runtime_error);

    sell().setDiscount(coffee, 20);
    EXPECT_EQ(lineAt(draft.uuid, 0).discount, 20.0);
    EXPECT_EQ(sell().order(draft.uuid).amountTotal, 2.8);

    // With discounts switched off a line may keep or lower the discount it has, but not raise it:
    // from 20, a change to 25 is refused while 20 and then 12.5 go through.
    setTillSettings(QStringLiteral(R"({"discount": false})"));
    EXPECT_SELL_FAILURE(sell().setDiscount(coffee, 25), SellCode::DiscountsOff);
    sell().setDiscount(coffee, 20);
    sell().setDiscount(coffee, 12.5);
    EXPECT_EQ(lineAt(draft.uuid, 0).discount, 12.5);

    // The setting is checked before the state of the order. 50 is above the stored 12.5 and gives
    // DiscountsOff even on a paid order; 0 passes that check and then meets NotDraft.
    markPaid(draft.uuid);
    EXPECT_SELL_FAILURE(sell().setDiscount(coffee, 50), SellCode::DiscountsOff);
    EXPECT_SELL_FAILURE(sell().setDiscount(coffee, 0), SellCode::NotDraft);
}

TEST_F(SellOrdersTest, PriceIsRoundedAndCheckedAsStored)
{
    const LocalOrder draft = draftWith(m_session.uuid, {kCoffeeId});
    const QString coffee = lineAt(draft.uuid, 0).uuid;
    sell().setPrice(coffee, 12.345);
    EXPECT_EQ(lineAt(draft.uuid, 0).priceUnit, 12.35);
    EXPECT_EQ(sell().order(draft.uuid).amountTotal, 12.35);
    EXPECT_SELL_FAILURE(sell().setPrice(coffee, -1), SellCode::NegativeAmount);
    // The sign is judged on the rounded amount: -0.005 becomes -0.01 and is refused.
    EXPECT_SELL_FAILURE(sell().setPrice(coffee, -0.005), SellCode::NegativeAmount);
    // Rounds to 0.00, which is no negative price.
    sell().setPrice(coffee, -0.004);
    EXPECT_EQ(lineAt(draft.uuid, 0).priceUnit, 0.0);
}

TEST_F(SellOrdersTest, ClearAndDiscard)
{
    setServiceCharge(10);
    const LocalOrder draft = draftWith(m_session.uuid, {kCoffeeId, kSandwichId});
    // The draft holds three lines by now, as the charge line came with the products. Clearing must
    // take that one too, or a charge on nothing would stay in the total.
    sell().clearLines(draft.uuid);
    EXPECT_TRUE(sell().linesOf(draft.uuid).empty());
    EXPECT_EQ(sell().order(draft.uuid).amountTotal, 0.0);
    EXPECT_EQ(sell().order(draft.uuid).amountTax, 0.0);

    sell().addProduct(draft.uuid, product(kCoffeeId));
    // Written by hand, as no service call in this test makes such a row. discardDraft must remove
    // it along with the lines; the tables can be checked as a whole because the test makes no
    // other order.
    db().insert(
        KitchenSentCompanion::insert(draft.uuid, QStringLiteral("10|"), kCoffeeId, QStringLiteral("Coffee"), 1));
    sell().discardDraft(draft.uuid);
    EXPECT_THROW(sell().order(draft.uuid), std::runtime_error);
    EXPECT_TRUE(db().select<LocalOrderLine>().empty());
    EXPECT_TRUE(db().select<KitchenSentData>().empty());
}

TEST_F(SellOrdersTest, ADiscardThatFailsPartWayDeletesNothing)
{
    const LocalOrder draft = draftWith(m_session.uuid, {kCoffeeId, kSandwichId});
    const QString before = salesSnapshot();
    // The order row is the last to go: make its delete fail after the lines and payments are gone.
    db().rawStatement(QStringLiteral("CREATE TEMP TRIGGER keep_orders BEFORE DELETE ON local_orders "
                                     "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
    EXPECT_ANY_THROW(sell().discardDraft(draft.uuid));
    EXPECT_EQ(salesSnapshot(), before);
    EXPECT_EQ(sell().linesOf(draft.uuid).size(), 2u);
}

TEST_F(SellOrdersTest, ServiceChargeLineAtTenAndTwelveAndAHalfPercent)
{
    struct Case {
        double percent;
        const char *name;
        double charge;
        double total;
    };
    // Two coffees at 13.50 make 27.00. 10 % of that is 2.70; 12.5 % is 3.375, rounded to 3.38
    // before it is added, so the total is 30.38.
    for (const Case &c : {Case{10, "Service charge 10%", 2.7, 29.7}, Case{12.5, "Service charge 12.5%", 3.38, 30.38}}) {
        SCOPED_TRACE(c.name);
        setServiceCharge(c.percent);
        const LocalOrder draft = draftWith(m_session.uuid, {kCoffeeId});
        sell().setPrice(lineAt(draft.uuid, 0).uuid, 13.5);
        sell().setQty(lineAt(draft.uuid, 0).uuid, 2);
        ASSERT_EQ(sell().linesOf(draft.uuid).size(), 2u);
        const LocalOrderLine charge = lineAt(draft.uuid, 1);
        EXPECT_EQ(charge.productId, kServiceChargeId);
        EXPECT_EQ(charge.productName, QString::fromUtf8(c.name));
        EXPECT_EQ(charge.qty, 1.0);
        EXPECT_EQ(charge.priceUnit, c.charge);
        EXPECT_EQ(charge.subtotalIncl, c.charge);
        // The charge carries no taxes of its own, so its price and its total with tax are the same
        // amount.
        EXPECT_EQ(charge.taxIds, u"[]");
        EXPECT_EQ(charge.position, 2);
        EXPECT_EQ(sell().order(draft.uuid).amountTotal, c.total);
    }
    // Trailing zeros are dropped from the percentage, and decimals that count are kept.
    EXPECT_EQ(SellService::serviceChargeName(15.0), u"Service charge 15%");
    EXPECT_EQ(SellService::serviceChargeName(7.25), u"Service charge 7.25%");
}

TEST_F(SellOrdersTest, ServiceChargeStaysLastAndFollowsTheSettings)
{
    const LocalOrder draft = draftWith(m_session.uuid, {kCoffeeId, kWaterId});
    setServiceCharge(10);
    // The setting alone does not touch the draft. Writing the same quantity again is still a
    // change through the service, and it brings the charge line in.
    sell().setQty(lineAt(draft.uuid, 0).uuid, 1);
    EXPECT_EQ(layout(draft.uuid), (std::vector<std::pair<std::int64_t, std::int64_t>>{
                                      {kCoffeeId, 1}, {kWaterId, 2}, {kServiceChargeId, 3}}));
    const QString chargeUuid = lineAt(draft.uuid, 2).uuid;
    sell().addProduct(draft.uuid, product(kSandwichId));
    // The sandwich takes position 4, after the charge at 3, and the charge then moves on to 5.
    // Position 3 stays unused: positions rise, but they need not be consecutive.
    EXPECT_EQ(layout(draft.uuid), (std::vector<std::pair<std::int64_t, std::int64_t>>{
                                      {kCoffeeId, 1}, {kWaterId, 2}, {kSandwichId, 4}, {kServiceChargeId, 5}}));
    // The same uuid shows that the charge line is moved and repriced, not deleted and made again.
    EXPECT_EQ(lineAt(draft.uuid, 3).uuid, chargeUuid);
    EXPECT_EQ(lineAt(draft.uuid, 3).priceUnit, 1.61); // 10 % of 3.50 + 2.20 + 10.35

    // Switched off: the next change removes it.
    setServiceCharge(10, false);
    sell().setQty(lineAt(draft.uuid, 0).uuid, 2);
    EXPECT_EQ(sell().linesOf(draft.uuid).size(), 3u);
    // 2 x 3.50 + 2.20 + 10.35, with no charge left in it.
    EXPECT_EQ(sell().order(draft.uuid).amountTotal, 19.55);

    // Nothing left to charge on: removed too.
    setServiceCharge(10);
    sell().setQty(lineAt(draft.uuid, 0).uuid, 1);
    EXPECT_EQ(sell().linesOf(draft.uuid).size(), 4u);
    // The loop leaves out the charge line, so when that is gone at the end the service has removed
    // it, together with the last product.
    for (const LocalOrderLine &line : sell().linesOf(draft.uuid)) {
        if (line.productId != kServiceChargeId)
            sell().setQty(line.uuid, 0);
    }
    EXPECT_TRUE(sell().linesOf(draft.uuid).empty());
    EXPECT_EQ(sell().order(draft.uuid).amountTotal, 0.0);
}

TEST_F(SellOrdersTest, ServiceChargeLinesWithoutAProductSettingAreOrdinaryLines)
{
    setServiceCharge(10);
    const LocalOrder draft = draftWith(m_session.uuid, {kCoffeeId});
    // These settings name no charge product, so there is no id to know the charge line by. It
    // stays at 0.35, which was 10 % of one coffee at 3.50, and counts like a product: 3 x 3.50 +
    // 0.35 = 10.85.
    setTillSettings(QStringLiteral(R"({"service_charge": true, "service_charge_percent": 10})"));
    sell().setQty(lineAt(draft.uuid, 0).uuid, 3);
    ASSERT_EQ(sell().linesOf(draft.uuid).size(), 2u);
    EXPECT_EQ(lineAt(draft.uuid, 1).priceUnit, 0.35);
    EXPECT_EQ(sell().order(draft.uuid).amountTotal, 10.85);
}

TEST_F(SellOrdersTest, SecondServiceChargeLineIsRemoved)
{
    const LocalOrder draft = draftWith(m_session.uuid, {kCoffeeId});
    // Both rows go in past the service and before the charge is switched on, so the quantity
    // change below is the first recompute to meet two charge lines.
    insertLine(draft.uuid, 2, kServiceChargeId, 1.0);
    insertLine(draft.uuid, 3, kServiceChargeId, 1.0);
    setServiceCharge(10);
    sell().setQty(lineAt(draft.uuid, 0).uuid, 2);
    const std::vector<LocalOrderLine> lines = sell().linesOf(draft.uuid);
    ASSERT_EQ(lines.size(), 2u);
    // The line at the lower position is kept and rewritten: its price goes from 1.00 to 0.70, 10 %
    // of 2 x 3.50, and its name "by hand" is replaced. The one at position 3 is deleted.
    EXPECT_EQ(lines[1].uuid, u"manual-2");
    EXPECT_EQ(lines[1].priceUnit, 0.7);
    EXPECT_EQ(lines[1].productName, u"Service charge 10%");
    EXPECT_EQ(sell().order(draft.uuid).amountTotal, 7.7);
}

TEST_F(SellOrdersTest, RefundDraftsKeepTheirLinesAsTheyAre)
{
    const LocalOrder refund = draftWith(m_session.uuid, {kCoffeeId});
    insertLine(refund.uuid, 2, kServiceChargeId, 1.0);
    LocalOrdersCompanion asRefund;
    // A value in refundOfUuid is what makes the draft a refund. It is set after the coffee went
    // in, since a refund takes no new products.
    asRefund.refundOfUuid = std::optional(QStringLiteral("paid-order"));
    db().update(asRefund, Query().eq(QStringLiteral("uuid"), refund.uuid));
    setServiceCharge(10);

    EXPECT_SELL_FAILURE(sell().addProduct(refund.uuid, product(kCoffeeId)), SellCode::RefundLocked);
    // The quantity of a refund line can still be changed. The charge line keeps its 1.00 instead
    // of becoming 10 % of 7.00, so the total is 2 x 3.50 + 1.00 = 8.00.
    sell().setQty(lineAt(refund.uuid, 0).uuid, 2);
    const std::vector<LocalOrderLine> lines = sell().linesOf(refund.uuid);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].priceUnit, 1.0);
    EXPECT_EQ(sell().order(refund.uuid).amountTotal, 8.0);
}

// A line change and the recompute that follows it are one write: when the recompute fails on another line,
// the change is rolled back with it and watchers hear of nothing.
TEST_F(SellOrdersTest, UnreadableTaxListStopsTheRecomputeAndTheChange)
{
    const LocalOrder draft = draftWith(m_session.uuid, {kCoffeeId, kWaterId});
    LocalOrderLinesCompanion broken;
    // The id is a JSON string where a number is expected. It sits on the water line, while the
    // changes below touch the coffee or add a sandwich, so the failure comes from the recompute of
    // the other lines and not from the changed one.
    broken.taxIds = QStringLiteral("[\"1\"]");
    db().update(broken, Query().eq(QStringLiteral("uuid"), lineAt(draft.uuid, 1).uuid));
    const QString before = salesSnapshot();
    int notices = 0;
    // As the receiver of the connection, the listener ends it when destroyed. It is declared after
    // the counter and so goes first, which keeps the lambda from writing to a counter that is
    // gone.
    const QObject listener;
    QObject::connect(&db(), &AppDatabase::tablesChanged, &listener, [&notices] { ++notices; });

    const QString coffeeLine = lineAt(draft.uuid, 0).uuid;
    // Four ways into the same recompute. The merging tap raises the quantity of the existing
    // coffee line; the new-line tap inserts a row that must vanish again.
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"setQty", [&] { sell().setQty(coffeeLine, 2); }},
        {"merging addProduct", [&] { sell().addProduct(draft.uuid, product(kCoffeeId)); }},
        {"new-line addProduct", [&] { sell().addProduct(draft.uuid, product(kSandwichId)); }},
        {"setPrice", [&] { sell().setPrice(coffeeLine, 4); }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        EXPECT_ANY_THROW(change());
        EXPECT_EQ(salesSnapshot(), before);
    }
    EXPECT_EQ(lineAt(draft.uuid, 0).qty, 1.0);
    EXPECT_EQ(sell().linesOf(draft.uuid).size(), 2u);
    EXPECT_EQ(notices, 0);
}

// Every change of an order refuses a paid order, a missing one and one that belongs to a refund, and leaves
// the store as it was.
TEST_F(SellOrdersTest, RefusedChangesWriteNothing)
{
    setServiceCharge(10);
    const LocalOrder paid = draftWith(m_session.uuid, {kCoffeeId, kWaterId});
    markPaid(paid.uuid);
    const QString line = lineAt(paid.uuid, 0).uuid;
    const Product coffee = product(kCoffeeId);

    using Op = std::function<void(SellService &, const QString &order, const QString &line)>;
    // The arguments would pass on a draft, so the state of the order is the reason for each
    // refusal. setQty is listed twice because 0 deletes the line instead of updating it.
    const std::vector<std::pair<const char *, Op>> operations = {
        {"addProduct", [&](SellService &s, const QString &o, const QString &) { s.addProduct(o, coffee); }},
        {"setQty", [](SellService &s, const QString &, const QString &l) { s.setQty(l, 3); }},
        {"setQty 0", [](SellService &s, const QString &, const QString &l) { s.setQty(l, 0); }},
        {"setNote", [](SellService &s, const QString &, const QString &l) { s.setNote(l, QStringLiteral("x")); }},
        {"setDiscount", [](SellService &s, const QString &, const QString &l) { s.setDiscount(l, 5); }},
        {"setPrice", [](SellService &s, const QString &, const QString &l) { s.setPrice(l, 1); }},
        {"clearLines", [](SellService &s, const QString &o, const QString &) { s.clearLines(o); }},
        {"discardDraft", [](SellService &s, const QString &o, const QString &) { s.discardDraft(o); }},
        {"setGuests", [](SellService &s, const QString &o, const QString &) { s.setGuests(o, 3); }},
        {"setCustomer", [](SellService &s, const QString &o, const QString &) { s.setCustomer(o, 9); }},
    };
    const QString before = salesSnapshot();
    for (const auto &[name, operation] : operations) {
        SCOPED_TRACE(name);
        EXPECT_SELL_FAILURE(operation(sell(), paid.uuid, line), SellCode::NotDraft);
        // For a missing order or line the throw alone matters, not its kind.
        EXPECT_ANY_THROW(operation(sell(), QStringLiteral("missing"), QStringLiteral("missing")));
        EXPECT_EQ(salesSnapshot(), before);
    }

    // A refund draft takes no new products.
    const LocalOrder refund = sell().draftFor(cashier(), m_session.uuid);
    LocalOrdersCompanion asRefund;
    asRefund.refundOfUuid = std::optional(paid.uuid);
    db().update(asRefund, Query().eq(QStringLiteral("uuid"), refund.uuid));
    const QString withRefund = salesSnapshot();
    EXPECT_SELL_FAILURE(sell().addProduct(refund.uuid, coffee), SellCode::RefundLocked);
    EXPECT_EQ(salesSnapshot(), withRefund);
    // The lock on new products does not keep a refund draft from being discarded.
    sell().discardDraft(refund.uuid);

    EXPECT_SELL_FAILURE(sell().draftFor(cashier(), QStringLiteral("missing")), SellCode::SessionNotFound);
    // From here on the session exists but is closed, so the kind turns from SessionNotFound to
    // SessionNotOpen. The call with a table is tried as well, since that one may return an
    // existing bill instead of making an order.
    sell().closeSession(m_session.uuid, std::nullopt, 0);
    const QString closed = salesSnapshot();
    EXPECT_SELL_FAILURE(sell().draftFor(cashier(), m_session.uuid), SellCode::SessionNotOpen);
    EXPECT_SELL_FAILURE(sell().draftFor(cashier(), m_session.uuid, {.tableId = kTableId}), SellCode::SessionNotOpen);
    EXPECT_EQ(salesSnapshot(), closed);
}

// A screen's watcher that fails while the tap's commit is announced must not turn the stored tap into an
// error: the cashier would tap again and get a second line.
TEST_F(SellOrdersTest, AFailingWatcherNeverFailsATap)
{
    const LocalOrder draft = sell().draftFor(cashier(), m_session.uuid);
    auto lines = sell().watchLines(draft.uuid);
    // Throws from inside the changed signal, while the tap is being announced. The watch has to
    // catch it and keep the text for errorText(), so that it never reaches the addProduct call.
    QObject::connect(lines.get(), &LiveBase::changed, lines.get(), [] { throw std::runtime_error("screen failed"); });
    // Set up after the failing watch, to show that the failure does not cut off the news for
    // another one.
    auto order = sell().watchOrder(draft.uuid);

    EXPECT_NO_THROW(sell().addProduct(draft.uuid, product(kCoffeeId)));
    ASSERT_EQ(sell().linesOf(draft.uuid).size(), 1u);
    EXPECT_EQ(sell().linesOf(draft.uuid)[0].qty, 1.0);
    EXPECT_EQ(lines->errorText(), QStringLiteral("screen failed"));
    EXPECT_GT(order->value().amountTotal, 0.0); // the other watchers heard of the tap
}

} // namespace
} // namespace zarvo
