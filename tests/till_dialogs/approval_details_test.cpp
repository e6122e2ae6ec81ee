#include "ui/approval/approval_details.h"
#include "ui/till_dialogs/cash_move_dialog.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

// Every amount and signed number of an approval's detail is one left-to-right unit, so that inside an Arabic
// line (the approval dialog, the approvals page) a minus stays before its digits and "→" goes from old to new.
TEST(ApprovalDetails, NumbersAreLeftToRightUnits)
{
    const QString lri(QChar(0x2066));
    const QString pdi(QChar(0x2069));
    const QString minus(QChar(0x2212));
    const struct {
        const char *what;
        QString detail;
        QString expected;
    } cases[] = {
        {"cash out", CashMoveDialog::detailOf(u"out"_qs, 25, u"مصروفات نثرية"_qs),
         lri + minus + u"25"_qs + pdi + u" · مصروفات نثرية"_qs},
        {"cash in", CashMoveDialog::detailOf(u"in"_qs, 12.5, u"فكة للدرج"_qs),
         lri + u"+12.5"_qs + pdi + u" · فكة للدرج"_qs},
        {"fewer items", approval_details::qtyChange(3, 2, u"برجر"_qs), lri + u"3 → 2"_qs + pdi + u" × برجر"_qs},
        {"price change", approval_details::priceChange(u"برجر"_qs, 12, 12.5, u"ر.س"_qs),
         u"برجر: "_qs + lri + u"ر.س12.00 → ر.س12.50"_qs + pdi},
        {"discount", approval_details::discount(u"ليمون"_qs, 10), u"ليمون: "_qs + lri + minus + u"10%"_qs + pdi},
        {"cancelled order", approval_details::amount(18.8, u"SR"_qs), lri + u"SR18.80"_qs + pdi},
        {"refund line", approval_details::refundLine(2, u"إسبريسو"_qs), lri + u"2"_qs + pdi + u" × إسبريسو"_qs},
    };
    for (const auto &each : cases) {
        EXPECT_EQ(each.detail, each.expected) << each.what;
        // Isolates are closed: nothing after the line is pulled into the unit.
        EXPECT_EQ(each.detail.count(lri), each.detail.count(pdi)) << each.what;
    }
}

} // namespace
} // namespace zarvo
