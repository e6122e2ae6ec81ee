/*
 * Checks the nested maps that ReceiptDataBuilder hands to the printed documents: kitchen tickets,
 * customer statements, X and Z reports, ingredient consumption and the printer test page. The
 * tests put sales, partners or a session summary in place, ask a fresh builder for one document,
 * and compare the result by dotted path or as a list of text rows. Time is fixed by a UTC zone and
 * a clock at 13:05 on 2026-03-01, so printed times are exact strings. Most amounts are compared as
 * finished text, with symbol, sign and two decimals, so a change of formatting fails here as well
 * as a change of arithmetic.
 */
#include "support/scoped_time_zone.h"
#include "support/sell_payments_fixture.h"

#include "data/device_tables.h"
#include "data/master_tables.h"
#include "printing/receipt_data_builder.h"
#include "printing/receipt_labels.h"
#include "printing/recipes.h"
#include "printing/session_report_service.h"

#include <QVariantList>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::ScopedTimeZone;
using test::SellPaymentsFixture;

using TextRows = std::vector<std::vector<QString>>;

// Walks a dotted path such as "report.title" one map at a time. A missing key gives an invalid
// QVariant, whose toMap() is empty, so a wrong path yields an invalid value at the end instead of
// a failure.
QVariant at(const QVariantMap &data, const QString &path)
{
    QVariant value = data;
    for (const QString &key : path.split(QLatin1Char('.')))
        value = value.toMap().value(key);
    return value;
}

// Because a missing path also converts to an empty string, an expectation of "" passes both for an
// empty field and for an absent one. Where the presence of a key matters, the tests compare whole
// maps or key lists.
QString text(const QVariantMap &data, const QString &path)
{
    return at(data, path).toString();
}

// Flattens a list of maps into text, with the columns in the order of the given keys, so
// quantities come back as "2" or "0.5".
TextRows rows(const QVariantMap &data, const QString &path, const QStringList &keys)
{
    TextRows result;
    for (const QVariant &item : at(data, path).toList()) {
        // The size check catches a field added to the document that the test does not ask for. It
        // does not stop the loop, so a key that was merely renamed keeps the count equal and shows
        // up as an empty cell in the comparison that follows.
        EXPECT_EQ(item.toMap().size(), keys.size()) << path.toStdString();
        std::vector<QString> row;
        for (const QString &key : keys)
            row.push_back(item.toMap().value(key).toString());
        result.push_back(row);
    }
    return result;
}

// Overload for stored timestamps; the argument types keep it apart from the path lookup above.
DateTime at(const char *stored)
{
    return DateTime::fromStoredText(QString::fromLatin1(stored));
}

// Kitchen tickets, statements, session reports and test pages, over the sales fixture with a company and
// a currency.
class ReceiptDocumentsTest : public SellPaymentsFixture {
protected:
    ReceiptDocumentsTest()
    {
        // The company name is expected on the kitchen ticket, and the symbol of the currency
        // record is what the statements print before their amounts.
        db().insert(MasterRecordsCompanion::insert(QStringLiteral("res.company"), 1,
                                                   QStringLiteral(R"({"id": 1, "name": "Café Nour"})")));
        db().insert(MasterRecordsCompanion::insert(QStringLiteral("res.currency"), 1,
                                                   QStringLiteral(R"({"id": 1, "symbol": "SR"})")));
        m_session = openTill();
    }

    ReceiptDataBuilder builder()
    {
        // The clock is a lambda over this, so it reads m_now at the time of the call, and the
        // builder must not outlive the fixture.
        return ReceiptDataBuilder(db(), [this] { return m_now; });
    }

    // Must stay declared before m_now: members are initialised in declaration order, and toLocal()
    // has to run with UTC already in force. Otherwise the expected hours would depend on the
    // machine's zone.
    ScopedTimeZone m_zone{"UTC"};
    DateTime m_now = at("2026-03-01T13:05:00Z").toLocal();
    LocalSession m_session;
};

TEST_F(ReceiptDocumentsTest, KitchenTicketShowsTheTimeOfSendingAndBothLists)
{
    LocalOrder order = sell().draftFor(cashier(), m_session.uuid, DraftOptions{4, false, kTableId});
    // The creation time is moved to 12:40, away from the clock's 13:05, so that the ticket's
    // "13:05" can only be the time of sending. The order is then read again because the update
    // changes the database row, not the local copy.
    LocalOrdersCompanion created;
    created.createdAt = at("2026-03-01T12:40:00Z");
    db().update(created, Query().eq(QStringLiteral("uuid"), order.uuid));
    order = sell().order(order.uuid);

    const QVariantMap data = builder().kitchen(
        order, {{kSandwichId, "Sandwich", QStringLiteral("no onions"), 2}, {kWaterId, "Water", std::nullopt, 0.5}},
        {{kCoffeeId, "Coffee", std::nullopt, 1}}, QStringLiteral("en"), QStringLiteral("Grill"));
    EXPECT_EQ(text(data, "company.name"), "Café Nour");
    EXPECT_EQ(text(data, "company.logo"), "");
    // Comparing the whole map also fails on an extra or missing key, which single lookups would
    // not notice.
    EXPECT_EQ(at(data, "printer").toMap(), (QVariantMap{{"name", "Grill"}}));
    EXPECT_EQ(at(data, "order").toMap(), (QVariantMap{{"name", order.name},
                                                      {"time", "13:05"},
                                                      {"table_label", "Table 12"},
                                                      {"guests", "4"},
                                                      {"cashier", "Mona"}}));
    EXPECT_EQ(rows(data, "added", {"qty", "name", "note"}),
              (TextRows{{"2", "Sandwich", "no onions"}, {"0.5", "Water", ""}}));
    EXPECT_EQ(rows(data, "cancelled", {"qty", "name", "note"}), (TextRows{{"1", "Coffee", ""}}));

    // A printer that only gets cancellations, for a takeaway order, in Arabic.
    const LocalOrder takeaway = draftWith(m_session.uuid, {kCoffeeId});
    const QVariantMap arabic = builder().kitchen(takeaway, {}, {{kCoffeeId, "Coffee", std::nullopt, 1}},
                                                 QStringLiteral("ar"), QStringLiteral("Bar"));
    EXPECT_TRUE(at(arabic, "added").toList().isEmpty());
    EXPECT_EQ(at(arabic, "cancelled").toList().size(), 1);
    EXPECT_EQ(text(arabic, "order.table_label"), "سفري");
}

TEST_F(ReceiptDocumentsTest, StatementOfOneCustomerListsWhatIsStillOpen)
{
    // The phone is false, as an unset field can arrive in the record, so the statement has to fall
    // through to the mobile number "0500".
    setPartner(kCustomerId, QStringLiteral(R"({"id": 42, "name": "Hala Stores", "phone": false, "mobile": "0500"})"));
    const LocalOrder first = paidSale(m_session.uuid, {kCakeId, kCakeId}, kCustomerId, 20.0);
    const LocalOrder second = paidSale(m_session.uuid, {kPlatterId}, kCustomerId, 12.0);
    // The payment goes against the older sale first: 20.00 - 5.00 leaves 15.00 on the first order,
    // the second keeps its 12.00, and the total is 27.00.
    sell().settleCredit(cashier(), m_session.uuid, kCustomerId, method(kCashId), 5.0);

    const QVariantMap data = builder().statement(kCustomerId, QStringLiteral("en"), QStringLiteral("data:logo"));
    EXPECT_EQ(text(data, "company.logo"), "data:logo");
    EXPECT_EQ(
        at(data, "statement").toMap(),
        (QVariantMap{
            {"title", "ACCOUNT STATEMENT"}, {"customer", "Hala Stores"}, {"phone", "0500"}, {"total", "SR27.00"}}));
    EXPECT_EQ(rows(data, "rows", {"name", "detail", "amount"}),
              (TextRows{{first.name, ReceiptDataBuilder::dateTimeText(*first.paidAt), "SR15.00"},
                        {second.name, ReceiptDataBuilder::dateTimeText(*second.paidAt), "SR12.00"}}));

    // A customer the back office sent without a name.
    setPartner(kCustomerId, QStringLiteral(R"({"id": 42, "name": false})"));
    const QVariantMap nameless = builder().statement(kCustomerId, QStringLiteral("ar"));
    EXPECT_EQ(text(nameless, "statement.customer"), "#42");
    EXPECT_EQ(text(nameless, "statement.phone"), "");
    EXPECT_EQ(text(nameless, "statement.title"), "كشف حساب");
}

TEST_F(ReceiptDocumentsTest, StatementOfAllCustomersListsTheBalances)
{
    // Without a customer id the document switches to one row per customer. With nobody owing
    // anything it still has a title and a zero total, and the customer fields stay present but
    // empty.
    const QVariantMap empty = builder().statement(std::nullopt, QStringLiteral("en"));
    EXPECT_EQ(at(empty, "statement").toMap(),
              (QVariantMap{{"title", "CUSTOMER BALANCES"}, {"customer", ""}, {"phone", ""}, {"total", "SR0.00"}}));
    EXPECT_TRUE(at(empty, "rows").toList().isEmpty());

    setPartner(kCustomerId, QStringLiteral(R"({"id": 42, "name": "Hala Stores", "phone": "011"})"));
    setPartner(43, QStringLiteral(R"({"id": 43, "name": "Omar"})"));
    paidSale(m_session.uuid, {kCakeId}, kCustomerId, 10.0);
    paidSale(m_session.uuid, {kPlatterId, kCakeId}, 43, 22.0);
    // The amounts 0.1 and 0.2 have no exact binary form, so this also checks that the balance
    // still prints cleanly: 22.00 - 0.10 - 0.20 = 21.70.
    sell().settleCredit(cashier(), m_session.uuid, 43, method(kCashId), 0.1);
    sell().settleCredit(cashier(), m_session.uuid, 43, method(kCashId), 0.2);
    // The larger balance comes first although that customer was added second. In this mode the
    // detail column holds the phone number, not a payment date, and is empty for a customer
    // without one.
    EXPECT_EQ(rows(builder().statement(std::nullopt, QStringLiteral("en")), "rows", {"name", "detail", "amount"}),
              (TextRows{{"Omar", "", "SR21.70"}, {"Hala Stores", "011", "SR10.00"}}));
    EXPECT_EQ(text(builder().statement(std::nullopt, QStringLiteral("en")), "statement.total"), "SR31.70");
}

// Builds a summary by hand so the report tests depend on formatting alone, not on how a summary is
// computed. The figures agree with each other: net 1000 + tax 150 = 1150, payments 900 + 250 =
// 1150, products 1035 + 115 = 1150. Tests that change a field work on their own copy.
SessionSummary sampleSummary(const LocalSession &session)
{
    SessionSummary s;
    s.session = session;
    // A fixed uuid makes the shortened session name predictable when there is no server name.
    s.session.uuid = QStringLiteral("5f1c2d3e-aaaa-4bbb-8ccc-123456789abc");
    s.session.openedAt = at("2026-03-01T08:00:00Z");
    s.session.openedBy = QStringLiteral("Mona");
    s.session.openingCash = 100.0;
    s.session.zNumber = 7;
    s.currencySymbol = QStringLiteral("SR");
    s.orderCount = 12;
    s.net = 1000.0;
    s.tax = 150.0;
    s.total = 1150.0;
    s.discounts = 0.0;
    s.byPayment = {{QStringLiteral("Cash"), 900.0, {}, {}}, {QStringLiteral("Card"), 250.0, {}, {}}};
    s.byTax = {{QStringLiteral("VAT 15%"), 150.0, {}, {}}};
    s.byCategory = {{QStringLiteral("Food"), 1150.0, {}, {}}};
    s.byProduct = {{QStringLiteral("Sandwich"), 1035.0, 100.0, {}}, {QStringLiteral("Cheese"), 115.0, 2.5, {}}};
    // The direction is held twice, as a sign in the name and in the amount itself. The moves out,
    // 20 and 5, add up to the 25 in cashOut, which is stored as a positive number.
    s.cashMoves = {{QStringLiteral("+"), 50.0, {}, QStringLiteral("Float · Mona")},
                   {QStringLiteral("\u2212"), -20.0, {}, QStringLiteral("Ice supplier · Sam")},
                   {QStringLiteral("\u2212"), -5.0, {}, QStringLiteral("Tips · to · Ali")}};
    s.cashSales = 900.0;
    s.cashIn = 50.0;
    s.cashOut = 25.0;
    // The second item has no quantity at all, which the report prints as "0".
    s.voidedItems = {{QStringLiteral("Coffee"), 0.0, 2.0, {}}, {QStringLiteral("Tea"), 0.0, std::nullopt, {}}};
    return s;
}

TEST_F(ReceiptDocumentsTest, ZReportOfAClosedSession)
{
    // Closing time, counted cash and server name are set here only, so the open-session test can
    // use the same sample without them.
    SessionSummary s = sampleSummary(m_session);
    s.session.closedAt = at("2026-03-01T22:15:00Z");
    s.session.countedCash = 1020.0;
    s.session.serverName = QStringLiteral("POS/0012");

    const QVariantMap data = builder().report(s, QStringLiteral("en"), QStringLiteral("data:logo"), true);
    EXPECT_EQ(text(data, "company.logo"), "data:logo");
    // Expected cash is 100 + 900 + 50 - 25 = 1025, and the counted 1020 leaves a difference of -5.
    // Cash out gains its minus sign in the report, and the sign stands before the symbol. Zero
    // discounts and absent credit print as empty text instead of SR0.00. The number 7 is padded to
    // four digits, and printed_at comes from the clock, independent of the closing time.
    EXPECT_EQ(at(data, "report").toMap(), (QVariantMap{
                                              {"title", "Z REPORT"},
                                              {"is_z", true},
                                              {"number", "0007"},
                                              {"session", "POS/0012"},
                                              {"opened_at", "2026-03-01 08:00"},
                                              {"opened_by", "Mona"},
                                              {"closed_at", "2026-03-01 22:15"},
                                              {"printed_at", "2026-03-01 13:05"},
                                              {"orders", "12"},
                                              {"subtotal", "SR1,000.00"},
                                              {"taxes", "SR150.00"},
                                              {"discounts", ""},
                                              {"total", "SR1,150.00"},
                                              {"opening_cash", "SR100.00"},
                                              {"cash_sales", "SR900.00"},
                                              {"cash_in", "SR50.00"},
                                              {"cash_out", "-SR25.00"},
                                              {"expected_cash", "SR1,025.00"},
                                              {"counted_cash", "SR1,020.00"},
                                              {"difference", "-SR5.00"},
                                              {"credit_sales", ""},
                                              {"credit_paid", ""},
                                              {"has_credit", false},
                                          }));
    EXPECT_EQ(rows(data, "tax_lines", {"name", "amount"}), (TextRows{{"VAT 15%", "SR150.00"}}));
    EXPECT_EQ(rows(data, "payments", {"name", "amount"}), (TextRows{{"Cash", "SR900.00"}, {"Card", "SR250.00"}}));
    EXPECT_EQ(rows(data, "categories", {"name", "amount"}), (TextRows{{"Food", "SR1,150.00"}}));
    EXPECT_EQ(rows(data, "products", {"qty", "name", "amount"}),
              (TextRows{{"100", "Sandwich", "SR1,035.00"}, {"2.5", "Cheese", "SR115.00"}}));
    // The reason is what comes before the first separator; the rest is the person.
    EXPECT_EQ(
        rows(data, "cash_moves", {"amount", "reason", "who"}),
        (TextRows{{"SR50.00", "Float", "Mona"}, {"-SR20.00", "Ice supplier", "Sam"}, {"-SR5.00", "Tips", "toAli"}}));
    EXPECT_EQ(rows(data, "voided_kitchen", {"qty", "name"}), (TextRows{{"2", "Coffee"}, {"0", "Tea"}}));
}

TEST_F(ReceiptDocumentsTest, XReportOfAnOpenSession)
{
    // The sample still carries number 7, yet an X report leaves the number empty: the last
    // argument decides, not the data. With no server name, the session is shown by the first eight
    // characters of its uuid.
    SessionSummary s = sampleSummary(m_session);
    s.discounts = 3.5;
    // Credit received is enough to set has_credit, even while credit sales stay empty.
    s.creditReceived = 50.0;
    // Zero cash out prints as "SR0.00" without a minus sign, and unlike a zero discount it is not
    // blanked.
    s.cashOut = 0.0;

    const QVariantMap data = builder().report(s, QStringLiteral("ar"), std::nullopt, false);
    EXPECT_EQ(text(data, "report.title"), "تقرير X");
    EXPECT_FALSE(at(data, "report.is_z").toBool());
    EXPECT_EQ(text(data, "report.number"), "");
    EXPECT_EQ(text(data, "report.session"), "5f1c2d3e");
    EXPECT_EQ(text(data, "report.closed_at"), "");
    EXPECT_EQ(text(data, "report.counted_cash"), "");
    EXPECT_EQ(text(data, "report.difference"), "");
    EXPECT_EQ(text(data, "report.discounts"), "SR3.50");
    EXPECT_EQ(text(data, "report.cash_out"), "SR0.00");
    EXPECT_EQ(text(data, "report.credit_sales"), "");
    EXPECT_EQ(text(data, "report.credit_paid"), "SR50.00");
    EXPECT_TRUE(at(data, "report.has_credit").toBool());
    EXPECT_EQ(text(data, "company.logo"), "");

    // A Z report of a session that never got a number leaves the number empty.
    s.session.zNumber.reset();
    EXPECT_EQ(text(builder().report(s, QStringLiteral("en"), std::nullopt, true), "report.number"), "");
    // Four digits is a minimum width, so a longer number is printed in full and not cut.
    s.session.zNumber = 12345;
    EXPECT_EQ(text(builder().report(s, QStringLiteral("en"), std::nullopt, true), "report.number"), "12345");
}

TEST_F(ReceiptDocumentsTest, ReportOfARealSummary)
{
    // Runs the real summary service in front of the builder, which checks that the two agree on
    // signs and on the text of cash moves. The move is recorded as a positive 20 with direction
    // "out" and comes back as -20, with the reason and the cashier's name split into separate
    // columns.
    sell().addCashMove(20.0, cashier(), QStringLiteral("Ice supplier"), m_session.uuid, QStringLiteral("out"));
    paidSale(m_session.uuid, {kCakeId}, kCustomerId, 10.0);

    const QVariantMap data =
        builder().report(SessionReportService(db()).summary(m_session.uuid), QStringLiteral("en"), std::nullopt, false);
    EXPECT_EQ(text(data, "report.cash_out"), "-SR20.00");
    EXPECT_EQ(rows(data, "cash_moves", {"amount", "reason", "who"}), (TextRows{{"-SR20.00", "Ice supplier", "Mona"}}));
    EXPECT_EQ(text(data, "report.credit_sales"), "SR10.00");
    EXPECT_EQ(text(data, "report.expected_cash"), "SR80.00");
    EXPECT_TRUE(at(data, "report.has_credit").toBool());
}

TEST_F(ReceiptDocumentsTest, ConsumptionReportListsTheIngredientsOfTheSession)
{
    // The recipe is stored under the product id as a text key. Three cakes are sold, so the
    // quantities are tripled: 0.25 kg of flour becomes 0.75 and 2 eggs become 6. Eggs have no unit
    // and print an empty one, and they are listed first although the recipe names flour first.
    Recipes::save(db(), Json::parse(R"({"14": [{"component_id": 7, "name": "flour", "quantity": 0.25, "uom": "kg"},
                                               {"component_id": 9, "name": "Eggs", "quantity": 2}]})"));
    paidSale(m_session.uuid, {kCakeId, kCakeId, kCakeId});
    // The builder is given only the uuid, so the name and opening time must be written to the
    // session's row; changing m_session would have no effect on the document.
    LocalSessionsCompanion named;
    named.serverName = std::optional(QStringLiteral("POS/0031"));
    named.openedAt = at("2026-03-01T07:30:00Z");
    db().update(named, Query().eq(QStringLiteral("uuid"), m_session.uuid));

    const QVariantMap data = builder().consumption(m_session.uuid, QStringLiteral("ar"));
    // QVariantMap keeps its keys sorted, so the expected list has to be in alphabetical order.
    EXPECT_EQ(data.keys(), (QStringList{"company", "config", "consumption", "printed_at", "rows", "t"}));
    EXPECT_EQ(text(data, "company.logo"), "");
    EXPECT_EQ(text(data, "t.consumption"), "استهلاك المطبخ");
    EXPECT_EQ(at(data, "consumption").toMap(),
              (QVariantMap{{"session", "POS/0031"}, {"opened_at", "2026-03-01 07:30"}}));
    EXPECT_EQ(rows(data, "rows", {"name", "qty", "uom"}), (TextRows{{"Eggs", "6", ""}, {"flour", "0.75", "kg"}}));

    // Without recipes the list is empty; an unknown session fails.
    db().setValue(Recipes::kKey, QString());
    EXPECT_TRUE(at(builder().consumption(m_session.uuid, QStringLiteral("en")), "rows").toList().isEmpty());
    EXPECT_ANY_THROW(builder().consumption(QStringLiteral("no-such-session"), QStringLiteral("en")));
}

TEST_F(ReceiptDocumentsTest, TestPageNamesThePrinter)
{
    // The printer is filled in memory and passed straight to the builder, without being stored.
    // The width comes out as text, while the drawer flag stays a boolean.
    LocalPrinter printer;
    printer.name = QStringLiteral("Front desk");
    printer.paperWidth = 58;
    printer.cashDrawer = false;
    const QVariantMap data = builder().test(printer, QStringLiteral("en"));
    EXPECT_EQ(data.keys(), (QStringList{"company", "config", "printed_at", "printer", "t"}));
    EXPECT_EQ(at(data, "printer").toMap(), (QVariantMap{{"name", "Front desk"}, {"width", "58"}, {"drawer", false}}));
    EXPECT_EQ(text(data, "company.logo"), "");
    EXPECT_EQ(text(data, "t.test_ok"), "Printer test OK");
}

} // namespace
} // namespace zarvo
