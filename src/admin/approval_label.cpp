/*
 * Translates an approval action code into a label by scanning a fixed table of codes, each with
 * its English and Arabic text, and lets the localizations object pick between the two.
 */
#include "admin/approval_label.h"

#include "l10n/app_localizations.h"

#include <array>

namespace zarvo {

namespace {

struct Label {
    const char16_t *code;
    const char16_t *english;
    const char16_t *arabic;
};

// The count must follow the rows: one row too many does not compile, while a row too few leaves a
// last entry of null pointers.
constexpr std::array<Label, 16> kLabels{{
    {u"price", u"Change a price", u"تغيير السعر"},
    {u"discount", u"Give a discount", u"منح خصم"},
    {u"remove", u"Remove or lower items (not sent to the kitchen)", u"حذف أو تقليل أصناف (لم تُرسل للمطبخ)"},
    {u"remove_sent", u"Remove or lower items already sent to the kitchen", u"حذف أو تقليل أصناف أُرسلت للمطبخ"},
    {u"cancel_order", u"Cancel an order sent to the kitchen", u"إلغاء طلب أُرسل للمطبخ"},
    {u"refund", u"Refund", u"مرتجع"},
    {u"cash_in", u"Cash in", u"إيداع نقدي"},
    {u"cash_out", u"Cash out", u"سحب نقدي"},
    {u"no_sale", u"Open the drawer without a sale", u"فتح الدرج بدون بيع"},
    {u"reprint", u"Reprint a receipt", u"إعادة طباعة إيصال"},
    {u"x_report", u"Print the X report", u"طباعة تقرير X"},
    {u"close_session", u"Close the session", u"إغلاق الجلسة"},
    {u"move_table", u"Move the bill to another table", u"نقل الفاتورة إلى طاولة أخرى"},
    {u"change_cashier", u"Change cashier", u"تغيير الكاشير"},
    {u"supervisor_unlock", u"Open as supervisor", u"الدخول كمشرف"},
    {u"open_override", u"Session opened by a supervisor", u"جلسة فتحها مشرف"},
}};

} // namespace

QString approvalLabel(const AppLocalizations &l10n, const QString &code)
{
    // The match is exact and case-sensitive, so "Refund" does not find "refund".
    for (const Label &label : kLabels)
        if (code == QStringView(label.code))
            return l10n.text(QString::fromUtf16(label.english), QString::fromUtf16(label.arabic));
    // Returning the code keeps an action without a row readable on screen instead of blank.
    return code;
}

} // namespace zarvo
