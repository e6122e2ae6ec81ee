/*
 * Opens dialogs in English, switches the language to Arabic and back while each stays on screen,
 * and checks that titles, button texts, accessible names and layout direction follow. The first
 * test walks a table of factories, so one loop puts dialogs with very different constructors
 * through the same steps; the two tests after it look closer at an order's lines and at the
 * printer form. The language is state that outlives a single dialog, so English is set before each
 * dialog is built. Every switch is followed by a run of the event loop before anything is read, so
 * that posted change events have been delivered.
 */
#include "till_fixture.h"

#include "root/app_scope.h"
#include "ui/admin/credit_page.h"
#include "ui/admin/employee_dialog.h"
#include "ui/admin/master_form_dialog.h"
#include "ui/admin/orders_page.h"
#include "ui/admin/printer_dialog.h"
#include "ui/admin/product_dialog.h"
#include "ui/admin/receipts_page.h"
#include "ui/approval/approval_services.h"
#include "ui/approval/forgot_pin_dialog.h"
#include "ui/approval/supervisor_approval_dialog.h"
#include "ui/floor/move_table_dialog.h"
#include "ui/floor/split_bill_dialog.h"
#include "ui/home/sync_chip.h"
#include "ui/order/order_panel.h"
#include "ui/payment/customer_picker.h"
#include "ui/session/open_orders_dialog.h"
#include "ui/session/session_bar.h"
#include "ui/till_dialogs/cash_move_dialog.h"
#include "ui/till_dialogs/consumption_dialog.h"
#include "ui/till_dialogs/orders_dialog.h"
#include "ui/till_dialogs/refund_dialog.h"
#include "ui/widgets/common_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <memory>

namespace zarvo {
namespace {

// A dialog left open while the language changes reads the new language at once, like the screens behind it.
class DialogLanguageChange : public test::TillDialogFixture {};

// One row of the table: how to build a dialog and what it must read in Arabic. The English texts
// are not listed, because the loop reads them from the dialog itself before the switch.
struct OpenDialog {
    const char *name;
    // A factory rather than a finished dialog, so that construction happens inside the loop, after
    // English is in force. The caller takes ownership of the returned pointer.
    std::function<QDialog *(AppScope &, QWidget *, const LocalSession &)> make;
    // The object name of the button to check, which findChild uses to look it up; it is not a
    // caption and does not change with the language.
    QString primaryKey;
    // The start of the Arabic title; empty where the title is a record's own name.
    QString arabicTitle;
    // Compared in full with both the button's text and its accessible name, unlike the title, of
    // which only the start is compared.
    QString arabicPrimary;
};

// A line filled in by hand, for the dialogs that take lines directly and need no stored order. Its
// product name is also the title expected of the line editor.
LocalOrderLine espressoLine()
{
    LocalOrderLine line;
    line.uuid = u"line-1"_qs;
    line.productId = 1;
    line.productName = u"Espresso"_qs;
    line.qty = 2;
    line.priceUnit = 3;
    return line;
}

TEST_F(DialogLanguageChange, OpenDialogsFollowTheLanguage)
{
    // Building this table already does work: the last row's capture calls paidSale, so that sale
    // exists before the first dialog opens. The rows' order matters too, because the list compared
    // at the end of the test names dialogs in this order.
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
        {"forgot PIN",
         [](AppScope &scope, QWidget *parent, const LocalSession &) {
             return new ForgotPinDialog(ApprovalServices::of(scope), std::nullopt, {}, false, parent);
         },
         u"forgot.submit"_qs, u"نسيت الرمز السري؟"_qs, u"تسجيل الدخول"_qs},
        {"line editor",
         [](AppScope &, QWidget *parent, const LocalSession &) {
             // The title is the product's name, which has no translation here, so the table
             // expects "Espresso" in Arabic as well.
             return new LineEditDialog(espressoLine(), true, parent);
         },
         u"line.save"_qs, u"Espresso"_qs, u"حفظ"_qs},
        {"split bill",
         [](AppScope &, QWidget *parent, const LocalSession &) {
             return new SplitBillDialog({espressoLine()}, parent);
         },
         u"split.confirm"_qs, u"نقل أصناف إلى فاتورة جديدة"_qs, u"تقسيم الفاتورة"_qs},
        {"move table",
         [](AppScope &scope, QWidget *parent, const LocalSession &session) {
             return new MoveTableDialog(scope, session.uuid, std::nullopt, parent);
         },
         u"moveTable.cancel"_qs, u"نقل الفاتورة إلى طاولة أخرى"_qs, u"إلغاء"_qs},
        {"customer picker",
         [](AppScope &, QWidget *parent, const LocalSession &) { return new CustomerPickerDialog({}, parent); },
         u"customer.cancel"_qs, u"اختر العميل"_qs, u"إلغاء"_qs},
        {"open orders",
         [](AppScope &scope, QWidget *parent, const LocalSession &session) {
             return new OpenOrdersBlockDialog(scope, session.uuid, parent);
         },
         u"openOrders.close"_qs, u"طلبات مفتوحة تمنع إغلاق الجلسة"_qs, u"إغلاق"_qs},
        {"pending uploads",
         [](AppScope &scope, QWidget *parent, const LocalSession &) { return new PendingUploadsDialog(scope, parent); },
         u"pending.close"_qs, u"لم يصل إلى الخادم بعد"_qs, u"إغلاق"_qs},
        {"sign out", [](AppScope &, QWidget *parent, const LocalSession &) { return makeLogoutDialog(parent); },
         u"logout.confirm"_qs, u"تسجيل الخروج"_qs, u"تسجيل الخروج"_qs},
        {"employee",
         [](AppScope &scope, QWidget *parent, const LocalSession &) {
             return new EmployeeDialog(scope, std::nullopt, parent);
         },
         u"employee.save"_qs, u"موظف جديد"_qs, u"حفظ"_qs},
        {"product",
         [](AppScope &scope, QWidget *parent, const LocalSession &) {
             return new ProductDialog(scope, std::nullopt, {}, parent);
         },
         u"product.save"_qs, u"منتج جديد"_qs, u"حفظ"_qs},
        {"master form",
         [](AppScope &scope, QWidget *parent, const LocalSession &) {
             // The title is passed as a function of the localizations, so it can be worked out
             // again after a switch; a finished string would stay in the language it was made in.
             // The field likewise carries both of its captions.
             return new MasterFormDialog(
                 scope, u"pos.category"_qs,
                 [](const AppLocalizations &l10n) { return l10n.text(u"New category"_qs, u"فئة جديدة"_qs); },
                 AppIcons::categories, {FieldSpec{u"name"_qs, u"Name"_qs, u"الاسم"_qs, true}}, std::nullopt,
                 Json::object(), parent);
         },
         u"form.save"_qs, u"فئة جديدة"_qs, u"حفظ"_qs},
        {"template editor",
         [](AppScope &scope, QWidget *parent, const LocalSession &) {
             // The expected title ends with the separator, so whatever follows it in the window's
             // title is not checked.
             return new TemplateEditorDialog(scope.templates(), TemplateKind::receipt, u"<receipt/>"_qs, parent);
         },
         u"template.save"_qs, u"تعديل · "_qs, u"حفظ"_qs},
        {"receive payment",
         [this](AppScope &, QWidget *parent, const LocalSession &) {
             // This factory captures the fixture because methodById is called on it when the
             // dialog is built. The table lives inside the test body, so the pointer stays valid
             // for as long as the factory can be called.
             return new ReceivePaymentDialog(u"Amal"_qs, {methodById(kCashMethodId)}, u"10"_qs, parent);
         },
         u"credit.receive.confirm"_qs, u"سداد · Amal"_qs, u"سداد"_qs},
        {"printer",
         [](AppScope &scope, QWidget *parent, const LocalSession &) {
             return new PrinterDialog(scope, std::nullopt, {}, parent);
         },
         u"printer.save"_qs, u"إضافة طابعة"_qs, u"حفظ"_qs},
        {"order details",
         [sale = paidSale({{kEspressoId, 1}})](AppScope &scope, QWidget *parent, const LocalSession &session) {
             // The sale was captured by value when the table was built, so this call only reads
             // it. The expected title is empty, and the title check then passes for whatever the
             // window shows.
             return new OrderDetailsDialog(scope, sale, session, parent);
         },
         u"admin.order.close"_qs, QString(), u"إغلاق"_qs},
    };
    AppScope *scope = AppScope::of(home());
    ASSERT_NE(scope, nullptr);
    // Collects the names of dialogs in which no heading label was found, so that a heading that
    // disappears is noticed instead of its check being skipped silently.
    QStringList withoutHeading;
    for (const OpenDialog &each : dialogs) {
        SCOPED_TRACE(each.name);
        // The pass before may have stopped in either language, and this dialog has to be built in
        // English for the switch below to be a real change.
        setLanguage(u"en"_qs);
        QCoreApplication::processEvents();
        // The dialog has a parent and an owner here. That works because it is deleted at the end
        // of the pass, while the parent still lives, and a deleted QObject removes itself from its
        // parent's children.
        std::unique_ptr<QDialog> dialog(each.make(*scope, home(), m_session));
        dialog->show();
        QCoreApplication::processEvents();
        auto *primary = dialog->findChild<QAbstractButton *>(each.primaryKey);
        // Stops the whole test, not just this pass, since the pointer is used from here on; the
        // dialogs later in the table are then not tried.
        ASSERT_NE(primary, nullptr);
        const QString englishPrimary = primary->text();
        // Guards the comparison after the switch: if the button already had its Arabic text,
        // finding that text later would prove nothing.
        EXPECT_NE(englishPrimary, each.arabicPrimary);
        EXPECT_EQ(dialog->layoutDirection(), Qt::LeftToRight);

        setLanguage(u"ar"_qs);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog->windowTitle().startsWith(each.arabicTitle)) << dialog->windowTitle().toStdString();
        // The heading inside reads the title too.
        int headings = 0;
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            // A label without this property gives an empty string and is passed over, so only
            // labels marked as section titles count as headings.
            if (label->property("kind").toString() == u"sectionTitle"_qs) {
                ++headings;
                // The heading only has to contain the title, so it may carry other text or marks
                // around it, while the window's title must begin with it.
                EXPECT_TRUE(label->text().contains(each.arabicTitle)) << label->text().toStdString();
            }
        }
        if (headings == 0)
            withoutHeading << QString::fromLatin1(each.name);
        EXPECT_EQ(primary->text(), each.arabicPrimary);
        // The accessible name is stored apart from the text, so a dialog could update one and
        // leave the other in the old language.
        EXPECT_EQ(primary->accessibleName(), each.arabicPrimary);
        EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
        // Widgets take their direction from the parent unless one was set on them; this shows that
        // the change reaches the button and not just the dialog.
        EXPECT_EQ(primary->layoutDirection(), Qt::RightToLeft);

        // And back: the texts follow every change, not only the first.
        setLanguage(u"en"_qs);
        QCoreApplication::processEvents();
        // The same button object is read in all three states, so the dialog has to update its
        // widgets in place; replacing them would leave this pointer dangling.
        EXPECT_EQ(primary->text(), englishPrimary);
        EXPECT_EQ(dialog->layoutDirection(), Qt::LeftToRight);
        dialog->hide();
    }
    // These show their title in the window's title alone; every other dialog has a heading that follows it.
    EXPECT_EQ(withoutHeading, QStringList({u"template editor"_qs, u"receive payment"_qs, u"order details"_qs}));
}

// An order's line rows take the reading order of the language in force, like its heading.
TEST_F(DialogLanguageChange, OrderDetailsLinesFollowTheLanguage)
{
    AppScope *scope = AppScope::of(home());
    ASSERT_NE(scope, nullptr);
    setLanguage(u"en"_qs);
    QCoreApplication::processEvents();
    // A local with a parent: it is destroyed when the test body ends, before the fixture takes its
    // parent down.
    OrderDetailsDialog dialog(*scope, paidSale({{kEspressoId, 1}}), m_session, home());
    dialog.show();
    QCoreApplication::processEvents();
    auto *line = dialog.findChild<QLabel *>(u"admin.order.line.1.title"_qs);
    ASSERT_NE(line, nullptr);
    // U+200F is the invisible right-to-left mark. A row's text starts with it in Arabic and must
    // not in English, so the test can tell the reading order from the text alone.
    EXPECT_FALSE(line->text().startsWith(QChar(0x200F)));
    setLanguage(u"ar"_qs);
    QCoreApplication::processEvents();
    EXPECT_TRUE(line->text().startsWith(QChar(0x200F))) << line->text().toStdString();
    setLanguage(u"en"_qs);
    QCoreApplication::processEvents();
    // The mark has to go again, so the row's text must be made anew on each switch rather than
    // have marks added to it.
    EXPECT_FALSE(line->text().startsWith(QChar(0x200F)));
}

// The printer form is long: its captions, choices and the field names a screen reader gives follow too.
TEST_F(DialogLanguageChange, ThePrinterFormFollowsTheLanguage)
{
    AppScope *scope = AppScope::of(home());
    ASSERT_NE(scope, nullptr);
    setLanguage(u"en"_qs);
    QCoreApplication::processEvents();
    PrinterDialog dialog(*scope, std::nullopt, {}, home());
    dialog.show();
    QCoreApplication::processEvents();
    setLanguage(u"ar"_qs);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.findChild<QAbstractButton *>(u"printer.role.kitchen"_qs)->accessibleName(),
              u"تذاكر المطبخ / البار"_qs);
    EXPECT_EQ(dialog.findChild<QWidget *>(u"printer.name"_qs)->accessibleName(), u"اسم الطابعة"_qs);
    // Reads the first choice by its index, so the combo box must keep its order of items when
    // their texts change.
    EXPECT_EQ(dialog.findChild<QComboBox *>(u"printer.printMode"_qs)->itemText(0), u"صورة (تدعم العربية)"_qs);
    EXPECT_EQ(dialog.findChild<QAbstractButton *>(u"printer.find"_qs)->text(), u"البحث عن الطابعات"_qs);
    // A message shown for an empty field is read again in the new language.
    dialog.findChild<QLineEdit *>(u"printer.name"_qs)->clear();
    // The name was just cleared, so validation fails and the message appears while Arabic is in
    // force. It is not called again after the switch below, so the English "Required" can only
    // come from the message being translated while it is shown.
    EXPECT_FALSE(dialog.validate());
    setLanguage(u"en"_qs);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.findChild<QLabel *>(u"printer.name.error"_qs)->text(), u"Required"_qs);
    EXPECT_EQ(dialog.findChild<QAbstractButton *>(u"printer.connection.network"_qs)->text(),
              u"Network (IP address)"_qs);
}

} // namespace
} // namespace zarvo
