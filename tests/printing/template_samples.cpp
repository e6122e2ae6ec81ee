/*
 * Builds the nested maps and lists that stand in for real document data when templates are
 * rendered. Each document function starts from sampleCommon, which supplies the company, the
 * configuration, the labels under "t" and the print time, and then adds its own branches. Amounts
 * and quantities go in as finished text, while flags stay booleans. Optional parts that are
 * switched off keep their key with an empty string or list, so the shape of the tree does not
 * depend on the options. Dates and figures are literals, chosen so that related sums agree.
 */
#include "printing/template_samples.h"

#include "domain/money.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace zarvo::test {

namespace {

// One label in both languages; key is the name it gets in the "t" map, so renaming it breaks
// lookups by that name here and in templates.
struct Label {
    QString key;
    QString english;
    QString arabic;
};

// The 52 document labels, English and Arabic.
const std::vector<Label> &labelTable()
{
    // Built once, on the first call, and shared by reference afterwards, so repeated sampleLabels
    // calls do not construct the strings again.
    static const std::vector<Label> table = {
        {u"vat"_qs, u"VAT"_qs, u"الرقم الضريبي"_qs},
        {u"order"_qs, u"Order"_qs, u"الطلب"_qs},
        {u"date"_qs, u"Date"_qs, u"التاريخ"_qs},
        {u"table"_qs, u"Table"_qs, u"الطاولة"_qs},
        {u"cashier"_qs, u"Cashier"_qs, u"الكاشير"_qs},
        {u"subtotal"_qs, u"Subtotal"_qs, u"المجموع"_qs},
        {u"total"_qs, u"Total"_qs, u"الإجمالي"_qs},
        {u"change"_qs, u"Change"_qs, u"الباقي"_qs},
        {u"thanks"_qs, u"Thank you!"_qs, u"شكرًا لزيارتكم"_qs},
        {u"guests"_qs, u"Guests"_qs, u"الضيوف"_qs},
        {u"cancelled"_qs, u"CANCELLED"_qs, u"ملغى"_qs},
        {u"takeaway"_qs, u"Takeaway"_qs, u"سفري"_qs},
        {u"session"_qs, u"Session"_qs, u"الجلسة"_qs},
        {u"opened"_qs, u"Opened"_qs, u"فُتحت"_qs},
        {u"closed"_qs, u"Closed"_qs, u"أُغلقت"_qs},
        {u"printed"_qs, u"Printed"_qs, u"طُبع"_qs},
        {u"orders"_qs, u"Orders"_qs, u"الطلبات"_qs},
        {u"taxes"_qs, u"Taxes"_qs, u"الضرائب"_qs},
        {u"discounts"_qs, u"Discounts"_qs, u"الخصومات"_qs},
        {u"payments"_qs, u"Payments"_qs, u"المدفوعات"_qs},
        {u"categories"_qs, u"Sales by category"_qs, u"المبيعات حسب الفئة"_qs},
        {u"products"_qs, u"Products sold"_qs, u"المنتجات المباعة"_qs},
        {u"cash"_qs, u"Cash drawer"_qs, u"درج النقود"_qs},
        {u"opening_cash"_qs, u"Opening cash"_qs, u"نقد الافتتاح"_qs},
        {u"cash_sales"_qs, u"Cash sales (net of change)"_qs, u"مبيعات نقدية (بعد الباقي)"_qs},
        {u"cash_in"_qs, u"Cash in"_qs, u"إيداع نقدي"_qs},
        {u"cash_out"_qs, u"Cash out"_qs, u"سحب نقدي"_qs},
        {u"expected_cash"_qs, u"Expected in drawer"_qs, u"المتوقع في الدرج"_qs},
        {u"counted_cash"_qs, u"Counted"_qs, u"المعدود"_qs},
        {u"difference"_qs, u"Difference"_qs, u"الفرق"_qs},
        {u"cash_moves"_qs, u"Cash in / out"_qs, u"الإيداع / السحب"_qs},
        {u"not_closed"_qs, u"Session still open: not a closing report"_qs,
         u"الجلسة ما زالت مفتوحة: ليس تقرير إغلاق"_qs},
        {u"test_ok"_qs, u"Printer test OK"_qs, u"نجحت الطباعة التجريبية"_qs},
        {u"printer"_qs, u"Printer"_qs, u"الطابعة"_qs},
        {u"paper"_qs, u"Paper"_qs, u"الورق"_qs},
        {u"x_title"_qs, u"X REPORT"_qs, u"تقرير X"_qs},
        {u"z_title"_qs, u"Z REPORT"_qs, u"تقرير Z"_qs},
        {u"refund"_qs, u"REFUND"_qs, u"مرتجع"_qs},
        {u"refund_of"_qs, u"Refund of"_qs, u"مرتجع من"_qs},
        {u"service_charge"_qs, u"Service charge"_qs, u"رسوم الخدمة"_qs},
        {u"customer"_qs, u"Customer"_qs, u"العميل"_qs},
        {u"credit"_qs, u"Customer accounts"_qs, u"حسابات العملاء"_qs},
        {u"credit_sales"_qs, u"Sales on account"_qs, u"مبيعات آجلة"_qs},
        {u"credit_paid"_qs, u"Customer payments"_qs, u"سداد العملاء"_qs},
        {u"statement"_qs, u"ACCOUNT STATEMENT"_qs, u"كشف حساب"_qs},
        {u"balances"_qs, u"CUSTOMER BALANCES"_qs, u"أرصدة العملاء"_qs},
        {u"open_orders"_qs, u"Unpaid orders"_qs, u"طلبات غير مسددة"_qs},
        {u"balance"_qs, u"Balance"_qs, u"الرصيد"_qs},
        {u"phone"_qs, u"Phone"_qs, u"الهاتف"_qs},
        {u"consumption"_qs, u"KITCHEN CONSUMPTION"_qs, u"استهلاك المطبخ"_qs},
        {u"no_consumption"_qs, u"Nothing sold has a recipe."_qs, u"لا توجد وصفات للأصناف المباعة."_qs},
        {u"voided_kitchen"_qs, u"Cancelled from kitchen"_qs, u"ملغى من المطبخ"_qs},
    };
    return table;
}

// Only the exact code "ar" selects Arabic; anything else, including "AR" or an empty string, falls
// back to English.
bool arabic(const QString &language)
{
    return language == u"ar";
}

// Formats through money() from the domain code, so the samples carry the same number format as
// that function gives, with the currency text picked by language.
QString amount(double value, const QString &language)
{
    return money(value, arabic(language) ? u"ر.س"_qs : u"SAR"_qs);
}

// Lets callers write short char16_t literals as keys and mix strings, booleans and variants as
// values. Keys must be null-terminated, which literals are. A repeated key keeps the last value.
QVariantMap row(std::initializer_list<std::pair<const char16_t *, QVariant>> values)
{
    QVariantMap map;
    for (const auto &[key, value] : values)
        map.insert(QString::fromUtf16(key), value);
    return map;
}

} // namespace

// Numbers are written with two decimals before encoding. A total of 87.5 becomes "87.50", five
// bytes, so its record is tag 4, length 5 and then those five characters.
QString sampleZatcaPayload(const QString &seller, const QString &vat, const QString &time, double total, double tax)
{
    QByteArray tlv;
    int tag = 1;
    // The order of this list is the tag order, since the tag is simply counted up from 1. Moving
    // an entry changes the meaning of the payload.
    for (const QString &value : {seller, vat, time, QString::number(total, 'f', 2), QString::number(tax, 'f', 2)}) {
        // The length must be taken after the UTF-8 conversion: an Arabic letter is one QString
        // unit but two bytes. It is stored in a single byte, so each value has to stay within 255
        // bytes.
        const QByteArray bytes = value.toUtf8();
        tlv.append(char(tag++)).append(char(bytes.size())).append(bytes);
    }
    return QString::fromLatin1(tlv.toBase64());
}

// Returns one language only, flat from key to text, which lets a template use the same label key
// whatever the language.
QVariantMap sampleLabels(const QString &language)
{
    QVariantMap labels;
    for (const Label &label : labelTable())
        labels.insert(label.key, arabic(language) ? label.arabic : label.english);
    return labels;
}

// Draws the image in memory and returns it as a PNG data URI, so the samples need no image file on
// disk.
QString sampleLogo()
{
    // A round badge with a knife and fork cut-out feel: enough shape to judge scaling and placement.
    QImage image(240, 120, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is cleared first. The transparent margin of 4
    // pixels around the badge also shows how a renderer treats alpha.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(4, 4, 232, 112), 40, 40);
    // A white disc of radius 38 under a black one of radius 26 leaves a white ring 12 pixels wide
    // in the middle of the badge.
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(120, 60), 38, 38);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(120, 60), 26, 26);
    // Painting has to be finished before the image is saved, as the painter is still active on it
    // until then.
    painter.end();
    QByteArray bytes;
    // The buffer writes into bytes through the pointer, so bytes must outlive it. The format is
    // named in save() because a buffer has no file extension to derive it from.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return u"data:image/png;base64,"_qs + QString::fromLatin1(bytes.toBase64());
}

// Without a logo or VAT number the key stays, with an empty string as its value. The English
// footer holds a line break and the Arabic one does not, so only English exercises a footer of
// several lines.
QVariantMap sampleCommon(const QString &language, bool withLogo, bool withVat)
{
    const bool ar = arabic(language);
    return {
        {u"company"_qs, row({{u"name", ar ? u"مطعم بيت الزيتون"_qs : u"Olive House Grill"_qs},
                             {u"vat", withVat ? u"310122393500003"_qs : QString()},
                             {u"phone", u"+966 11 234 5678"_qs},
                             {u"email", u"hello@olivehouse.example"_qs},
                             {u"logo", withLogo ? sampleLogo() : QString()}})},
        {u"config"_qs, row({{u"name", ar ? u"الصالة الرئيسية"_qs : u"Main Hall"_qs},
                            {u"receipt_header", ar ? u"أهلاً وسهلاً"_qs : u"Welcome! Free Wi-Fi: OliveGuest"_qs},
                            {u"receipt_footer", ar ? u"الأسعار تشمل ضريبة القيمة المضافة"_qs
                                                   : u"Prices include VAT\nFollow us @olivehouse"_qs}})},
        {u"t"_qs, sampleLabels(language)},
        {u"printed_at"_qs, u"2026-12-14 13:42"_qs},
    };
}

QVariantMap sampleReceipt(const QString &language, const ReceiptSampleOptions &options)
{
    const bool ar = arabic(language);
    // A refund turns quantities and line totals negative, and through them the total and the tax.
    // Unit prices stay positive.
    const double sign = options.refund ? -1.0 : 1.0;
    QVariantMap data = sampleCommon(language, true, options.withVat);
    // discount is a percentage kept as text because the same string is handed to the template;
    // empty means no discount.
    struct Line {
        double qty;
        QString name;
        double unit;
        QString discount;
        QString note;
    };
    // The lines cover a note, a discount, a plain line, a fractional quantity and a service
    // charge. Without a refund they come to 36.00 + 13.05 + 18.00 + 14.00 + 6.45 = 87.50.
    const std::vector<Line> lines = {
        {2, ar ? u"شاورما دجاج"_qs : u"Chicken shawarma plate"_qs, 18.00, QString(),
         ar ? u"بدون بصل"_qs : u"No onions, extra garlic sauce"_qs},
        {1, ar ? u"سلطة فتوش"_qs : u"Fattoush salad"_qs, 14.50, u"10"_qs, QString()},
        {3, ar ? u"شاي بالنعناع"_qs : u"Mint tea"_qs, 6.00, QString(), QString()},
        {0.35, ar ? u"زيتون مشكل (كغ)"_qs : u"Mixed olives (kg)"_qs, 40.00, QString(), QString()},
        {1, ar ? u"رسوم الخدمة 10%"_qs : u"Service charge 10%"_qs, 6.45, QString(), QString()},
    };
    QVariantList lineList;
    double total = 0;
    for (const Line &line : lines) {
        const double discount = line.discount.isEmpty() ? 0.0 : line.discount.toDouble();
        // For the salad this is 1 × 14.50 × (1 - 10 / 100) = 13.05. The sum uses the unrounded
        // value, and only the printed text is formatted.
        const double lineTotal = sign * line.qty * line.unit * (1 - discount / 100);
        total += lineTotal;
        lineList << row({{u"qty", qty(sign * line.qty)},
                         {u"name", line.name},
                         {u"unit_price", amount(line.unit, language)},
                         {u"total", amount(lineTotal, language)},
                         {u"discount", line.discount},
                         {u"note", line.note}});
    }
    // Prices include 15% VAT, so the tax is 15/115 of the total: 87.50 gives about 11.41, which
    // leaves a subtotal of about 76.09.
    const double tax = total * 15 / 115;
    // A sale is paid with a round 100.00, giving 12.50 change. A refund pays back exactly the
    // total, so its change stays empty. The 0.005 margin in the change test below keeps a
    // floating-point remainder from showing up as change.
    const double paid = options.refund ? total : 100.00;
    data.insert(
        u"order"_qs,
        row({{u"name", options.refund ? u"Main/0003-0018"_qs : u"Main/0003-0017"_qs},
             {u"date", u"2026-12-14 13:41"_qs},
             {u"time", u"13:41"_qs},
             {u"table", options.takeaway ? QString() : u"12"_qs},
             {u"table_label", options.takeaway ? sampleLabels(language)[u"takeaway"_qs].toString()
                                               : sampleLabels(language)[u"table"_qs].toString() + u" 12"_qs},
             {u"guests", u"3"_qs},
             {u"cashier", ar ? u"سارة"_qs : u"Sara Haddad"_qs},
             {u"subtotal", amount(total - tax, language)},
             {u"tax", amount(tax, language)},
             {u"total", amount(total, language)},
             {u"paid", amount(paid, language)},
             {u"change", paid > total + 0.005 ? amount(paid - total, language) : QString()},
             {u"is_refund", options.refund},
             {u"refund_of", options.refund ? u"Main/0003-0017"_qs : QString()},
             {u"customer", options.withCustomer ? (ar ? u"خالد العتيبي"_qs : u"Khalid Al-Otaibi"_qs) : QString()}}));
    data.insert(u"lines"_qs, lineList);
    data.insert(u"taxes"_qs, QVariantList{row({{u"name", ar ? u"ضريبة القيمة المضافة 15%"_qs : u"VAT 15%"_qs},
                                               {u"amount", amount(tax, language)}})});
    QVariantList payments;
    // The payments must add up to paid: one negative cash entry for a refund, otherwise 50 by card
    // and 50 in cash for the 100.00.
    if (options.refund) {
        payments << row({{u"name", ar ? u"نقدي"_qs : u"Cash"_qs}, {u"amount", amount(total, language)}});
    } else {
        payments << row({{u"name", ar ? u"بطاقة"_qs : u"Card"_qs}, {u"amount", amount(50, language)}})
                 << row({{u"name", ar ? u"نقدي"_qs : u"Cash"_qs}, {u"amount", amount(50, language)}});
    }
    data.insert(u"payments"_qs, payments);
    // Read back from the tree so that the QR code names the seller exactly as the header does, in
    // either language.
    const QString seller = data[u"company"_qs].toMap()[u"name"_qs].toString();
    // The VAT number repeats the one in sampleCommon and must change together with it. The time is
    // the order's 13:41 written in UTC, three hours earlier. On a refund the encoded total and tax
    // are negative.
    data.insert(u"zatca_qr"_qs, options.withVat ? sampleZatcaPayload(seller, u"310122393500003"_qs,
                                                                     u"2026-12-14T10:41:00Z"_qs, total, tax)
                                                : QString());
    return data;
}

// The two flags are independent, so a ticket can hold additions, cancellations, both or neither.
// It carries no logo and no prices.
QVariantMap sampleKitchen(const QString &language, bool withAdded, bool withCancelled)
{
    const bool ar = arabic(language);
    QVariantMap data = sampleCommon(language, false, true);
    data.insert(u"printer"_qs, row({{u"name", ar ? u"المطبخ الساخن"_qs : u"Hot kitchen"_qs}}));
    // The explicit QString makes the joined label a plain string before it becomes a variant,
    // which matters if string building is set up so that + yields an expression object.
    data.insert(u"order"_qs, row({{u"name", u"Main/0003-0017"_qs},
                                  {u"time", u"13:05"_qs},
                                  {u"table_label", QString(sampleLabels(language)[u"table"_qs].toString() + u" 12"_qs)},
                                  {u"guests", u"3"_qs},
                                  {u"cashier", ar ? u"سارة"_qs : u"Sara Haddad"_qs}}));
    // Quantities here are ready-made text. The half kilo covers a fractional amount, and the empty
    // notes cover items that have none.
    QVariantList added;
    if (withAdded) {
        added << row({{u"qty", u"2"_qs},
                      {u"name", ar ? u"شاورما دجاج"_qs : u"Chicken shawarma plate"_qs},
                      {u"note", ar ? u"بدون بصل"_qs : u"No onions"_qs}})
              << row({{u"qty", u"1"_qs}, {u"name", ar ? u"سلطة فتوش"_qs : u"Fattoush salad"_qs}, {u"note", QString()}})
              << row({{u"qty", u"0.5"_qs},
                      {u"name", ar ? u"مشاوي مشكلة (كغ)"_qs : u"Mixed grill (kg)"_qs},
                      {u"note", QString()}});
    }
    QVariantList cancelled;
    if (withCancelled) {
        cancelled << row(
            {{u"qty", u"1"_qs}, {u"name", ar ? u"حمص"_qs : u"Hummus"_qs}, {u"note", ar ? u"حار"_qs : u"Spicy"_qs}});
    }
    // Both lists are inserted even when empty, so a template can loop over them or test them
    // without the key being absent.
    data.insert(u"added"_qs, added);
    data.insert(u"cancelled"_qs, cancelled);
    return data;
}

// One layout serves two documents: the unpaid orders of one customer, or the balances of several.
// The title and the meaning of the name and detail columns change, but the keys do not.
QVariantMap sampleStatement(const QString &language, bool oneCustomer)
{
    const bool ar = arabic(language);
    const QVariantMap labels = sampleLabels(language);
    QVariantMap data = sampleCommon(language, true, true);
    QVariantList rows;
    // The total is a literal that has to match the rows below: 412.50 + 875.00 = 1287.50.
    if (oneCustomer) {
        data.insert(u"statement"_qs, row({{u"title", labels[u"statement"_qs]},
                                          {u"customer", ar ? u"خالد العتيبي"_qs : u"Khalid Al-Otaibi"_qs},
                                          {u"phone", u"+966 50 123 4567"_qs},
                                          {u"total", amount(1287.5, language)}}));
        rows << row({{u"name", u"Main/0001-0042"_qs},
                     {u"detail", u"2026-11-30 20:14"_qs},
                     {u"amount", amount(412.5, language)}})
             << row({{u"name", u"Main/0002-0007"_qs},
                     {u"detail", u"2026-12-05 13:02"_qs},
                     {u"amount", amount(875, language)}});
    } else {
        // The first row repeats the single customer's 1287.50, and with 856.25 for the second it
        // gives the total of 2143.75. The second customer has no phone number, so one detail stays
        // empty.
        data.insert(u"statement"_qs, row({{u"title", labels[u"balances"_qs]},
                                          {u"customer", QString()},
                                          {u"phone", QString()},
                                          {u"total", amount(2143.75, language)}}));
        rows << row({{u"name", ar ? u"خالد العتيبي"_qs : u"Khalid Al-Otaibi"_qs},
                     {u"detail", u"+966 50 123 4567"_qs},
                     {u"amount", amount(1287.5, language)}})
             << row({{u"name", ar ? u"شركة النخيل للتموين"_qs : u"Palm Catering Co."_qs},
                     {u"detail", QString()},
                     {u"amount", amount(856.25, language)}});
    }
    data.insert(u"rows"_qs, rows);
    return data;
}

// z picks the closing report, which adds a number, a closing time, a counted amount and a
// difference. Without it those fields are empty strings.
QVariantMap sampleReport(const QString &language, bool z, bool full)
{
    const bool ar = arabic(language);
    const QVariantMap labels = sampleLabels(language);
    QVariantMap data = sampleCommon(language, true, true);
    // Captures language by reference, which is fine because the lambda is used only inside this
    // function.
    const auto a = [&](double value) { return amount(value, language); };
    // The figures are literals that belong together, so change them as a group. Subtotal and taxes
    // give 4180.43 + 627.07 = 4807.50. With full, expected cash is 500 + 1920.25 + 200 - 20 =
    // 2600.25, and the counted 2595 is 5.25 short. Without full there are no cash moves, so
    // 2420.25 is expected. The printed_at here belongs to the report and is separate from the one
    // at the root.
    data.insert(u"report"_qs, row({{u"title", labels[z ? u"z_title"_qs : u"x_title"_qs]},
                                   {u"is_z", z},
                                   {u"number", z ? u"0007"_qs : QString()},
                                   {u"session", u"POS/2026/0042"_qs},
                                   {u"opened_at", u"2026-12-14 08:00"_qs},
                                   {u"opened_by", ar ? u"سارة"_qs : u"Sara Haddad"_qs},
                                   {u"closed_at", z ? u"2026-12-14 23:10"_qs : QString()},
                                   {u"printed_at", u"2026-12-14 23:12"_qs},
                                   {u"orders", u"48"_qs},
                                   {u"subtotal", a(4180.43)},
                                   {u"taxes", a(627.07)},
                                   {u"discounts", full ? a(35.5) : QString()},
                                   {u"total", a(4807.5)},
                                   {u"opening_cash", a(500)},
                                   {u"cash_sales", a(1920.25)},
                                   {u"cash_in", a(full ? 200 : 0)},
                                   {u"cash_out", a(full ? -20 : 0)},
                                   {u"expected_cash", a(full ? 2600.25 : 2420.25)},
                                   {u"counted_cash", z ? a(2595) : QString()},
                                   {u"difference", z ? a(-5.25) : QString()},
                                   {u"credit_sales", full ? a(412.5) : QString()},
                                   {u"credit_paid", full ? a(150) : QString()},
                                   {u"has_credit", full}}));
    // Builds lists of name and amount only; rows with other keys go through row() instead.
    const auto pairs = [](std::initializer_list<std::pair<QString, QString>> items) {
        QVariantList list;
        for (const auto &[name, value] : items)
            list << QVariantMap{{u"name"_qs, name}, {u"amount"_qs, value}};
        return list;
    };
    data.insert(u"tax_lines"_qs, pairs({{ar ? u"ضريبة القيمة المضافة 15%"_qs : u"VAT 15%"_qs, a(627.07)}}));
    // The payments add up to the report total: 1920.25 + 2474.75 + 412.50 = 4807.50. The cash
    // entry equals cash_sales above.
    data.insert(u"payments"_qs, pairs({{ar ? u"نقدي"_qs : u"Cash"_qs, a(1920.25)},
                                       {ar ? u"بطاقة"_qs : u"Card"_qs, a(2474.75)},
                                       {ar ? u"حساب العميل"_qs : u"Customer account"_qs, a(412.5)}}));
    // The categories reach the same total by another split: 2310 + 1120.50 + 1377 = 4807.50.
    data.insert(u"categories"_qs, pairs({{ar ? u"المشاوي"_qs : u"Grills"_qs, a(2310)},
                                         {ar ? u"المقبلات"_qs : u"Starters"_qs, a(1120.5)},
                                         {ar ? u"المشروبات"_qs : u"Drinks"_qs, a(1377)}}));
    // Amounts follow the receipt's unit prices, for example 64 × 18.00 = 1152 and 12.75 × 40.00 =
    // 510. This is a selection, so it does not add up to the report total.
    QVariantList products;
    products << row({{u"qty", u"64"_qs},
                     {u"name", ar ? u"شاورما دجاج"_qs : u"Chicken shawarma plate"_qs},
                     {u"amount", a(1152)}})
             << row({{u"qty", u"31"_qs}, {u"name", ar ? u"سلطة فتوش"_qs : u"Fattoush salad"_qs}, {u"amount", a(449.5)}})
             << row({{u"qty", u"12.75"_qs},
                     {u"name", ar ? u"زيتون مشكل (كغ)"_qs : u"Mixed olives (kg)"_qs},
                     {u"amount", a(510)}});
    data.insert(u"products"_qs, products);
    QVariantList moves;
    // The moves match cash_in and cash_out above: 200 in and 20 out, the latter with a negative
    // sign.
    if (full) {
        moves << row({{u"amount", a(200)},
                      {u"reason", ar ? u"فكة من البنك"_qs : u"Change from bank"_qs},
                      {u"who", ar ? u"سارة"_qs : u"Sara Haddad"_qs}})
              << row({{u"amount", a(-20)},
                      {u"reason", ar ? u"ثلج"_qs : u"Ice delivery"_qs},
                      {u"who", ar ? u"عمر"_qs : u"Omar Farouk"_qs}});
    }
    data.insert(u"cash_moves"_qs, moves);
    QVariantList voided;
    if (full)
        voided << row({{u"qty", u"2"_qs}, {u"name", ar ? u"حمص"_qs : u"Hummus"_qs}});
    data.insert(u"voided_kitchen"_qs, voided);
    return data;
}

// Without rows the list is present but empty, the case that the no_consumption label has a text
// for.
QVariantMap sampleConsumption(const QString &language, bool withRows)
{
    const bool ar = arabic(language);
    QVariantMap data = sampleCommon(language, false, true);
    data.insert(u"consumption"_qs, row({{u"session", u"POS/2026/0042"_qs}, {u"opened_at", u"2026-12-14 08:00"_qs}}));
    QVariantList rows;
    if (withRows) {
        // Quantities and units are separate fields. Only the piece unit is translated; kg and L
        // are the same in both languages.
        rows << row({{u"name", ar ? u"صدر دجاج"_qs : u"Chicken breast"_qs}, {u"qty", u"9.6"_qs}, {u"uom", u"kg"_qs}})
             << row({{u"name", ar ? u"خبز صاج"_qs : u"Saj bread"_qs},
                     {u"qty", u"64"_qs},
                     {u"uom", ar ? u"قطعة"_qs : u"Units"_qs}})
             << row({{u"name", ar ? u"زيت زيتون"_qs : u"Olive oil"_qs}, {u"qty", u"1.85"_qs}, {u"uom", u"L"_qs}});
    }
    data.insert(u"rows"_qs, rows);
    return data;
}

// The width is passed on as text without a range check, while drawer stays a boolean that a
// template can test.
QVariantMap sampleTest(const QString &language, int paperWidth, bool drawer)
{
    QVariantMap data = sampleCommon(language, false, true);
    data.insert(u"printer"_qs, row({{u"name", arabic(language) ? u"طابعة الكاشير"_qs : u"Front counter"_qs},
                                    {u"width", QString::number(paperWidth)},
                                    {u"drawer", drawer}}));
    return data;
}

} // namespace zarvo::test
