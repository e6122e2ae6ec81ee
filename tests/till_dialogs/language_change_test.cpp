#include "till_fixture.h"

#include "root/app_scope.h"
#include "ui/approval/approval_services.h"
#include "ui/approval/supervisor_approval_dialog.h"
#include "ui/session/session_bar.h"
#include "ui/till_dialogs/cash_move_dialog.h"
#include "ui/till_dialogs/consumption_dialog.h"
#include "ui/till_dialogs/orders_dialog.h"
#include "ui/till_dialogs/refund_dialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <functional>
#include <memory>

namespace zarvo {
namespace {

// A dialog left open while the language changes reads the new language at once, like the screens behind it.
class DialogLanguageChange : public test::TillDialogFixture {};

struct OpenDialog {
    const char *name;
    std::function<QDialog *(AppScope &, QWidget *, const LocalSession &)> make;
    QString primaryKey;
    QString arabicTitle;
    QString arabicPrimary;
};

TEST_F(DialogLanguageChange, OpenDialogsFollowTheLanguage)
{
    const std::vector<OpenDialog> dialogs = {
        {"cash in / out",
         [](AppScope &scope, QWidget *parent, const LocalSession &session) {
             return new CashMoveDialog(scope, session.uuid, parent);
         },
         u"cash.save"_qs, u"إيداع / سحب نقدي"_qs, u"حفظ"_qs},
        {"refund",
         [](AppScope &scope, QWidget *parent, const LocalSession &session) {
             return new RefundDialog(scope, session, std::nullopt, parent);
         },
         u"refund.cancel"_qs, u"مرتجع"_qs, u"إلغاء"_qs},
        {"orders",
         [](AppScope &scope, QWidget *parent, const LocalSession &session) {
             return new OrdersDialog(scope, session.uuid, parent);
         },
         u"orders.cancel"_qs, u"الطلبات"_qs, u"إلغاء"_qs},
        {"consumption",
         [](AppScope &, QWidget *parent, const LocalSession &) { return new ConsumptionDialog({}, parent); },
         u"consumption.print"_qs, u"استهلاك المطبخ"_qs, u"طباعة"_qs},
        {"change cashier",
         [](AppScope &, QWidget *parent, const LocalSession &) {
             return new ChangeCashierDialog({}, std::nullopt, parent);
         },
         u"cashier.pick.cancel"_qs, u"تغيير الكاشير"_qs, u"إلغاء"_qs},
        {"supervisor approval",
         [](AppScope &scope, QWidget *parent, const LocalSession &) {
             return new SupervisorApprovalDialog(ApprovalServices::of(scope), u"Cash out"_qs, QString(), parent);
         },
         u"approve.submit"_qs, u"موافقة المشرف"_qs, u"موافقة"_qs},
    };
    AppScope *scope = AppScope::of(home());
    ASSERT_NE(scope, nullptr);
    for (const OpenDialog &each : dialogs) {
        SCOPED_TRACE(each.name);
        setLanguage(u"en"_qs);
        QCoreApplication::processEvents();
        std::unique_ptr<QDialog> dialog(each.make(*scope, home(), m_session));
        dialog->show();
        QCoreApplication::processEvents();
        auto *primary = dialog->findChild<QAbstractButton *>(each.primaryKey);
        ASSERT_NE(primary, nullptr);
        const QString englishPrimary = primary->text();
        EXPECT_NE(englishPrimary, each.arabicPrimary);
        EXPECT_EQ(dialog->layoutDirection(), Qt::LeftToRight);

        setLanguage(u"ar"_qs);
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->windowTitle(), each.arabicTitle);
        EXPECT_EQ(primary->text(), each.arabicPrimary);
        EXPECT_EQ(primary->accessibleName(), each.arabicPrimary);
        EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
        EXPECT_EQ(primary->layoutDirection(), Qt::RightToLeft);

        // And back: the texts follow every change, not only the first.
        setLanguage(u"en"_qs);
        QCoreApplication::processEvents();
        EXPECT_EQ(primary->text(), englishPrimary);
        EXPECT_EQ(dialog->layoutDirection(), Qt::LeftToRight);
        dialog->hide();
    }
}

} // namespace
} // namespace zarvo
