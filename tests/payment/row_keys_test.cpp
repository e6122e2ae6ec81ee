#include "payment_fixture.h"

#include "ui/widgets/row_list.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

namespace zarvo {
namespace {

using test::waitUntil;

// The payment screen and the customer picker worked by keys alone, sent to the window in front: Tab reaches a list
// as a whole (a tap never gives it the keyboard), the arrows move its current row, which it marks, and the keys act
// on that row.
class RowKeys : public test::PaymentFixture {
protected:
    // Presses Tab until the widget has the keyboard; false when twenty Tabs do not bring it there.
    bool tabTo(QWidget *target)
    {
        for (int tab = 0; tab < 20 && target && !target->hasFocus(); ++tab)
            pressKey(Qt::Key_Tab);
        return target && target->hasFocus();
    }

    static QImage looks(QWidget *widget) { return widget->grab().toImage(); }

    void typeKeys(const QString &text) { test::ScreenFixture::keys(text); }
};

TEST_F(RowKeys, APaymentRemovedAndACustomerChosenByKeys)
{
    addCustomer(7, Json{{"name", "Sami"}});
    addCustomer(8, Json{{"name", "Salma"}});
    addCustomer(9, Json{{"name", "Omar"}});
    const QString order = orderOf(100.0);
    openPayment(order);
    keys({u"3"_qs, u"0"_qs});
    click(u"pay.method.1"_qs);
    keys({u"2"_qs, u"0"_qs});
    click(u"pay.method.2"_qs);
    ASSERT_EQ(payments(order).size(), 2u);
    const QString cardPayment = payments(order).back().uuid;
    auto *list = front()->findChild<RowList *>();
    ASSERT_NE(list, nullptr);
    QWidget *cash = list->row(payments(order).front().uuid);
    QWidget *card = list->row(cardPayment);
    ASSERT_TRUE(cash && card);
    EXPECT_FALSE(list->hasFocus()) << "the taps on the list's rows left it without the keyboard";
    QApplication::setActiveWindow(&hostScreen());

    // The payments: Tab to the list, its first row current and marked; Down to the card payment, Delete.
    const QImage cashUnmarked = looks(cash);
    const QImage cardUnmarked = looks(card);
    ASSERT_TRUE(tabTo(list)) << "Tab reaches the payments";
    EXPECT_NE(looks(cash), cashUnmarked) << "the current row is marked";
    EXPECT_EQ(looks(card), cardUnmarked);
    pressKey(Qt::Key_Down);
    EXPECT_EQ(looks(cash), cashUnmarked);
    EXPECT_NE(looks(card), cardUnmarked) << "the mark moved with Down";
    saveScreens(u"payment_current_row"_qs, [&] { return front(); });
    ASSERT_TRUE(list->hasFocus());
    pressKey(Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7F)));
    ASSERT_TRUE(waitUntil([&] { return payments(order).size() == 1; })) << "Delete removed the current payment";
    EXPECT_EQ(payments(order).front().amount, 30.0) << "the card payment went, the cash one stays";
    EXPECT_TRUE(list->hasFocus());

    // The customer: Tab to the customer button, Space; the search takes "Sa", which two customers match, so Enter
    // there chooses none; Tab to the list, Down to the second, Enter.
    ASSERT_TRUE(tabTo(find(u"pay.customer"_qs)));
    pressKey(Qt::Key_Space);
    ASSERT_NE(waitForDialog(u"customer"_qs), nullptr);
    ASSERT_TRUE(find(u"customer.search"_qs)->hasFocus());
    typeKeys(u"Sa"_qs);
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(shown(u"customer.8"_qs) && shown(u"customer.7"_qs)) << "still open, Salma and Sami listed";
    EXPECT_FALSE(shown(u"customer.9"_qs));
    ASSERT_TRUE(tabTo(find(u"customer.list"_qs)));
    pressKey(Qt::Key_Down);
    saveScreens(u"customer_picker_current_row"_qs, [] { return QApplication::activeModalWidget(); });
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitForDialogGone(u"customer"_qs));
    ASSERT_TRUE(waitUntil([&] { return textOf(u"pay.customer"_qs) == u"Sami"_qs; }));
    EXPECT_EQ(sell().order(order).partnerId, 7);

    // Again: the only customer the search matches is chosen with Enter in the search. The window under the closed
    // dialog is active again, as the window manager makes it.
    QApplication::setActiveWindow(&hostScreen());
    ASSERT_TRUE(tabTo(find(u"pay.customer"_qs)));
    pressKey(Qt::Key_Space);
    ASSERT_NE(waitForDialog(u"customer"_qs), nullptr);
    typeKeys(u"Om"_qs);
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(waitForDialogGone(u"customer"_qs));
    ASSERT_TRUE(waitUntil([&] { return textOf(u"pay.customer"_qs) == u"Omar"_qs; }));
    EXPECT_EQ(sell().order(order).partnerId, 9);
}

} // namespace
} // namespace zarvo
