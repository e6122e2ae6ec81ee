/*
 * Holds the fixed words of printed documents in English and Arabic and picks one set by language
 * code. Each set is built once, on first use, from a list of key and text pairs, and is then
 * shared by all documents. The constructor keeps the list and also copies it into a map, which the
 * data builder hands to templates whole under "t". The builder itself looks up single labels by
 * key, so a key is a contract between these lists, the builder and the templates.
 */
#include "printing/receipt_labels.h"

namespace zarvo {

namespace {

// The English set, which of() also uses for every language code other than "ar". The builder asks
// for "table", "takeaway", "service_charge", "statement", "balances", "x_title" and "z_title" by
// name, so renaming one of these needs a change there as well. The text of "service_charge" can
// change freely: the builder searches product names for its own fixed words, not for this label.
std::vector<std::pair<QString, QString>> englishEntries()
{
    return {
        {QStringLiteral("vat"), QStringLiteral("VAT")},
        {QStringLiteral("order"), QStringLiteral("Order")},
        {QStringLiteral("date"), QStringLiteral("Date")},
        {QStringLiteral("table"), QStringLiteral("Table")},
        {QStringLiteral("cashier"), QStringLiteral("Cashier")},
        {QStringLiteral("subtotal"), QStringLiteral("Subtotal")},
        {QStringLiteral("total"), QStringLiteral("Total")},
        {QStringLiteral("change"), QStringLiteral("Change")},
        {QStringLiteral("thanks"), QStringLiteral("Thank you!")},
        {QStringLiteral("guests"), QStringLiteral("Guests")},
        {QStringLiteral("cancelled"), QStringLiteral("CANCELLED")},
        {QStringLiteral("takeaway"), QStringLiteral("Takeaway")},
        {QStringLiteral("session"), QStringLiteral("Session")},
        {QStringLiteral("opened"), QStringLiteral("Opened")},
        {QStringLiteral("closed"), QStringLiteral("Closed")},
        {QStringLiteral("printed"), QStringLiteral("Printed")},
        {QStringLiteral("orders"), QStringLiteral("Orders")},
        {QStringLiteral("taxes"), QStringLiteral("Taxes")},
        {QStringLiteral("discounts"), QStringLiteral("Discounts")},
        {QStringLiteral("payments"), QStringLiteral("Payments")},
        {QStringLiteral("categories"), QStringLiteral("Sales by category")},
        {QStringLiteral("products"), QStringLiteral("Products sold")},
        {QStringLiteral("cash"), QStringLiteral("Cash drawer")},
        {QStringLiteral("opening_cash"), QStringLiteral("Opening cash")},
        {QStringLiteral("cash_sales"), QStringLiteral("Cash sales (net of change)")},
        {QStringLiteral("cash_in"), QStringLiteral("Cash in")},
        {QStringLiteral("cash_out"), QStringLiteral("Cash out")},
        {QStringLiteral("expected_cash"), QStringLiteral("Expected in drawer")},
        {QStringLiteral("counted_cash"), QStringLiteral("Counted")},
        {QStringLiteral("difference"), QStringLiteral("Difference")},
        {QStringLiteral("cash_moves"), QStringLiteral("Cash in / out")},
        {QStringLiteral("not_closed"), QStringLiteral("Session still open: not a closing report")},
        {QStringLiteral("test_ok"), QStringLiteral("Printer test OK")},
        {QStringLiteral("printer"), QStringLiteral("Printer")},
        {QStringLiteral("paper"), QStringLiteral("Paper")},
        {QStringLiteral("x_title"), QStringLiteral("X REPORT")},
        {QStringLiteral("z_title"), QStringLiteral("Z REPORT")},
        {QStringLiteral("refund"), QStringLiteral("REFUND")},
        {QStringLiteral("refund_of"), QStringLiteral("Refund of")},
        {QStringLiteral("service_charge"), QStringLiteral("Service charge")},
        {QStringLiteral("customer"), QStringLiteral("Customer")},
        {QStringLiteral("credit"), QStringLiteral("Customer accounts")},
        {QStringLiteral("credit_sales"), QStringLiteral("Sales on account")},
        {QStringLiteral("credit_paid"), QStringLiteral("Customer payments")},
        {QStringLiteral("statement"), QStringLiteral("ACCOUNT STATEMENT")},
        {QStringLiteral("balances"), QStringLiteral("CUSTOMER BALANCES")},
        {QStringLiteral("open_orders"), QStringLiteral("Unpaid orders")},
        {QStringLiteral("balance"), QStringLiteral("Balance")},
        {QStringLiteral("phone"), QStringLiteral("Phone")},
        {QStringLiteral("consumption"), QStringLiteral("KITCHEN CONSUMPTION")},
        {QStringLiteral("no_consumption"), QStringLiteral("Nothing sold has a recipe.")},
        {QStringLiteral("voided_kitchen"), QStringLiteral("Cancelled from kitchen")},
    };
}

// Has the same keys as the English list, in the same order. There is no fallback from one set to
// the other for a single key, so a label added to one list must be added to the other too, or it
// is missing from documents in that language.
std::vector<std::pair<QString, QString>> arabicEntries()
{
    return {
        {QStringLiteral("vat"), QStringLiteral("الرقم الضريبي")},
        {QStringLiteral("order"), QStringLiteral("الطلب")},
        {QStringLiteral("date"), QStringLiteral("التاريخ")},
        {QStringLiteral("table"), QStringLiteral("الطاولة")},
        {QStringLiteral("cashier"), QStringLiteral("الكاشير")},
        {QStringLiteral("subtotal"), QStringLiteral("المجموع")},
        {QStringLiteral("total"), QStringLiteral("الإجمالي")},
        {QStringLiteral("change"), QStringLiteral("الباقي")},
        {QStringLiteral("thanks"), QStringLiteral("شكرًا لزيارتكم")},
        {QStringLiteral("guests"), QStringLiteral("الضيوف")},
        {QStringLiteral("cancelled"), QStringLiteral("ملغى")},
        {QStringLiteral("takeaway"), QStringLiteral("سفري")},
        {QStringLiteral("session"), QStringLiteral("الجلسة")},
        {QStringLiteral("opened"), QStringLiteral("فُتحت")},
        {QStringLiteral("closed"), QStringLiteral("أُغلقت")},
        {QStringLiteral("printed"), QStringLiteral("طُبع")},
        {QStringLiteral("orders"), QStringLiteral("الطلبات")},
        {QStringLiteral("taxes"), QStringLiteral("الضرائب")},
        {QStringLiteral("discounts"), QStringLiteral("الخصومات")},
        {QStringLiteral("payments"), QStringLiteral("المدفوعات")},
        {QStringLiteral("categories"), QStringLiteral("المبيعات حسب الفئة")},
        {QStringLiteral("products"), QStringLiteral("المنتجات المباعة")},
        {QStringLiteral("cash"), QStringLiteral("درج النقود")},
        {QStringLiteral("opening_cash"), QStringLiteral("نقد الافتتاح")},
        {QStringLiteral("cash_sales"), QStringLiteral("مبيعات نقدية (بعد الباقي)")},
        {QStringLiteral("cash_in"), QStringLiteral("إيداع نقدي")},
        {QStringLiteral("cash_out"), QStringLiteral("سحب نقدي")},
        {QStringLiteral("expected_cash"), QStringLiteral("المتوقع في الدرج")},
        {QStringLiteral("counted_cash"), QStringLiteral("المعدود")},
        {QStringLiteral("difference"), QStringLiteral("الفرق")},
        {QStringLiteral("cash_moves"), QStringLiteral("الإيداع / السحب")},
        {QStringLiteral("not_closed"), QStringLiteral("الجلسة ما زالت مفتوحة: ليس تقرير إغلاق")},
        {QStringLiteral("test_ok"), QStringLiteral("نجحت الطباعة التجريبية")},
        {QStringLiteral("printer"), QStringLiteral("الطابعة")},
        {QStringLiteral("paper"), QStringLiteral("الورق")},
        {QStringLiteral("x_title"), QStringLiteral("تقرير X")},
        {QStringLiteral("z_title"), QStringLiteral("تقرير Z")},
        {QStringLiteral("refund"), QStringLiteral("مرتجع")},
        {QStringLiteral("refund_of"), QStringLiteral("مرتجع من")},
        {QStringLiteral("service_charge"), QStringLiteral("رسوم الخدمة")},
        {QStringLiteral("customer"), QStringLiteral("العميل")},
        {QStringLiteral("credit"), QStringLiteral("حسابات العملاء")},
        {QStringLiteral("credit_sales"), QStringLiteral("مبيعات آجلة")},
        {QStringLiteral("credit_paid"), QStringLiteral("سداد العملاء")},
        {QStringLiteral("statement"), QStringLiteral("كشف حساب")},
        {QStringLiteral("balances"), QStringLiteral("أرصدة العملاء")},
        {QStringLiteral("open_orders"), QStringLiteral("طلبات غير مسددة")},
        {QStringLiteral("balance"), QStringLiteral("الرصيد")},
        {QStringLiteral("phone"), QStringLiteral("الهاتف")},
        {QStringLiteral("consumption"), QStringLiteral("استهلاك المطبخ")},
        {QStringLiteral("no_consumption"), QStringLiteral("لا توجد وصفات للأصناف المباعة.")},
        {QStringLiteral("voided_kitchen"), QStringLiteral("ملغى من المطبخ")},
    };
}

} // namespace

// Fills the map from the member and not from the parameter, which is empty or unspecified after
// the move. This relies on m_entries being initialized before the body runs.
ReceiptLabels::ReceiptLabels(std::vector<std::pair<QString, QString>> entries) : m_entries(std::move(entries))
{
    // If a key stood twice in the list, the map would keep the later text, since insert replaces
    // an existing value. Keys therefore have to be unique within a list.
    for (const auto &[key, text] : m_entries)
        m_map.insert(key, text);
}

// The set is created on the first call, and the language guarantees that this happens once even
// with several threads. The reference stays valid until the program ends its static objects, so
// the builder can hold it while it fills a document without copying the labels.
const ReceiptLabels &ReceiptLabels::english()
{
    static const ReceiptLabels labels(englishEntries());
    return labels;
}

// Built separately from the English set, so a program that prints only English never creates it.
const ReceiptLabels &ReceiptLabels::arabic()
{
    static const ReceiptLabels labels(arabicEntries());
    return labels;
}

// Chooses the set for a document and never fails: an empty or unknown code gives English labels.
// common() and the document methods each call it with the same code, so the labels under "t" and
// the texts composed in code come from one set.
const ReceiptLabels &ReceiptLabels::of(QStringView languageCode)
{
    // The comparison is exact and case-sensitive. "ar" gives Arabic, but "AR" or a code with a
    // region such as "ar_SA" gives English, so callers have to pass the bare lower-case code.
    return languageCode == u"ar" ? arabic() : english();
}

} // namespace zarvo
