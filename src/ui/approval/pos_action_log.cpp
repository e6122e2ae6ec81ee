/*
 * Gives each guarded action its on-screen wording, as an English and Arabic pair handed to the
 * caller's localizations object, which returns the text to show. Nothing is stored, so a caller
 * that keeps the returned string has to ask again after the language changes.
 */
#include "ui/approval/pos_action_log.h"

#include "l10n/app_localizations.h"

namespace zarvo {

QString PosActionLog::label(const AppLocalizations &l10n, PosAction action)
{
    // There is no default branch, so a compiler that checks switches over enums can point out an
    // action added without a label.
    switch (action) {
    case PosAction::priceChange:
        return l10n.text(u"Change a price"_qs, u"تغيير السعر"_qs);
    case PosAction::discount:
        return l10n.text(u"Give a discount"_qs, u"منح خصم"_qs);
    case PosAction::removeLine:
        return l10n.text(u"Remove or lower items (not sent to the kitchen)"_qs,
                         u"حذف أو تقليل أصناف (لم تُرسل للمطبخ)"_qs);
    case PosAction::removeSentLine:
        return l10n.text(u"Remove or lower items already sent to the kitchen"_qs,
                         u"حذف أو تقليل أصناف أُرسلت للمطبخ"_qs);
    case PosAction::cancelOrder:
        return l10n.text(u"Cancel an order sent to the kitchen"_qs, u"إلغاء طلب أُرسل للمطبخ"_qs);
    case PosAction::refund:
        return l10n.text(u"Refund"_qs, u"مرتجع"_qs);
    case PosAction::cashIn:
        return l10n.text(u"Cash in"_qs, u"إيداع نقدي"_qs);
    case PosAction::cashOut:
        return l10n.text(u"Cash out"_qs, u"سحب نقدي"_qs);
    case PosAction::noSale:
        return l10n.text(u"Open the drawer without a sale"_qs, u"فتح الدرج بدون بيع"_qs);
    case PosAction::reprint:
        return l10n.text(u"Reprint a receipt"_qs, u"إعادة طباعة إيصال"_qs);
    case PosAction::xReport:
        return l10n.text(u"Print the X report"_qs, u"طباعة تقرير X"_qs);
    case PosAction::closeSession:
        return l10n.text(u"Close the session"_qs, u"إغلاق الجلسة"_qs);
    case PosAction::moveTable:
        return l10n.text(u"Move the bill to another table"_qs, u"نقل الفاتورة إلى طاولة أخرى"_qs);
    }
    // Reached only for a value that matches no case; the result is then a null string, which shows
    // as an empty heading.
    return {};
}

} // namespace zarvo
