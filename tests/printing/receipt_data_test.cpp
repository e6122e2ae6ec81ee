/*
 * Checks the data maps that receipts, kitchen tickets and session reports are printed from,
 * together with the label tables and the tax QR payload. The fixture fills a store with a company,
 * a currency and an open till; tests then add orders, either through the selling code or directly
 * as rows. A new builder turns the store into nested maps, which small helpers read by dotted
 * path. Store contents, printing clock and time zone are shared state that must be set before the
 * builder is called, because the maps hold finished texts. Expected amounts and times are
 * literals, so a change in prices or rounding shows up here.
 */
#include "support/scoped_time_zone.h"
#include "support/sell_payments_fixture.h"

#include "data/device_tables.h"
#include "data/master_tables.h"
#include "printing/receipt_data_builder.h"
#include "printing/receipt_labels.h"
#include "printing/session_report_service.h"
#include "printing/zatca_qr.h"

#include <QVariantList>
#include <gtest/gtest.h>

#include <set>

namespace zarvo {
namespace {

using test::ScopedTimeZone;
using test::SellPaymentsFixture;

// Times here count microseconds since the epoch. 1772359200 seconds is 2026-03-01T10:00:00Z, and
// the two moments below add their minutes, seconds and fraction to it.
constexpr std::int64_t kSecond = 1000000;
constexpr std::int64_t kMinute = 60 * kSecond;

// 2026-03-01T10:05:09.250Z
constexpr std::int64_t kPaidMicros = 1772359200LL * kSecond + 5 * kMinute + 9 * kSecond + 250000;
// 2026-03-01T10:30:00Z
constexpr std::int64_t kPrintMicros = 1772359200LL * kSecond + 30 * kMinute;

// The texts are UTF-8 bytes and must be converted with fromUtf8(); a Latin-1 conversion would
// garble the Arabic.
struct LabelRow {
    const char *key;
    const char *english;
    const char *arabic;
};

// The order of the rows matters: the test compares entry by entry, so a new label needs the same
// position here and in both language tables.
const LabelRow kLabels[] = {
    {"vat", "VAT", "الرقم الضريبي"},
    {"order", "Order", "الطلب"},
    {"date", "Date", "التاريخ"},
    {"table", "Table", "الطاولة"},
    {"cashier", "Cashier", "الكاشير"},
    {"subtotal", "Subtotal", "المجموع"},
    {"total", "Total", "الإجمالي"},
    {"change", "Change", "الباقي"},
    {"thanks", "Thank you!", "شكرًا لزيارتكم"},
    {"guests", "Guests", "الضيوف"},
    {"cancelled", "CANCELLED", "ملغى"},
    {"takeaway", "Takeaway", "سفري"},
    {"session", "Session", "الجلسة"},
    {"opened", "Opened", "فُتحت"},
    {"closed", "Closed", "أُغلقت"},
    {"printed", "Printed", "طُبع"},
    {"orders", "Orders", "الطلبات"},
    {"taxes", "Taxes", "الضرائب"},
    {"discounts", "Discounts", "الخصومات"},
    {"payments", "Payments", "المدفوعات"},
    {"categories", "Sales by category", "المبيعات حسب الفئة"},
    {"products", "Products sold", "المنتجات المباعة"},
    {"cash", "Cash drawer", "درج النقود"},
    {"opening_cash", "Opening cash", "نقد الافتتاح"},
    {"cash_sales", "Cash sales (net of change)", "مبيعات نقدية (بعد الباقي)"},
    {"cash_in", "Cash in", "إيداع نقدي"},
    {"cash_out", "Cash out", "سحب نقدي"},
    {"expected_cash", "Expected in drawer", "المتوقع في الدرج"},
    {"counted_cash", "Counted", "المعدود"},
    {"difference", "Difference", "الفرق"},
    {"cash_moves", "Cash in / out", "الإيداع / السحب"},
    {"not_closed", "Session still open: not a closing report", "الجلسة ما زالت مفتوحة: ليس تقرير إغلاق"},
    {"test_ok", "Printer test OK", "نجحت الطباعة التجريبية"},
    {"printer", "Printer", "الطابعة"},
    {"paper", "Paper", "الورق"},
    {"x_title", "X REPORT", "تقرير X"},
    {"z_title", "Z REPORT", "تقرير Z"},
    {"refund", "REFUND", "مرتجع"},
    {"refund_of", "Refund of", "مرتجع من"},
    {"service_charge", "Service charge", "رسوم الخدمة"},
    {"customer", "Customer", "العميل"},
    {"credit", "Customer accounts", "حسابات العملاء"},
    {"credit_sales", "Sales on account", "مبيعات آجلة"},
    {"credit_paid", "Customer payments", "سداد العملاء"},
    {"statement", "ACCOUNT STATEMENT", "كشف حساب"},
    {"balances", "CUSTOMER BALANCES", "أرصدة العملاء"},
    {"open_orders", "Unpaid orders", "طلبات غير مسددة"},
    {"balance", "Balance", "الرصيد"},
    {"phone", "Phone", "الهاتف"},
    {"consumption", "KITCHEN CONSUMPTION", "استهلاك المطبخ"},
    {"no_consumption", "Nothing sold has a recipe.", "لا توجد وصفات للأصناف المباعة."},
    {"voided_kitchen", "Cancelled from kitchen", "ملغى من المطبخ"},
};

// The TLV fields of a ZATCA QR text, read the way a scanner app reads them.
std::vector<std::pair<int, QByteArray>> decodeTlv(const QString &text)
{
    // Strict decoding is asked for because Qt by default skips characters outside the Base64
    // alphabet, and a damaged text would then pass.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // This is an EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(decoded) << text.toStdString();
    const QByteArray bytes = *decoded;
    EXPECT_EQ(bytes.toBase64(), text.toLatin1()) << "standard Base64 with its padding";
    std::vector<std::pair<int, QByteArray>> fields;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // A header takes two bytes, tag and length. Stopping here keeps the fields read so far and
        // avoids reading past the end.
        if (at + 2 > bytes.size()) {
            ADD_FAILURE() << "truncated field header";
            break;
        }
        // char may be signed, in which case a length of 200 would read as -56; the cast keeps both
        // bytes within 0 to 255.
        const int tag = static_cast<unsigned char>(bytes[at]);
        const int length = static_cast<unsigned char>(bytes[at + 1]);
        if (at + 2 + length > bytes.size()) {
            ADD_FAILURE() << "field " << tag << " runs past the end";
            break;
        }
        fields.emplace_back(tag, bytes.mid(at + 2, length));
        // For the seller "Café Nour", 10 bytes in UTF-8, the first field takes offsets 0 to 11 and
        // the next header is read at 12.
        at += 2 + length;
    }
    return fields;
}

std::vector<std::pair<int, QString>> tlvTexts(const QString &text)
{
    // For tests that compare readable values; those that check byte lengths call decodeTlv()
    // themselves.
    std::vector<std::pair<int, QString>> result;
    for (const auto &[tag, value] : decodeTlv(text))
        result.emplace_back(tag, QString::fromUtf8(value));
    return result;
}

// The value at a dotted path, as templates look it up.
QVariant at(const QVariantMap &data, const QString &path)
{
    // Each step down treats the current value as a map. A missing key gives an invalid QVariant,
    // which turns into an empty map on the next step, so a wrong path ends in an invalid value and
    // not in an error.
    QVariant value = data;
    for (const QString &key : path.split(QLatin1Char('.')))
        value = value.toMap().value(key);
    return value;
}

QString text(const QVariantMap &data, const QString &path)
{
    // A missing value and an empty text both come out as "". Tests that must tell them apart
    // compare the whole map or its keys.
    return at(data, path).toString();
}

// A list of maps as rows of their values under the given keys.
std::vector<std::vector<QString>> rows(const QVariantMap &data, const QString &path, const QStringList &keys)
{
    // With the keys "name" and "total" a coffee line becomes {"Coffee", "SR3.50"}. A missing list
    // gives no rows, and a missing key an empty cell.
    std::vector<std::vector<QString>> result;
    for (const QVariant &item : at(data, path).toList()) {
        std::vector<QString> row;
        for (const QString &key : keys)
            row.push_back(item.toMap().value(key).toString());
        result.push_back(row);
    }
    return result;
}

// Store with a known company, the currency symbol SR and an open till, plus helpers to make orders
// whose amounts and times are fixed.
class ReceiptDataTest : public SellPaymentsFixture {
protected:
    ReceiptDataTest()
    {
        setCompany(QStringLiteral(R"({"id": 1, "name": "Café Nour", "vat": "300000000000003", )"
                                  R"("phone": "+966 11 000 0000", "email": "hello@nour.example"})"));
        // The symbol "SR" is what stands before the amounts in the expected texts.
        db().insert(MasterRecordsCompanion::insert(QStringLiteral("res.currency"), 1,
                                                   QStringLiteral(R"({"id": 1, "name": "SAR", "symbol": "SR"})")));
        m_session = openTill();
    }

    ReceiptDataBuilder builder()
    {
        // The clock reads m_printAt when it is called, not when the builder is made. It holds this
        // fixture's address, so a builder must not outlive the test.
        return ReceiptDataBuilder(db(), [this] { return DateTime::local(m_printAt); });
    }
    void setCompany(const QString &json)
    {
        // Replaces company record 1, so a test can call this again to change the company halfway
        // through.
        db().insertOrReplace(MasterRecordsCompanion::insert(QStringLiteral("res.company"), 1, json));
    }
    void setTimes(const QString &orderUuid, DateTime created, std::optional<DateTime> paid)
    {
        // Only the two times are set in the companion, so the update leaves the other columns of
        // the order alone.
        LocalOrdersCompanion times;
        times.createdAt = created;
        times.paidAt = paid;
        db().update(times, Query().eq(QStringLiteral("uuid"), orderUuid));
    }
    // Two sandwiches (VAT added) and a coffee, 24.20 paid with 30.00 in cash, paid at kPaidMicros.
    LocalOrder cashSale()
    {
        // The sandwiches are added on either side of the coffee but end up as one line of quantity
        // 2. 2 x 9.00 is 18.00, with 15 % tax 20.70; the coffee adds 3.50, which makes 24.20 and
        // leaves 5.80 change.
        const LocalOrder draft = draftWith(m_session.uuid, {kSandwichId, kCoffeeId, kSandwichId});
        sell().addPayment(draft.uuid, method(kCashId), 30.0);
        const LocalOrder sale = sell().validate(draft.uuid);
        setTimes(sale.uuid, sale.createdAt, DateTime::utc(kPaidMicros));
        // Read again from the store, because setTimes() changes the row and not the copy held in
        // sale.
        return sell().order(sale.uuid);
    }
    // An order written straight into the store, with lines of the given tax ids and amounts.
    struct RawLine {
        // The JSON text goes into the store as it is, so tests can also pass lists that cannot be
        // read, such as "[1".
        const char *taxIds;
        double subtotal;
        // The tax of a line is this amount less subtotal: 11.50 - 10.00 = 1.50.
        double subtotalIncl;
    };
    QString rawOrder(const std::vector<RawLine> &lines)
    {
        // The counter goes up before its first use, so the first order is "raw-1", named "Raw 1".
        // Several raw orders in one test therefore do not clash.
        const QString uuid = QStringLiteral("raw-%1").arg(++m_raw);
        db().insert(LocalOrdersCompanion::insert(uuid, m_session.uuid, QStringLiteral("Raw %1").arg(m_raw), m_raw,
                                                 DateTime::utc(kPaidMicros)));
        int position = 0;
        for (const RawLine &line : lines) {
            ++position;
            // The line skips the price calculation of the selling code, so the amounts stay
            // exactly as the test gives them, even where they fit no tax rate.
            db().insert(LocalOrderLinesCompanion::insert(QStringLiteral("%1-line-%2").arg(uuid).arg(position), uuid,
                                                         position, kCoffeeId, QStringLiteral("Item %1").arg(position),
                                                         1, line.subtotal, {}, {}, QString::fromUtf8(line.taxIds),
                                                         line.subtotal, line.subtotalIncl));
        }
        return uuid;
    }

    // The time the builder takes as now; a test may change it before it builds a document.
    std::int64_t m_printAt = kPrintMicros;
    // Fixes the local zone, so the expected times do not depend on the machine that runs the
    // tests. A test for another zone sets its own on top of this one.
    ScopedTimeZone m_zone{"UTC"};
    LocalSession m_session;
    int m_raw = 0;
};

// ---- Labels ---------------------------------------------------------------------------------------------

TEST(ReceiptLabelsTest, BothTablesHoldEveryLabelInTheSameOrder)
{
    const auto &english = ReceiptLabels::english().entries();
    const auto &arabic = ReceiptLabels::arabic().entries();
    // The sizes are asserted first because the loop uses one index for all three tables.
    ASSERT_EQ(english.size(), std::size(kLabels));
    ASSERT_EQ(arabic.size(), std::size(kLabels));
    for (std::size_t i = 0; i < std::size(kLabels); ++i) {
        SCOPED_TRACE(kLabels[i].key);
        EXPECT_EQ(english[i].first, QString::fromUtf8(kLabels[i].key));
        EXPECT_EQ(english[i].second, QString::fromUtf8(kLabels[i].english));
        EXPECT_EQ(arabic[i].first, QString::fromUtf8(kLabels[i].key));
        EXPECT_EQ(arabic[i].second, QString::fromUtf8(kLabels[i].arabic));
        // text() and map() are separate ways to the same entries, so both are checked against
        // them.
        EXPECT_EQ(ReceiptLabels::english().text(english[i].first), english[i].second);
        EXPECT_EQ(ReceiptLabels::arabic().map().value(arabic[i].first).toString(), arabic[i].second);
    }
    // A key that occurs twice would collapse into one map entry, so equal sizes also show that the
    // keys are unique.
    EXPECT_EQ(ReceiptLabels::english().map().size(), qsizetype(std::size(kLabels)));
    EXPECT_EQ(ReceiptLabels::arabic().map().size(), qsizetype(std::size(kLabels)));
    // An unknown key gives an empty text; it neither throws nor returns the key itself.
    EXPECT_EQ(ReceiptLabels::english().text(u"no_such_label"), QString());
}

TEST(ReceiptLabelsTest, OnlyArabicChoosesTheArabicTable)
{
    // Addresses are compared: of() hands out the shared table and not a copy. The code has to
    // match exactly, so "AR" and "ar-SA" get English like an unknown language.
    EXPECT_EQ(&ReceiptLabels::of(u"ar"), &ReceiptLabels::arabic());
    for (const char16_t *code : {u"en", u"fr", u"", u"AR", u"ar-SA"})
        EXPECT_EQ(&ReceiptLabels::of(code), &ReceiptLabels::english()) << QString::fromUtf16(code).toStdString();
}

// ---- Common data ------------------------------------------------------------------------------------------

TEST_F(ReceiptDataTest, CommonDataComesFromTheCompanyTheProfileAndTheTillSettings)
{
    // The blanks around the header here, and around the profile name below, must be gone in the
    // result.
    setTillSettings(QStringLiteral(R"({"receipt_header": "  Welcome  ", "receipt_footer": "See you soon"})"));
    // The stored profile is read, changed in one field and saved back; the pointer access requires
    // that a profile exists.
    ServerProfilesCompanion profile = db().getProfile()->toCompanion(false);
    profile.configName = std::optional(QStringLiteral("  Main bar  "));
    db().saveProfile(profile);

    const QVariantMap data = builder().common(QStringLiteral("en"), QStringLiteral("data:image/png;base64,AAAA"));
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical.
    EXPECT_EQ(data.keys(), (QStringList{"company", "config", "printed_at", "t"}));
    EXPECT_EQ(at(data, "company").toMap(), (QVariantMap{{"name", "Café Nour"},
                                                        {"vat", "300000000000003"},
                                                        {"phone", "+966 11 000 0000"},
                                                        {"email", "hello@nour.example"},
                                                        {"logo", "data:image/png;base64,AAAA"}}));
    EXPECT_EQ(at(data, "config").toMap(),
              (QVariantMap{{"name", "Main bar"}, {"receipt_header", "Welcome"}, {"receipt_footer", "See you soon"}}));
    EXPECT_EQ(at(data, "t").toMap(), ReceiptLabels::english().map());
    EXPECT_EQ(text(data, "printed_at"), "2026-03-01 10:30");
    EXPECT_EQ(at(builder().common(QStringLiteral("ar")), "t").toMap(), ReceiptLabels::arabic().map());
}

TEST_F(ReceiptDataTest, MissingCommonValuesAreEmptyTexts)
{
    // Texts the back office leaves out come as false, null, numbers or empty texts.
    setCompany(QStringLiteral(R"({"id": 1, "name": false, "vat": null, "phone": 5, "email": ""})"));
    db().clearProfile();
    const QVariantMap data = builder().common(QStringLiteral("en"));
    EXPECT_EQ(at(data, "company").toMap(),
              (QVariantMap{{"name", ""}, {"vat", ""}, {"phone", ""}, {"email", ""}, {"logo", ""}}));
    EXPECT_EQ(at(data, "config").toMap(), (QVariantMap{{"name", ""}, {"receipt_header", ""}, {"receipt_footer", ""}}));

    // Now the records themselves are gone, not just their values, and the builder must still
    // answer with empty texts.
    db().remove<MasterRecord>(Query().eq(QStringLiteral("model"), QStringLiteral("res.company")));
    db().remove<MasterRecord>(Query().eq(QStringLiteral("model"), QStringLiteral("res.currency")));
    EXPECT_EQ(text(builder().common(QStringLiteral("en")), "company.name"), "");
    EXPECT_EQ(builder().currencySymbol(), "");
    // Without a currency amounts have no symbol.
    EXPECT_EQ(text(builder().order(cashSale().uuid, QStringLiteral("en")), "order.total"), "24.20");
}

TEST_F(ReceiptDataTest, TheFirstOfSeveralCurrencyRecordsGivesTheSymbol)
{
    db().insert(MasterRecordsCompanion::insert(QStringLiteral("res.currency"), 2,
                                               QStringLiteral(R"({"id": 2, "name": "USD", "symbol": "$"})")));
    // SR was stored first, by the fixture. The free function is checked too, since it has to agree
    // with the builder.
    EXPECT_EQ(builder().currencySymbol(), "SR");
    EXPECT_EQ(currencySymbol(db()), "SR");
}

// ---- Customer receipt ---------------------------------------------------------------------------------

TEST_F(ReceiptDataTest, ReceiptOfATakeawayCashSale)
{
    const LocalOrder sale = cashSale();
    const QVariantMap data = builder().order(sale.uuid, QStringLiteral("en"), QStringLiteral("data:logo"));

    EXPECT_EQ(data.keys(),
              (QStringList{"company", "config", "lines", "order", "payments", "printed_at", "t", "taxes", "zatca_qr"}));
    EXPECT_EQ(text(data, "company.logo"), "data:logo");
    // The whole map is compared, so an added or missing key fails the test. The subtotal is
    // without tax: 18.00 + 3.50 = 21.50, and 2.70 tax brings it to 24.20.
    EXPECT_EQ(at(data, "order").toMap(), (QVariantMap{
                                             {"name", sale.name},
                                             {"date", "2026-03-01 10:05"},
                                             {"time", "10:05"},
                                             {"table", ""},
                                             {"table_label", "Takeaway"},
                                             {"guests", "1"},
                                             {"cashier", "Mona"},
                                             {"subtotal", "SR21.50"},
                                             {"tax", "SR2.70"},
                                             {"total", "SR24.20"},
                                             {"paid", "SR30.00"},
                                             {"change", "SR5.80"},
                                             {"is_refund", false},
                                             {"refund_of", ""},
                                             {"customer", ""},
                                         }));
    const QStringList lineKeys{"qty", "name", "unit_price", "total", "discount", "note"};
    EXPECT_EQ(rows(data, "lines", lineKeys), (std::vector<std::vector<QString>>{
                                                 {"2", "Sandwich", "SR9.00", "SR20.70", "", ""},
                                                 {"1", "Coffee", "SR3.50", "SR3.50", "", ""},
                                             }));
    // rows() shows a missing key as an empty cell, so the number of keys is what proves that
    // discount and note are present even when empty.
    for (const QVariant &line : at(data, "lines").toList())
        EXPECT_EQ(line.toMap().keys().size(), lineKeys.size());
    EXPECT_EQ(rows(data, "taxes", {"name", "amount"}), (std::vector<std::vector<QString>>{{"VAT 15%", "SR2.70"}}));
    EXPECT_EQ(rows(data, "payments", {"name", "amount"}), (std::vector<std::vector<QString>>{{"Cash", "SR30.00"}}));

    // The amounts in the code carry no currency symbol, and the quarter second of the payment time
    // is dropped.
    EXPECT_EQ(tlvTexts(text(data, "zatca_qr")), (std::vector<std::pair<int, QString>>{
                                                    {1, "Café Nour"},
                                                    {2, "300000000000003"},
                                                    {3, "2026-03-01T10:05:09Z"},
                                                    {4, "24.20"},
                                                    {5, "2.70"},
                                                }));
}

TEST_F(ReceiptDataTest, ExactPaymentWeighedLinesDiscountsNotesAndACustomer)
{
    setPartner(kCustomerId, QStringLiteral(R"({"id": 42, "name": "Hala Stores", "phone": false})"));
    const LocalOrder draft = draftWith(m_session.uuid, {});
    sell().addProduct(draft.uuid, product(kWaterId), QStringLiteral("no ice"), 0.35);
    sell().addProduct(draft.uuid, product(kCoffeeId));
    // Index 1 is the coffee, the second product added.
    sell().setDiscount(sell().linesOf(draft.uuid).at(1).uuid, 12.5);
    sell().setCustomer(draft.uuid, kCustomerId);
    // Paying exactly what is due leaves no change, and the receipt then shows an empty text
    // instead of a zero amount.
    sell().addPayment(draft.uuid, method(kCardId), sell().due(sell().order(draft.uuid)).toDouble());
    const LocalOrder sale = sell().validate(draft.uuid);

    const QVariantMap data = builder().order(sale.uuid, QStringLiteral("en"));
    // 0.35 x 2.20 = 0.77 with 0.07 of included tax; 3.50 less 12.5 % = 3.06 (3.0625 rounded).
    EXPECT_EQ(rows(data, "lines", {"qty", "name", "unit_price", "total", "discount", "note"}),
              (std::vector<std::vector<QString>>{
                  {"0.35", "Water", "SR2.20", "SR0.77", "", "no ice"},
                  {"1", "Coffee", "SR3.50", "SR3.06", "12.5", ""},
              }));
    // 0.77 + 3.06 = 3.83; the line amounts are rounded before they are added.
    EXPECT_EQ(text(data, "order.total"), "SR3.83");
    EXPECT_EQ(text(data, "order.paid"), "SR3.83");
    EXPECT_EQ(text(data, "order.change"), "");
    EXPECT_EQ(text(data, "order.customer"), "Hala Stores");
    EXPECT_EQ(rows(data, "taxes", {"name", "amount"}), (std::vector<std::vector<QString>>{{"Incl. 10%", "SR0.07"}}));
}

TEST_F(ReceiptDataTest, TableOrderInArabicTranslatesTheServiceCharge)
{
    // Set before the order is made, so that the order gets its service charge line: 10 % of 3.50
    // is 0.35.
    setServiceCharge(10);
    // The 3 is the number of guests that the receipt shows.
    const LocalOrder draft = sell().draftFor(cashier(), m_session.uuid, DraftOptions{3, false, kTableId});
    sell().addProduct(draft.uuid, product(kCoffeeId));
    const LocalOrder order = sell().order(draft.uuid);

    const QVariantMap arabic = builder().order(order.uuid, QStringLiteral("ar"));
    EXPECT_EQ(text(arabic, "order.table"), "12");
    EXPECT_EQ(text(arabic, "order.table_label"), "الطاولة 12");
    EXPECT_EQ(text(arabic, "order.guests"), "3");
    EXPECT_EQ(rows(arabic, "lines", {"name", "total"}), (std::vector<std::vector<QString>>{
                                                            {"Coffee", "SR3.50"},
                                                            {"رسوم الخدمة 10%", "SR0.35"},
                                                        }));
    EXPECT_EQ(at(arabic, "t").toMap(), ReceiptLabels::arabic().map());
    // Amounts and times keep Western digits in Arabic.
    EXPECT_EQ(text(arabic, "order.date"), "2026-03-01 10:00");

    // The same stored order is built again in English. The language is applied when the data is
    // built and leaves no trace in the order.
    const QVariantMap english = builder().order(order.uuid, QStringLiteral("en"));
    EXPECT_EQ(text(english, "order.table_label"), "Table 12");
    EXPECT_EQ(rows(english, "lines", {"name"}).at(1).at(0), "Service charge 10%");
    // A draft has no payment time: its creation time stands in.
    EXPECT_EQ(text(english, "order.date"), ReceiptDataBuilder::dateTimeText(order.createdAt));

    // A product of the same name that is not the service-charge product keeps its name.
    setTillSettings(QStringLiteral("{}"));
    EXPECT_EQ(rows(builder().order(order.uuid, QStringLiteral("ar")), "lines", {"name"}).at(1).at(0),
              "Service charge 10%");

    // A table that is no longer in the store prints as takeaway.
    db().remove<RestaurantTable>(Query().eq(QStringLiteral("id"), kTableId));
    const QVariantMap gone = builder().order(order.uuid, QStringLiteral("en"));
    EXPECT_EQ(text(gone, "order.table"), "");
    EXPECT_EQ(text(gone, "order.table_label"), "Takeaway");
}

TEST_F(ReceiptDataTest, RefundReceiptShowsNegativeAmountsAndTheRefundedOrder)
{
    const LocalOrder sale = cashSale();
    const QString sandwichLine = sell().linesOf(sale.uuid).at(0).uuid;
    const LocalOrder draft = sell().createRefund(cashier(), m_session.uuid, sale.uuid, {{sandwichLine, 1.0}});
    // One sandwich is 9.00 plus 1.35 tax. The payment is negative because the money goes back to
    // the customer.
    sell().addPayment(draft.uuid, method(kCashId), -10.35);
    const LocalOrder refund = sell().validate(draft.uuid);
    // The fraction is almost a full second, so the code below would show 11:00:01 if times were
    // rounded instead of cut.
    const DateTime paid = DateTime::fromStoredText(QStringLiteral("2026-03-01T11:00:00.999Z"));
    setTimes(refund.uuid, refund.createdAt, paid);

    const QVariantMap data = builder().order(refund.uuid, QStringLiteral("en"));
    EXPECT_TRUE(at(data, "order.is_refund").toBool());
    EXPECT_EQ(text(data, "order.refund_of"), sale.name);
    // The minus sign stands before the symbol.
    EXPECT_EQ(text(data, "order.total"), "-SR10.35");
    EXPECT_EQ(text(data, "order.tax"), "-SR1.35");
    EXPECT_EQ(text(data, "order.subtotal"), "-SR9.00");
    EXPECT_EQ(text(data, "order.change"), "");
    // The quantity carries the sign, while the unit price stays positive.
    EXPECT_EQ(rows(data, "lines", {"qty", "name", "unit_price", "total"}),
              (std::vector<std::vector<QString>>{{"-1", "Sandwich", "SR9.00", "-SR10.35"}}));
    EXPECT_EQ(rows(data, "taxes", {"name", "amount"}), (std::vector<std::vector<QString>>{{"VAT 15%", "-SR1.35"}}));
    EXPECT_EQ(rows(data, "payments", {"name", "amount"}), (std::vector<std::vector<QString>>{{"Cash", "-SR10.35"}}));
    EXPECT_EQ(tlvTexts(text(data, "zatca_qr")), (std::vector<std::pair<int, QString>>{
                                                    {1, "Café Nour"},
                                                    {2, "300000000000003"},
                                                    {3, "2026-03-01T11:00:00Z"},
                                                    {4, "-10.35"},
                                                    {5, "-1.35"},
                                                }));

    // The refunded order gone from the store: the refund still prints.
    db().remove<LocalOrder>(Query().eq(QStringLiteral("uuid"), sale.uuid));
    EXPECT_EQ(text(builder().order(refund.uuid, QStringLiteral("en")), "order.refund_of"), "");
}

TEST_F(ReceiptDataTest, TaxGroupsFollowTheNamesOfTheLineTaxesInOrder)
{
    // A third tax that shares its name with the first.
    db().insert(TaxesCompanion::insert(QStringLiteral("VAT 15%"), 15, QStringLiteral("percent"), 3));
    // Lines are grouped by the joined names of their taxes in the order listed, so [1,2] and [2,1]
    // stay apart while taxes 1 and 3 share a group. Id 7 has no tax record and shows as "#7".
    const QString order = rawOrder({
        {"[1]", 10.00, 11.50},   // VAT 15%: 1.50
        {"[1,2]", 20.00, 25.00}, // VAT 15% + Incl. 10%: 5.00
        {"[]", 5.00, 5.00},      // no tax, no group
        {"[2,7]", 1.00, 1.10},   // Incl. 10% + #7: 0.10
        {"[3]", 0.10, 0.20},     // named VAT 15% too: 0.10
        {"[2,1]", 1.00, 1.20},   // the same taxes in another order: 0.20
        {"[1]", 0.20, 0.40},     // VAT 15%: 0.20, so 0.10 + 0.20 shows no binary residue
    });
    // Groups appear in the order of their first line. "VAT 15%" collects 1.50 + 0.10 + 0.20 =
    // 1.80.
    EXPECT_EQ(rows(builder().order(order, QStringLiteral("en")), "taxes", {"name", "amount"}),
              (std::vector<std::vector<QString>>{
                  {"VAT 15%", "SR1.80"},
                  {"VAT 15% + Incl. 10%", "SR5.00"},
                  {"Incl. 10% + #7", "SR0.10"},
                  {"Incl. 10% + VAT 15%", "SR0.20"},
              }));
}

TEST_F(ReceiptDataTest, ZatcaCodeOnlyWithAVatNumber)
{
    const LocalOrder sale = cashSale();
    // These are JSON values put into the record as they are, three ways of saying that there is no
    // number.
    for (const char *vat : {R"(false)", R"("")", R"(null)"}) {
        SCOPED_TRACE(vat);
        setCompany(QStringLiteral(R"({"id": 1, "name": "Café Nour", "vat": %1})").arg(QString::fromUtf8(vat)));
        EXPECT_EQ(text(builder().order(sale.uuid, QStringLiteral("en")), "zatca_qr"), "");
    }
    // Here the key itself is missing, which must count the same as an empty value.
    setCompany(QStringLiteral(R"({"id": 1, "name": "Café Nour"})"));
    EXPECT_EQ(text(builder().order(sale.uuid, QStringLiteral("en")), "zatca_qr"), "");
    // No company name but a VAT number: the seller field is empty, not missing.
    setCompany(QStringLiteral(R"({"id": 1, "vat": "311111111100003"})"));
    const auto fields = tlvTexts(text(builder().order(sale.uuid, QStringLiteral("en")), "zatca_qr"));
    ASSERT_EQ(fields.size(), 5U);
    EXPECT_EQ(fields[0], (std::pair<int, QString>{1, ""}));
    EXPECT_EQ(fields[1], (std::pair<int, QString>{2, "311111111100003"}));
}

TEST_F(ReceiptDataTest, BrokenOrMissingDataFailsTheReceipt)
{
    EXPECT_ANY_THROW(builder().order(QStringLiteral("no-such-order"), QStringLiteral("en")));
    // The first list is not valid JSON. The second one below is, but holds a text where a number
    // is needed; both must stop the receipt instead of printing it without taxes.
    const QString broken = rawOrder({{"[1", 1.0, 1.0}});
    EXPECT_ANY_THROW(builder().order(broken, QStringLiteral("en")));
    const QString notIds = rawOrder({{"[\"1\"]", 1.0, 1.0}});
    EXPECT_ANY_THROW(builder().order(notIds, QStringLiteral("en")));
    // Valid JSON, but a list where an object is expected. That throws, unlike a missing company
    // record, which gives empty texts.
    setCompany(QStringLiteral("[1, 2]"));
    EXPECT_ANY_THROW(builder().common(QStringLiteral("en")));
}

// ---- ZATCA payload ------------------------------------------------------------------------------------

TEST(ZatcaQrTest, FieldsAreTaggedUtf8WithByteLengths)
{
    const QString seller = QStringLiteral("مطعم النور");
    // The time lies a microsecond before February, so rounding it to seconds would change even the
    // month. The amounts check two decimals, no thousands separator, and half a cent going up to
    // 0.01.
    const QString code = zatcaQr(seller, DateTime::fromStoredText(QStringLiteral("2026-01-31T23:59:59.999999Z")),
                                 QStringLiteral("300000000000003"), 1234567.891, 0.005);
    const auto fields = decodeTlv(code);
    ASSERT_EQ(fields.size(), 5U);
    EXPECT_EQ(fields[0].first, 1);
    EXPECT_EQ(fields[0].second, seller.toUtf8());
    EXPECT_EQ(fields[0].second.size(), 19); // 10 letters and a space: 18 bytes of Arabic and 1 of space
    EXPECT_EQ(fields[2].second, "2026-01-31T23:59:59Z");
    EXPECT_EQ(fields[3].second, "1234567.89");
    EXPECT_EQ(fields[4].second, "0.01");
    // The first bytes as a scanner sees them: tag 1, length 19.
    const QByteArray raw = QByteArray::fromBase64(code.toLatin1());
    EXPECT_EQ(static_cast<unsigned char>(raw[0]), 1);
    EXPECT_EQ(static_cast<unsigned char>(raw[1]), 19);
}

TEST(ZatcaQrTest, AValueTooLongForItsLengthByteRefusesTheCode)
{
    const DateTime when = DateTime::utc(kPaidMicros);
    int warnings = 0;
    // qInstallMessageHandler() takes a plain function pointer, so the lambda cannot capture
    // anything; it reaches the count through this static pointer.
    static int *counter = nullptr;
    counter = &warnings;
    // The handler replaces the one for the whole process, so the previous one is kept to be put
    // back below.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
            // Other messages are not counted, so unrelated Qt output cannot upset the total.
            if (m.startsWith(QStringLiteral("ZATCA QR: ")))
                ++*counter;
        });

    // 255 bytes fit; 256 do not, also when they are 128 two-byte letters.
    const QString fits = zatcaQr(QString(255, QLatin1Char('a')), when, QStringLiteral("3"), 1, 0);
    EXPECT_EQ(decodeTlv(fits).at(0).second.size(), 255);
    EXPECT_EQ(zatcaQr(QString(256, QLatin1Char('a')), when, QStringLiteral("3"), 1, 0), QString());
    EXPECT_EQ(zatcaQr(QString(128, QChar(0x0628)), when, QStringLiteral("3"), 1, 0), QString());
    // The limit holds for the VAT number as well, not just for the seller.
    EXPECT_EQ(zatcaQr(QStringLiteral("Shop"), when, QString(300, QLatin1Char('3')), 1, 0), QString());
    // Must happen before warnings goes out of scope, since the handler writes to it through the
    // static pointer.
    qInstallMessageHandler(previous);
    // One warning for each of the three refused codes, and none for the one that fits.
    EXPECT_EQ(warnings, 3);
}

// ---- Local times in other zones -----------------------------------------------------------------------

struct ZoneCase {
    // An IANA zone name. The fields after it are the local texts expected for the UTC moment noted
    // beside each.
    const char *zone;
    const char *paidDate; // 2026-03-29T01:30:09.500Z
    const char *sentTime; // 2026-03-29T00:59:00Z
    const char *openedAt; // 2026-03-28T23:00:00Z
    const char *closedAt; // 2026-03-29T02:00:00Z
};

// Berlin moves its clocks from 02:00 to 03:00 at 01:00 UTC on 2026-03-29; Riyadh stays 3 hours ahead of UTC.
const ZoneCase kZones[] = {
    {"UTC", "2026-03-29 01:30", "00:59", "2026-03-28 23:00", "2026-03-29 02:00"},
    {"Asia/Riyadh", "2026-03-29 04:30", "03:59", "2026-03-29 02:00", "2026-03-29 05:00"},
    {"Europe/Berlin", "2026-03-29 03:30", "01:59", "2026-03-29 00:00", "2026-03-29 04:00"},
};

// Runs on the full receipt fixture once for each row of kZones.
class ReceiptLocalTimeTest : public ReceiptDataTest, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(ReceiptLocalTimeTest, DocumentsShowLocalTimesAndTheCodeShowsUtc)
{
    // Takes the place of the fixture's UTC until the end of this test, so the sale and all the
    // documents below are made in the row's zone.
    const ScopedTimeZone zone(GetParam().zone);
    const LocalOrder sale = cashSale();
    const DateTime created = DateTime::fromStoredText(QStringLiteral("2026-03-29T00:30:00Z"));
    const DateTime paid = DateTime::fromStoredText(QStringLiteral("2026-03-29T01:30:09.500Z"));
    setTimes(sale.uuid, created, paid);
    // The builder's clock reads this value, so it has to be set before the documents are built.
    m_printAt = DateTime::fromStoredText(QStringLiteral("2026-03-29T00:59:00Z")).microsSinceEpoch();

    const QVariantMap receipt = builder().order(sale.uuid, QStringLiteral("en"));
    // In Berlin the payment at 01:30 UTC falls after the clock change and shows as 03:30, two
    // hours ahead. The printing time of 00:59 UTC falls before it and shows as 01:59, one hour
    // ahead.
    EXPECT_EQ(text(receipt, "order.date"), GetParam().paidDate);
    // The first 11 characters are the date and the space after it, so the time of day remains.
    EXPECT_EQ(text(receipt, "order.time"), QString::fromLatin1(GetParam().paidDate).mid(11));
    // The date can be taken from the payment because in all three zones both moments fall on 29
    // March.
    EXPECT_EQ(text(receipt, "printed_at"),
              QStringLiteral("%1 %2").arg(QString::fromLatin1(GetParam().paidDate).left(10), GetParam().sentTime));
    EXPECT_EQ(tlvTexts(text(receipt, "zatca_qr")).at(2), (std::pair<int, QString>{3, "2026-03-29T01:30:09Z"}));

    // A paid time stored with the till's own offset is the same moment.
    setTimes(sale.uuid, created, DateTime::fromStoredText(QStringLiteral("2026-03-29T04:30:09.500 +03:00")));
    EXPECT_EQ(tlvTexts(text(builder().order(sale.uuid, QStringLiteral("en")), "zatca_qr")).at(2).second,
              "2026-03-29T01:30:09Z");

    // The ticket shows the builder's current time, 00:59 UTC, and not the creation or payment time
    // of the order.
    const QVariantMap ticket = builder().kitchen(sell().order(sale.uuid), {}, {}, QStringLiteral("en"), "Grill");
    EXPECT_EQ(text(ticket, "order.time"), GetParam().sentTime);

    SessionSummary summary;
    // The times are changed only in this copy and not in the store, so the report must take them
    // from the summary it is given. 23:00 UTC is already the next day in Riyadh and Berlin, which
    // also tests the date.
    summary.session = m_session;
    summary.session.openedAt = DateTime::fromStoredText(QStringLiteral("2026-03-28T23:00:00Z"));
    summary.session.closedAt = DateTime::fromStoredText(QStringLiteral("2026-03-29T02:00:00Z"));
    const QVariantMap report = builder().report(summary, QStringLiteral("en"), std::nullopt, true);
    EXPECT_EQ(text(report, "report.opened_at"), GetParam().openedAt);
    EXPECT_EQ(text(report, "report.closed_at"), GetParam().closedAt);
}

// GoogleTest allows only letters, digits and underscores in these names, so "Asia/Riyadh" becomes
// "Asia_Riyadh".
INSTANTIATE_TEST_SUITE_P(Zones, ReceiptLocalTimeTest, ::testing::ValuesIn(kZones), [](const auto &info) {
    QString name = QString::fromLatin1(info.param.zone);
    return name.replace(QLatin1Char('/'), QLatin1Char('_')).toStdString();
});

} // namespace
} // namespace zarvo
