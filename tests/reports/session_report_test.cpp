/*
 * Builds sessions out of real sales, refunds, settlements, cash moves and kitchen cancellations,
 * then compares the SessionSummary that SessionReportService reads from the database with figures
 * worked out by hand. The fixture prepares categories, a currency and a till opened with 100.00,
 * and the tests add orders through the selling code or, for odd stored data, straight into the
 * tables. Amounts are compared exactly, not within a tolerance, so the service has to round to
 * clean decimals. Each call to summary() reads the store again, so a test can change a row and ask
 * once more.
 */
#include "support/sell_payments_fixture.h"

#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "data/master_tables.h"
#include "printing/session_report_service.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::SellPaymentsFixture;

using Rows = std::vector<AmountRow>;

AmountRow row(const char *label, double amount)
{
    return {QString::fromUtf8(label), amount, std::nullopt, std::nullopt};
}

AmountRow counted(const char *label, double amount, double qty)
{
    return {QString::fromUtf8(label), amount, qty, std::nullopt};
}

// A cash move's row from its detail as printed, "<reason> · <employee name>".
AmountRow move(const char *label, double amount, const char *detail)
{
    const QString text = QString::fromUtf8(detail);
    // A detail without the separator leaves the name empty, since value() gives an empty string
    // for a part that is not there.
    const QStringList parts = text.split(QStringLiteral(" · "));
    return {QString::fromUtf8(label), amount, std::nullopt, text, parts.value(0), parts.value(1)};
}

// Only feeds failure messages. It leaves out the separate reason and employee name, so rows that
// differ in those alone print alike.
std::string describe(const Rows &rows)
{
    std::string text;
    for (const AmountRow &r : rows) {
        text += r.label.toStdString() + " " + std::to_string(r.amount);
        if (r.qty)
            text += " x" + std::to_string(*r.qty);
        if (r.detail)
            text += " (" + r.detail->toStdString() + ")";
        text += "; ";
    }
    return text;
}

// The expected rows are variadic because the preprocessor splits a braced list at its commas. On a
// failure the first argument is evaluated a second time for the message, so it must be an
// expression that can be repeated.
#define EXPECT_ROWS(actual, ...)                                                                                       \
    do {                                                                                                               \
        const Rows expectedRows = __VA_ARGS__;                                                                         \
        EXPECT_EQ(actual, expectedRows) << "actual: " << describe(actual) << "\nexpected: " << describe(expectedRows); \
    } while (false)

class SessionReportTest : public SellPaymentsFixture {
protected:
    static constexpr std::int64_t kDrinksId = 1;
    static constexpr std::int64_t kFoodId = 2;
    static constexpr std::int64_t kPettyCashId = 5;

    // Categories and currency are stored before the till opens. Coffee is in Drinks, the sandwich
    // in Food and water in both, which lets the tests show that a product counts under its first
    // category only.
    SessionReportTest()
    {
        db().insert(PosCategoriesCompanion::insert(QStringLiteral("Drinks"), kDrinksId));
        db().insert(PosCategoriesCompanion::insert(QStringLiteral("Food"), kFoodId));
        setCategories(kCoffeeId, "[1]");
        setCategories(kWaterId, "[1, 2]");
        setCategories(kSandwichId, "[2]");
        // The cake keeps "[]": no category. The platter names a category the store does not have.
        setCategories(kPlatterId, "[9]");
        db().insert(MasterRecordsCompanion::insert(QStringLiteral("res.currency"), 1,
                                                   QStringLiteral(R"({"id": 1, "symbol": "SR"})")));
        m_session = openTill(100.0);
    }

    // Stores the text as it is, without checking it, so a test can also plant one that is not a
    // list.
    void setCategories(std::int64_t productId, const char *ids)
    {
        ProductsCompanion change;
        change.posCategIds = QString::fromUtf8(ids);
        db().update(change, Query().eq(QStringLiteral("id"), productId));
    }
    SessionSummary summary() { return SessionReportService(db()).summary(m_session.uuid); }
    // Adds the payments in the order given and then validates. A refund is paid with a negative
    // amount, and cash beyond the total becomes change.
    LocalOrder pay(const LocalOrder &draft, const std::vector<std::pair<std::int64_t, double>> &payments)
    {
        for (const auto &[methodId, amount] : payments)
            sell().addPayment(draft.uuid, method(methodId), amount);
        return sell().validate(draft.uuid);
    }
    // The counter keeps the ids unique. The order need not exist: a cancellation stays on the
    // report even when its bill was discarded.
    void voided(const QString &orderUuid, std::int64_t productId, const char *name, double qty)
    {
        db().insert(KitchenVoidsCompanion::insert(QStringLiteral("void-%1").arg(++m_voids), m_session.uuid, orderUuid,
                                                  productId, QString::fromUtf8(name), qty, DateTime::utc(kStartMicros),
                                                  QStringLiteral("Order"), {}, QStringLiteral("Mona")));
    }

    LocalSession m_session;
    int m_voids = 0;
};

// A day at the bar, and its figures worked out by hand.
TEST_F(SessionReportTest, ARealisticSessionAddsUpToTheHandComputedFigures)
{
    // A: two sandwiches (9.00 + 15 % VAT = 10.35 each) and a coffee (3.50): 24.20 with 2.70 tax, paid 30.00 in
    // cash, 5.80 change.
    const LocalOrder a = pay(draftWith(m_session.uuid, {kSandwichId, kSandwichId, kCoffeeId}), {{kCashId, 30.0}});
    // B: three waters (2.20 with 10 % included: 6.60 with 0.60 tax) and a coffee less 10 % (3.15): 9.75 by card.
    LocalOrder b = draftWith(m_session.uuid, {kWaterId, kWaterId, kWaterId, kCoffeeId});
    sell().setDiscount(sell().linesOf(b.uuid).at(1).uuid, 10);
    b = pay(b, {{kCardId, 9.75}});
    // C: three cakes (10.00, no tax, no category) on the customer's account: 30.00.
    paidSale(m_session.uuid, {kCakeId, kCakeId, kCakeId}, kCustomerId, 30.0);
    // The customer pays 12.50 of the debt in cash.
    sell().settleCredit(cashier(), m_session.uuid, kCustomerId, method(kCashId), 12.5);
    // A's coffee comes back, paid back in cash: -3.50.
    const LocalOrder refund =
        sell().createRefund(cashier(), m_session.uuid, a.uuid, {{sell().linesOf(a.uuid).at(1).uuid, 1.0}});
    pay(refund, {{kCashId, -3.5}});
    sell().addCashMove(50.0, cashier(), QStringLiteral("Float top-up"), m_session.uuid, QStringLiteral("in"));
    sell().addCashMove(20.0, cashier(), QStringLiteral("Ice supplier"), m_session.uuid, QStringLiteral("out"));
    // The kitchen was told to stop a sandwich and a half (on A and on a bill discarded later) and two coffees.
    voided(a.uuid, kSandwichId, "Sandwich", 1.0);
    voided(QStringLiteral("discarded"), kSandwichId, "Sandwich", 0.5);
    voided(b.uuid, kCoffeeId, "Coffee", 2.0);
    // An open bill counts for nothing.
    draftWith(m_session.uuid, {kPlatterId, kSandwichId});

    const SessionSummary s = summary();
    EXPECT_EQ(s.session, db().selectSingle<LocalSession>(Query().eq(QStringLiteral("uuid"), m_session.uuid)));
    EXPECT_EQ(s.currencySymbol, "SR");
    EXPECT_EQ(s.orderCount, 4); // A, B, C and the refund; not the settlement
    EXPECT_EQ(s.total, 60.45);  // 24.20 + 9.75 + 30.00 - 3.50
    EXPECT_EQ(s.tax, 3.30);     // 2.70 + 0.60
    // Net is what remains after tax: 60.45 - 3.30.
    EXPECT_EQ(s.net, 57.15);
    EXPECT_EQ(s.discounts, 0.35);  // 10 % of 3.50
    EXPECT_EQ(s.cashSales, 33.20); // 30.00 + 12.50 - 3.50 - 5.80
    EXPECT_EQ(s.cashIn, 50.0);
    EXPECT_EQ(s.cashOut, 20.0);
    EXPECT_EQ(s.creditSales, 30.0);
    EXPECT_EQ(s.creditReceived, 12.5);
    EXPECT_EQ(s.expectedCash(), 163.20); // 100.00 + 33.20 + 50.00 - 20.00
    // There is no difference until the drawer has been counted; an uncounted drawer is not the
    // same as one that is short.
    EXPECT_EQ(s.difference(), std::nullopt);

    // Largest amount first. The settlement moves 12.50 from the customer's account to cash, which
    // leaves 30.00 - 12.50 = 17.50 on the account row.
    EXPECT_ROWS(s.byPayment, {row("Cash", 33.20), row("Customer Account", 17.50), row("Card", 9.75)});
    EXPECT_ROWS(s.byTax, {row("VAT 15%", 2.70), row("Incl. 10%", 0.60)});
    // Water's first category is Drinks: 3.50 + 6.60 + 3.15 - 3.50.
    EXPECT_ROWS(s.byCategory, {row("—", 30.00), row("Food", 20.70), row("Drinks", 9.75)});
    // The refund takes the coffee off both columns: 3.50 + 3.15 - 3.50 = 3.15 in money and 1 + 1 -
    // 1 = 1 in quantity.
    EXPECT_ROWS(s.byProduct, {counted("Cake", 30.00, 3), counted("Sandwich", 20.70, 2), counted("Water", 6.60, 3),
                              counted("Coffee", 3.15, 1)});
    // Money taken out has a negative amount here, although cashOut above is given as a positive
    // sum.
    EXPECT_ROWS(s.cashMoves, {move("+", 50.0, "Float top-up · Mona"), move("\u2212", -20.0, "Ice supplier · Mona")});
    // Cancellations are added up by product across bills, 1 + 0.5 for the sandwich, and carry no
    // money.
    EXPECT_ROWS(s.voidedItems, {counted("Coffee", 0, 2), counted("Sandwich", 0, 1.5)});

    // Counted 160.00 against an expected 163.20: 3.20 short.
    LocalSessionsCompanion drawer;
    // Counted minus expected, so a shortage is negative: 160.00 - 163.20 = -3.20.
    drawer.countedCash = std::optional(160.0);
    db().update(drawer, Query().eq(QStringLiteral("uuid"), m_session.uuid));
    EXPECT_EQ(summary().difference(), -3.20);
}

TEST_F(SessionReportTest, AnEmptySessionStillCountsItsCashMovesAndKitchenCancellations)
{
    sell().addCashMove(0.1, cashier(), QStringLiteral("Coins"), m_session.uuid, QStringLiteral("in"));
    sell().addCashMove(0.2, cashier(), QStringLiteral("Coins"), m_session.uuid, QStringLiteral("in"));
    sell().addCashMove(0.3, cashier(), QStringLiteral("Stamps"), m_session.uuid, QStringLiteral("out"));
    voided(QStringLiteral("discarded"), kCoffeeId, "Coffee", 1.0);
    draftWith(m_session.uuid, {kCoffeeId});

    const SessionSummary s = summary();
    EXPECT_EQ(s.orderCount, 0);
    for (const double figure : {s.net, s.tax, s.total, s.discounts, s.cashSales, s.creditSales, s.creditReceived})
        EXPECT_EQ(figure, 0.0);
    EXPECT_TRUE(s.byPayment.empty());
    EXPECT_TRUE(s.byTax.empty());
    EXPECT_TRUE(s.byCategory.empty());
    EXPECT_TRUE(s.byProduct.empty());
    // Exact sums: 0.1 + 0.2 is 0.3, not 0.30000000000000004.
    EXPECT_EQ(s.cashIn, 0.3);
    EXPECT_EQ(s.cashOut, 0.3);
    // The opening 100.00 plus 0.3 in and minus 0.3 out.
    EXPECT_EQ(s.expectedCash(), 100.0);
    // Moves are listed one by one, so the two with the reason "Coins" are not merged.
    EXPECT_EQ(s.cashMoves.size(), 3U);
    EXPECT_ROWS(s.voidedItems, {counted("Coffee", 0, 1)});
}

TEST_F(SessionReportTest, ChangeComesOffTheFirstCashMethodUsed)
{
    db().insert(PaymentMethodsCompanion::insert(QStringLiteral("Petty cash"), kPettyCashId, true, {}, 7));
    setSplitTransactions(kPettyCashId, QStringLiteral("false"));
    listMethods({kCashId, kCardId, kAccountId, kPettyCashId});

    // 3.50 paid exactly in cash first; then 12.00 paid with 20.00 from the petty cash: 8.00 change.
    pay(draftWith(m_session.uuid, {kCoffeeId}), {{kCashId, 3.5}});
    pay(draftWith(m_session.uuid, {kPlatterId}), {{kPettyCashId, 20.0}});

    const SessionSummary s = summary();
    // The whole session's change is taken from Cash, the first cash method used, even though it
    // was given on a petty cash sale: 3.50 - 8.00 = -4.50. The sum over both methods is still
    // right, 20.00 - 4.50 = 15.50.
    EXPECT_ROWS(s.byPayment, {row("Petty cash", 20.0), row("Cash", -4.5)});
    EXPECT_EQ(s.cashSales, 15.5);
    // The platter's category 9 is not in the store.
    EXPECT_ROWS(s.byCategory, {row("—", 12.0), row("Drinks", 3.5)});
}

TEST_F(SessionReportTest, PaymentRowsFollowTheNameRecordedOnThePayment)
{
    // Both payments use the same method id, but the first was recorded before the renaming. Rows
    // are grouped by the recorded name, so the report shows two.
    pay(draftWith(m_session.uuid, {kCoffeeId}), {{kCardId, 3.5}});
    PaymentMethodsCompanion renamed;
    renamed.name = QStringLiteral("Credit card");
    db().update(renamed, Query().eq(QStringLiteral("id"), kCardId));
    pay(draftWith(m_session.uuid, {kCakeId}), {{kCardId, 10.0}});

    EXPECT_ROWS(summary().byPayment, {row("Credit card", 10.0), row("Card", 3.5)});
}

TEST_F(SessionReportTest, AFullRefundNetsTheSaleOut)
{
    LocalOrder sale = draftWith(m_session.uuid, {kPlatterId});
    sell().setDiscount(sell().linesOf(sale.uuid).at(0).uuid, 12.5); // 1.50 off: 10.50
    sale = pay(sale, {{kCashId, 10.5}});
    const LocalOrder refund =
        sell().createRefund(cashier(), m_session.uuid, sale.uuid, {{sell().linesOf(sale.uuid).at(0).uuid, 1.0}});
    pay(refund, {{kCashId, -10.5}});

    const SessionSummary s = summary();
    // The refund is an order of its own, so both count although the money cancels out.
    EXPECT_EQ(s.orderCount, 2);
    EXPECT_EQ(s.total, 0.0);
    EXPECT_EQ(s.cashSales, 0.0);
    EXPECT_EQ(s.discounts, 0.0);
    // Rows that come to zero stay on the report, and so does a product with quantity 0.
    EXPECT_ROWS(s.byPayment, {row("Cash", 0.0)});
    EXPECT_ROWS(s.byProduct, {counted("Platter", 0.0, 0.0)});
    EXPECT_ROWS(s.byCategory, {row("—", 0.0)});
}

TEST_F(SessionReportTest, TaxRowsNameEveryTaxOfTheLineAndSkipLinesWithoutTax)
{
    // Lines written as stored: tax ids 3 and 7, of which only 1 and 2 exist; a line whose tax came to nothing.
    db().insert(LocalOrdersCompanion::insert(QStringLiteral("raw"), m_session.uuid, QStringLiteral("Raw"), 90,
                                             DateTime::utc(kStartMicros), {}, {}, {}, {}, QStringLiteral("Mona"),
                                             QStringLiteral("paid")));
    // Writes a line straight into the table, with the tax ids as raw text. The tax of a line is
    // the difference between its last two amounts.
    const auto line = [this](int position, const char *taxIds, double subtotal, double incl) {
        db().insert(LocalOrderLinesCompanion::insert(QStringLiteral("raw-%1").arg(position), QStringLiteral("raw"),
                                                     position, kCoffeeId, QStringLiteral("Coffee"), 1, subtotal, {}, {},
                                                     QString::fromUtf8(taxIds), subtotal, incl));
    };
    line(1, "[1, 7]", 10.0, 12.0);
    line(2, "[2]", 5.0, 5.0);
    line(3, "[]", 4.0, 4.0);
    line(4, "[1, 7]", 0.1, 0.2);
    line(5, "[2]", 0.1, 0.3);

    EXPECT_ROWS(summary().byTax, {row("VAT 15% + #7", 2.10), row("Incl. 10%", 0.20)});

    // This line carries no tax, yet its ids are still read, so the broken text makes the whole
    // summary throw.
    line(6, "not json", 1.0, 1.0);
    EXPECT_ANY_THROW(summary());
}

TEST_F(SessionReportTest, OnlyTheFirstOfSeveralCurrencyRecordsCounts)
{
    // A later currency record does not replace the one from the fixture. Once both are removed the
    // symbol is empty, and the summary still works.
    db().insert(MasterRecordsCompanion::insert(QStringLiteral("res.currency"), 2,
                                               QStringLiteral(R"({"id": 2, "symbol": "$"})")));
    EXPECT_EQ(summary().currencySymbol, "SR");
    db().remove<MasterRecord>(Query().eq(QStringLiteral("model"), QStringLiteral("res.currency")));
    EXPECT_EQ(summary().currencySymbol, "");
}

TEST_F(SessionReportTest, AMissingSessionOrBrokenCategoriesFailTheSummary)
{
    EXPECT_ANY_THROW(SessionReportService(db()).summary(QStringLiteral("no-such-session")));
    // The coffee has to be sold first, so that its categories are needed for the report.
    pay(draftWith(m_session.uuid, {kCoffeeId}), {{kCashId, 3.5}});
    // Valid JSON, but an object where a list is expected, so it throws. An unknown category id, by
    // contrast, only lands in the "—" row.
    setCategories(kCoffeeId, "{\"1\": true}");
    EXPECT_ANY_THROW(summary());
}

TEST(SessionSummaryTest, RoundMoneyRoundsTheShortestDecimalHalfAwayFromZero)
{
    const std::pair<double, double> cases[] = {
        {2.675, 2.68}, {-2.675, -2.68}, {1.005, 1.01}, {0.1 + 0.2, 0.3}, {-0.004, 0.0}, {12.0, 12.0},
    };
    for (const auto &[x, rounded] : cases)
        EXPECT_EQ(SessionSummary::roundMoney(x), rounded) << x;
}

} // namespace
} // namespace zarvo
