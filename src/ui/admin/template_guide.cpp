/*
 * Builds the template reference as one HTML string and shows it in a dialog that does not block
 * the caller. Texts stand in the code as English and Arabic side by side and the localizations
 * pick one, so a change to one language needs the same change in the other. The string is not
 * cached: the dialog asks for the whole of it when it is made and again at every change of
 * language. Table cells and headings are escaped on the way in, while paragraphs are taken as
 * ready markup, which decides how angle brackets are written in each.
 */
#include "ui/admin/template_guide.h"

#include "l10n/app_localizations.h"
#include "ui/admin/admin_panel.h"
#include "ui/widgets/common_controls.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace zarvo {

namespace {

// One line of a reference table: the template's own word, the same in both languages, and its
// explanation in English and Arabic. The pointers refer to string literals, so nothing has to be
// freed.
struct Row {
    const char *name;
    const char16_t *english;
    const char16_t *arabic;
};

// Names, tags and attributes are the template's own words: they read left to right in Arabic too.
QString code(const QString &text)
{
    // Escaping comes before wrapping, so a tag is shown and not interpreted: <cut> becomes
    // &lt;cut&gt; inside the code element, whose dir attribute holds the order of the brackets in
    // a right-to-left page.
    return u"<code dir=\"ltr\">"_qs + text.toHtmlEscaped() + u"</code>"_qs;
}

// Both cells are escaped here, so rows write tags with plain angle brackets. An entity such as
// &lt; in a row would be escaped a second time and appear letter by letter.
QString table(const AppLocalizations &l10n, const std::vector<Row> &rows)
{
    QString html = u"<table cellspacing=\"0\" cellpadding=\"4\" border=\"1\" width=\"100%\">"_qs;
    for (const Row &row : rows)
        html += u"<tr><td>"_qs + code(QString::fromLatin1(row.name)) + u"</td><td>"_qs +
                l10n.text(QString::fromUtf16(row.english), QString::fromUtf16(row.arabic)).toHtmlEscaped() +
                u"</td></tr>"_qs;
    return html + u"</table>"_qs;
}

// The title is escaped like a table cell, so it can't carry markup of its own.
QString heading(const AppLocalizations &l10n, const char16_t *english, const char16_t *arabic)
{
    return u"<h3>"_qs + l10n.text(QString::fromUtf16(english), QString::fromUtf16(arabic)).toHtmlEscaped() +
           u"</h3>"_qs;
}

// Unlike the table and the heading, the chosen text goes in unescaped and is read as HTML. A
// literal angle bracket must therefore be written as an entity in both languages, and text from
// outside the program must not be passed here without escaping it first.
QString paragraph(const AppLocalizations &l10n, const char16_t *english, const char16_t *arabic)
{
    return u"<p>"_qs + l10n.text(QString::fromUtf16(english), QString::fromUtf16(arabic)) + u"</p>"_qs;
}

} // namespace

QString templateGuideHtml(const AppLocalizations &l10n)
{
    // The root element is written with entities because this is a paragraph: a bare <receipt>
    // would be taken for an unknown tag and vanish from the page.
    QString html = paragraph(
        l10n,
        u"A template is an XML file whose root element is &lt;receipt&gt;; its attribute dir is ltr, rtl or auto "
        u"(the default: right to left for Arabic). Only the tags below are allowed. The quickest start is Download: "
        u"change the file and upload it again.",
        u"القالب ملف XML عنصره الجذر &lt;receipt&gt;، وسمته dir قيمتها ltr أو rtl أو auto (الافتراضي: من اليمين إلى "
        u"اليسار للعربية). لا يُقبل إلا الوسوم أدناه. أسرع بداية هي «تنزيل»: عدّل الملف ثم ارفعه من جديد.");
    html += heading(l10n, u"Tags", u"الوسوم");
    // The left cell holds a tag with its attribute names, the right one the values they accept.
    // These rows are plain text for the reader; nothing here checks a template against them, so a
    // change to the accepted tags has to be repeated here by hand.
    html += table(
        l10n,
        {
            {"<text align size bold>",
             u"Its text, wrapped to the paper. align: start, center, end; size: small, normal, "
             u"large, xlarge; bold: true, false.",
             u"نصه ملتفًا على عرض الورق. align: start أو center أو end؛ size: small أو normal أو large أو xlarge؛ "
             u"bold: true أو false."},
            {"<row> <col flex wrap>",
             u"Columns side by side; flex is a column's share of the width (1). A printer set to text cuts a "
             u"column at its share unless wrap is true: then it goes on over more lines.",
             u"أعمدة متجاورة؛ flex حصة العمود من العرض (1). الطابعة المضبوطة على النص تقص العمود عند حصته إلا إذا "
             u"كانت wrap قيمتها true، فيكمل حينها على أسطر أخرى."},
            {"<line style>", u"A rule across the paper: solid, dashed or double.",
             u"خط بعرض الورق: solid أو dashed أو double."},
            {"<space height>", u"Empty space, in dots (16).", u"مسافة فارغة بالنقاط (16)."},
            {"<feed lines>", u"Paper feed of that many lines (1).", u"تغذية الورق بعدد من الأسطر (1)."},
            {"<image src width align>", u"A picture from a data URI, width a share of the paper (50%).",
             u"صورة من رابط بيانات، وwidth حصتها من عرض الورق (50%)."},
            {"<qr data size>", u"A QR code (size 40%).", u"رمز QR (الحجم 40%)."},
            {"<barcode data type height>", u"A barcode: code128, code39, ean13 or ean8.",
             u"باركود: code128 أو code39 أو ean13 أو ean8."},
            {"<cut>", u"Cuts the paper.", u"يقص الورق."},
            {"<drawer>", u"Opens the cash drawer.", u"يفتح درج النقود."},
            {"<each in=\"list\">", u"Its content once for every item of the list.", u"محتواه مرة لكل عنصر في القائمة."},
            {"<if test=\"name\">", u"Its content when the value is set; !name for the opposite.",
             u"محتواه عندما تكون القيمة موجودة؛ و!name للعكس."},
        });
    html += heading(l10n, u"Placeholders", u"المتغيرات");
    // The double curly brackets are ordinary characters at this point. The guide is not run
    // through the template engine, so {{order.total}} reaches the reader as it stands.
    html += paragraph(
        l10n,
        u"Texts and attributes may hold names between double curly brackets, such as {{order.total}}. A name is "
        u"looked up in the innermost &lt;each&gt; item first, then in the document's data; dots walk into groups "
        u"(company.name). An unknown name prints nothing. Amounts, quantities and times arrive already formatted.",
        u"يمكن أن تحمل النصوص والسمات أسماءً بين قوسين معقوفين مزدوجين مثل {{order.total}}. يُبحث عن الاسم أولًا في "
        u"عنصر &lt;each&gt; الأقرب ثم في بيانات المستند، والنقاط تدخل في المجموعات (company.name). الاسم غير الموجود "
        u"لا يطبع شيئًا. المبالغ والكميات والأوقات تصل منسقة.");
    html += heading(l10n, u"Data of every document", u"بيانات كل مستند");
    // The logo row contains a complete image tag in its explanation. It is readable only because
    // the table escapes that cell; as markup the browser widget would try to load a picture from
    // it.
    html += table(
        l10n,
        {
            {"company.name, company.vat, company.phone, company.email", u"The company's details.", u"بيانات الشركة."},
            {"company.logo", u"The receipt logo, for <image src=\"{{company.logo}}\"/>.",
             u"شعار الإيصال، للاستخدام في <image src=\"{{company.logo}}\"/>."},
            {"config.name, config.receipt_header, config.receipt_footer",
             u"The till's name, receipt header and footer.", u"اسم نقطة البيع وترويسة الإيصال وتذييله."},
            {"t.total, t.subtotal, t.change, t.thanks, …", u"The document's fixed words in its language.",
             u"الكلمات الثابتة للمستند بلغته."},
            {"printed_at", u"The time of printing.", u"وقت الطباعة."},
        });
    html += heading(l10n, u"Data of each kind", u"بيانات كل نوع");
    // Here the left cell names a kind of document and the right one the data it offers. Names in
    // brackets after a list belong to one item of that list: inside <each in="lines"> a receipt
    // writes {{qty}}, not {{lines.qty}}.
    html += table(
        l10n,
        {
            {"receipt",
             u"order.name, order.date, order.time, order.table, order.table_label, order.guests, order.cashier, "
             u"order.customer, order.subtotal, order.tax, order.total, order.paid, order.change, order.is_refund, "
             u"order.refund_of; lists lines (qty, name, unit_price, discount, total, note), taxes (name, amount), "
             u"payments (name, amount); zatca_qr.",
             u"order.name، order.date، order.time، order.table، order.table_label، order.guests، order.cashier، "
             u"order.customer، order.subtotal، order.tax، order.total، order.paid، order.change، order.is_refund، "
             u"order.refund_of؛ والقوائم lines (qty، name، unit_price، discount، total، note) وtaxes (name، amount) "
             u"وpayments (name، amount)؛ وzatca_qr."},
            {"kitchen",
             u"printer.name; order.name, order.time, order.table_label, order.guests, order.cashier; lists added and "
             u"cancelled (qty, name, note).",
             u"printer.name؛ order.name، order.time، order.table_label، order.guests، order.cashier؛ والقائمتان added "
             u"وcancelled (qty، name، note)."},
            {"report",
             u"report.title, report.is_z, report.number, report.session, report.opened_at, report.opened_by, "
             u"report.closed_at, report.orders, report.subtotal, report.taxes, report.discounts, report.total, "
             u"report.opening_cash, report.cash_sales, report.cash_in, report.cash_out, report.expected_cash, "
             u"report.counted_cash, report.difference, report.credit_sales, report.credit_paid, report.has_credit; "
             u"lists tax_lines, payments, categories (name, amount), products (qty, name, amount), cash_moves, "
             u"voided_kitchen.",
             u"report.title، report.is_z، report.number، report.session، report.opened_at، report.opened_by، "
             u"report.closed_at، report.orders، report.subtotal، report.taxes، report.discounts، report.total، "
             u"report.opening_cash، report.cash_sales، report.cash_in، report.cash_out، report.expected_cash، "
             u"report.counted_cash، report.difference، report.credit_sales، report.credit_paid، report.has_credit؛ "
             u"والقوائم tax_lines وpayments وcategories (name، amount) وproducts (qty، name، amount) وcash_moves "
             u"وvoided_kitchen."},
            {"statement",
             u"statement.title, statement.customer, statement.phone, statement.total; list rows (name, detail, "
             u"amount).",
             u"statement.title، statement.customer، statement.phone، statement.total؛ والقائمة rows (name، detail، "
             u"amount)."},
            {"consumption", u"consumption.session, consumption.opened_at; list rows (name, qty, uom).",
             u"consumption.session، consumption.opened_at؛ والقائمة rows (name، qty، uom)."},
            {"test", u"printer.name, printer.width, printer.drawer.", u"printer.name، printer.width، printer.drawer."},
        });
    return html;
}

namespace {

// The window around the reference. The constructor builds the widgets without any wording, and
// retranslate() fills in the title, the text and the button, so the first showing and a later
// change of language take the same path.
class TemplateGuideDialog : public QDialog {
public:
    explicit TemplateGuideDialog(QWidget *parent) : QDialog(parent)
    {
        setObjectName(u"templateGuide"_qs);
        // The dialog frees itself when it is closed, so it must be created with new and no pointer
        // to it may be kept past closing.
        setAttribute(Qt::WA_DeleteOnClose);
        resize(720, 620);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 16, 20, 16);
        m_text = new QTextBrowser;
        m_text->setObjectName(u"templateGuide.text"_qs);
        // A click on a link must not make the browser widget leave the guide for another document.
        m_text->setOpenLinks(false);
        column->addWidget(m_text, 1);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        // The empty caption is filled by retranslate().
        m_close = makeButton(ButtonKind::text, u"templateGuide.close"_qs, QString());
        connect(m_close, &QPushButton::clicked, this, &QDialog::close);
        buttons->addWidget(m_close);
        column->addLayout(buttons);
        // This has to come last, since it writes to both m_text and m_close.
        retranslate();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QDialog::changeEvent(event);
        // Qt sends this event to the open dialog when a translator is installed or removed, so the
        // guide switches language without being opened again.
        if (event->type() == QEvent::LanguageChange)
            retranslate();
    }

private:
    void retranslate()
    {
        const AppLocalizations &l10n = AppLocalizations::of(this);
        const QString title = l10n.text(u"Template guide"_qs, u"دليل القوالب"_qs);
        setWindowTitle(title);
        setAccessibleName(title);
        m_text->setAccessibleName(title);
        // The whole document is replaced, because every heading, paragraph and explanation depends
        // on the language.
        m_text->setHtml(templateGuideHtml(l10n));
        const QString close = l10n.text(u"Close"_qs, u"إغلاق"_qs);
        m_close->setText(close);
        m_close->setAccessibleName(close);
    }

    // Both widgets are created in the constructor and belong to the dialog through its layouts, so
    // they live exactly as long as it does and need no null check.
    QTextBrowser *m_text;
    QPushButton *m_close;
};

} // namespace

void showTemplateGuide(QWidget *from)
{
    // The guide belongs to the admin panel it was opened from: it closes with the panel.
    QWidget *owner = from ? from->window() : nullptr;
    // The search begins with the widget itself and stops at the nearest admin panel above it.
    // Without a panel the owner stays the window of that widget, and with a null widget the loop
    // does not run and the dialog gets no parent at all.
    for (QWidget *ancestor = from; ancestor; ancestor = ancestor->parentWidget()) {
        if (qobject_cast<AdminPanel *>(ancestor)) {
            owner = ancestor;
            break;
        }
    }
    // Having a parent does not embed a QDialog: it stays a window of its own, but it is destroyed
    // together with the owner. Each call makes another dialog; an open one is not looked for.
    auto *dialog = new TemplateGuideDialog(owner);
    // show() returns at once, unlike exec(), so the template page stays usable beside the guide.
    dialog->show();
    dialog->raise();
}

} // namespace zarvo
