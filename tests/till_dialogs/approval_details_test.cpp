#include "ui/approval/approval_details.h"
#include "ui/till_dialogs/cash_move_dialog.h"

#include "support/direction_marks.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

const QString kLri(QChar(0x2066));
const QString kFsi(QChar(0x2068));
const QString kPdi(QChar(0x2069));
const QString kMinus(QChar(0x2212));

QString ltrUnit(const QString &text)
{
    return kLri + text + kPdi;
}

QString nameUnit(const QString &text)
{
    return kFsi + text + kPdi;
}

// The details kept in the approval record and sent to the back office are the same in both languages and carry no
// direction marks; where they are drawn, each number (and each change from one number to another) is a
// left-to-right isolate and each name a first-strong isolate, so that inside an Arabic line a minus stays before
// its digits, "→" goes from old to new and a name keeps its place.
TEST(ApprovalDetails, StoredPlainAndDrawnInIsolates)
{
    const struct {
        const char *what;
        QString detail;
        QString stored;
        QString drawn;
    } cases[] = {
        {"cash out", CashMoveDialog::detailOf(u"out"_qs, 25, u"  Petty cash "_qs), kMinus + u"25 · Petty cash"_qs,
         ltrUnit(kMinus + u"25"_qs) + u" · "_qs + nameUnit(u"Petty cash"_qs)},
        {"cash in", CashMoveDialog::detailOf(u"in"_qs, 12.5, u"فكة للدرج"_qs), u"+12.5 · فكة للدرج"_qs,
         ltrUnit(u"+12.5"_qs) + u" · "_qs + nameUnit(u"فكة للدرج"_qs)},
        {"fewer items", approval_details::qtyChange(3, 2, u"برجر"_qs), u"3 → 2 × برجر"_qs,
         ltrUnit(u"3 → 2"_qs) + u" × "_qs + nameUnit(u"برجر"_qs)},
        {"price change", approval_details::priceChange(u"برجر"_qs, 12, 12.5, u"ر.س"_qs),
         u"برجر: ر.س12.00 → ر.س12.50"_qs, nameUnit(u"برجر"_qs) + u": "_qs + ltrUnit(u"ر.س12.00 → ر.س12.50"_qs)},
        {"discount", approval_details::discount(u"Lemonade"_qs, 10), u"Lemonade: "_qs + kMinus + u"10%"_qs,
         nameUnit(u"Lemonade"_qs) + u": "_qs + ltrUnit(kMinus + u"10%"_qs)},
        {"cancelled order", approval_details::amount(1234.5, u"SR"_qs), u"SR1,234.50"_qs, ltrUnit(u"SR1,234.50"_qs)},
        {"refund line", approval_details::refundLine(2, u"إسبريسو"_qs), u"2 × إسبريسو"_qs,
         ltrUnit(u"2"_qs) + u" × "_qs + nameUnit(u"إسبريسو"_qs)},
        {"refund lines",
         approval_details::refundLine(2, u"Espresso"_qs) + u", "_qs + approval_details::refundLine(0.5, u"Cake"_qs),
         u"2 × Espresso, 0.5 × Cake"_qs,
         ltrUnit(u"2"_qs) + u" × "_qs + nameUnit(u"Espresso"_qs) + u", "_qs + ltrUnit(u"0.5"_qs) + u" × "_qs +
             nameUnit(u"Cake"_qs)},
        // Names on both sides of the arrow stay apart.
        {"moved bill", u"Order 0001-002 → Table 5"_qs, u"Order 0001-002 → Table 5"_qs,
         nameUnit(u"Order 0001-002"_qs) + u" → "_qs + nameUnit(u"Table 5"_qs)},
        {"a name alone", u"Sara"_qs, u"Sara"_qs, nameUnit(u"Sara"_qs)},
    };
    for (const auto &each : cases) {
        EXPECT_EQ(each.detail, each.stored) << each.what;
        EXPECT_FALSE(test::hasDirectionMarks(each.detail)) << each.what;
        const QString drawn = approval_details::shown(each.detail);
        EXPECT_EQ(drawn, each.drawn) << each.what;
        EXPECT_EQ(test::withoutDirectionMarks(drawn), each.stored) << each.what;
    }
    EXPECT_EQ(approval_details::shown(QString()), QString());
}

} // namespace
} // namespace zarvo
