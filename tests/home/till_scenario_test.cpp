#include "root_till.h"
#include "ui/floor/floor_plan_view.h"
#include "waiter_phone.h"

#include "app/app_start.h"
#include "sell/pos_mode.h"
#include "support/printed_page.h"
#include "sync/device_control.h"
#include "ui/floor/floor_card.h"
#include "ui/gates/pos_app.h"
#include "ui/order/order_screen.h"
#include "ui/order/product_grid.h"
#include "ui/payment/receipt_screen.h"
#include "ui/splash/splash_gate.h"
#include "ui/splash/splash_view.h"
#include "ui/widgets/common_controls.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

class TillScenario : public test::RootTill {
protected:
    QWidget *top() const { return pages() ? pages()->top() : nullptr; }
    void addProduct(std::int64_t productId)
    {
        auto *screen = qobject_cast<OrderScreen *>(top());
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(screen->productGrid()->scrollToProduct(productId));
        click(u"product."_qs + QString::number(productId));
    }
    static double amountIn(QString text)
    {
        text.remove(QRegularExpression(u"[^0-9.]"_qs));
        return text.toDouble();
    }
    // Pays the order on screen in cash, exactly, and goes back to the floor.
    void payInCash()
    {
        click(u"order.pay"_qs);
        ASSERT_TRUE(waitUntil([&] { return shown(u"pay.validate"_qs); }));
        click(u"pay.method.1"_qs);
        click(u"pay.validate"_qs);
        ASSERT_TRUE(waitUntil([&] { return shown(u"receipt.done"_qs); }));
        click(u"receipt.done"_qs);
        ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 1; }));
    }
};

// A shift from a real start: unlock, open the session, serve table 5 (kitchen, a bill split between card and cash
// with change), a waiter's order for table 7 opened from its snack bar, close with the Z report; the back office
// holds it all and the chip reads "All uploaded".
TEST_F(TillScenario, AShiftFromStartToClose)
{
    db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(kCashierA));
    startRoot();
    ASSERT_TRUE(waitUntil([&] { return shown(u"lock.unlock"_qs); }));
    auto *home = m_root->findChild<SellScreen *>();
    ASSERT_NE(home, nullptr);

    // Unlock and open the session with 200.00.
    pressKeys(kPinA);
    click(u"lock.unlock"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"open.submit"_qs); }));
    pressKeys(u"200"_qs);
    type(u"open.pin"_qs, kPinA);
    click(u"open.submit"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"table.5"_qs); }));
    const std::optional<LocalSession> session = sell().openSession(kConfigId);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->openingCash, 200.0);

    // Table 5: a burger and a latte to the kitchen.
    click(u"table.5"_qs);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<OrderScreen *>(top()) != nullptr; }));
    const QString table5 = qobject_cast<OrderScreen *>(top())->orderUuid();
    EXPECT_EQ(textOf(u"order.title"_qs).left(7), u"Table 5"_qs);
    addProduct(8);
    addProduct(3);
    click(u"order.kitchen"_qs);
    ASSERT_TRUE(kitchenPrinter().waitForJobs(1));

    // Split by two: card for one half, cash with change for the other.
    click(u"order.pay"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"pay.validate"_qs); }));
    click(u"pay.splitEqually"_qs);
    ASSERT_NE(waitForDialog(u"split"_qs), nullptr);
    click(u"split.equal.confirm"_qs);
    waitForDialogGone(u"split"_qs);
    click(u"pay.method.2"_qs);
    click(u"pay.method.1"_qs);
    // The cash share, selected as it is added, is typed anew: the guest hands over 50.
    ASSERT_TRUE(waitUntil([&] { return sell().paymentsOf(table5).size() == 2; }));
    pressKeys(u"50"_qs);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(u"pay.change"_qs));
    EXPECT_GT(amountIn(textOf(u"pay.change"_qs)), 0.0) << [&] {
        std::string all;
        for (const LocalPayment &p : sell().paymentsOf(table5))
            all += std::to_string(p.paymentMethodId) + ":" + std::to_string(p.amount) + " ";
        return all;
    }();
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ReceiptScreen *>(top()) != nullptr; }, 5s))
        << snackText().toStdString() << " | " << textOf(u"pay.change"_qs).toStdString() << " | "
        << sell().paymentsOf(table5).size();
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    EXPECT_EQ(sell().order(table5).state, u"paid"_qs);
    EXPECT_EQ(sell().paymentsOf(table5).size(), 2u);
    EXPECT_EQ(textOf(u"receipt.done"_qs), u"Back to floor"_qs);
    click(u"receipt.done"_qs);
    ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 1 && shown(u"table.5"_qs); }));
    auto *tile = static_cast<FloorPlanTile *>(find(u"table.5"_qs));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->targetColor(), floor_colors::free) << "table 5 is free again";

    // Walid sends an order for table 7 from his phone: its snack bar opens it.
    const std::unique_ptr<test::WaiterPhone> phone = test::WaiterPhone::switchOn(scope());
    ASSERT_TRUE(phone->signIn(kWaiter, u"3333"_qs));
    const std::int64_t table7 = db().selectSingle<RestaurantTable>(Query().eq(u"table_number"_qs, 7)).id;
    ASSERT_EQ(phone->sendOrder(table7, Json::array({Json{{"product_id", kEspressoId}, {"qty", 2}}})).first, 200);
    ASSERT_TRUE(waitUntil([&] { return shown(u"waiter.notice.open"_qs); }));
    EXPECT_EQ(find(u"waiter.notice"_qs)->accessibleName(), u"Walid sent an order for Table 7"_qs);
    click(u"waiter.notice.open"_qs);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<OrderScreen *>(top()) != nullptr; }));
    EXPECT_EQ(qobject_cast<OrderScreen *>(top())->title(), u"Table 7"_qs);
    const QString waiterOrder = qobject_cast<OrderScreen *>(top())->orderUuid();
    payInCash();

    // Close with the counted cash: the Z report prints.
    click(u"sell.close"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"close.counted"_qs) && !textOf(u"close.expected"_qs).isEmpty(); }));
    type(u"close.counted"_qs, QString::number(amountIn(textOf(u"close.expected"_qs)), 'f', 2));
    const std::size_t receipts = receiptPrinter().jobs().size();
    click(u"close.submit"_qs);
    ASSERT_TRUE(waitUntil([&] { return sell().openSession(kConfigId) == std::nullopt; }));
    EXPECT_TRUE(receiptPrinter().waitForJobs(receipts + 1));
    ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 1 && home->body() == SellScreen::Body::openSession; }));

    // The back office holds the session, both orders with their payments and the approvals; nothing waits.
    click(u"sell.sync"_qs);
    ASSERT_TRUE(waitUntil([&] { return backOffice().held(u"/session/close"_qs).count(session->uuid) == 1; }, 30s));
    EXPECT_EQ(backOffice().held(u"/session/open"_qs).count(session->uuid), 1u);
    EXPECT_EQ(backOffice().held(u"/orders"_qs).count(table5), 1u);
    EXPECT_EQ(backOffice().held(u"/orders"_qs).count(waiterOrder), 1u);
    const std::string sent = backOffice().held(u"/orders"_qs).at(table5).dump();
    EXPECT_NE(sent.find("50"), std::string::npos) << sent;
    EXPECT_TRUE(waitUntil([&] { return textOf(u"sell.sync"_qs) == u"All uploaded"_qs; }));
}

// A pause takes the till away with every dialog and snack bar of it: the paused screen stands alone.
TEST_F(TillScenario, APauseLeavesThePausedScreenAlone)
{
    signIn(kCashierA);
    const LocalSession session = openSession();
    const Cashier amal{kCashierA, u"Amal"_qs, false};
    DraftOptions onTable3;
    onTable3.tableId = 3;
    sell().draftFor(amal, session.uuid, onTable3);
    onTable3.newBill = true;
    sell().draftFor(amal, session.uuid, onTable3);
    startRoot();
    ASSERT_TRUE(waitUntil([&] { return shown(u"table.3"_qs); }));
    click(u"table.3"_qs);
    ASSERT_NE(waitForDialog(u"bill.dialog"_qs), nullptr);
    // A waiter's order for table 4 comes from his phone meanwhile.
    const std::unique_ptr<test::WaiterPhone> phone = test::WaiterPhone::switchOn(scope());
    ASSERT_TRUE(phone->signIn(kWaiter, u"3333"_qs));
    ASSERT_EQ(phone->sendOrder(4, Json::array({Json{{"product_id", kEspressoId}, {"qty", 1}}})).first, 200);
    ASSERT_TRUE(waitUntil([&] { return shown(u"waiter.notice"_qs); }));

    db().setValue(DeviceControl::frozenKey(), u"1"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"frozen"_qs); }));
    // The replaced till goes on the event loop's next turn, which the program's loop takes by itself; a wait outside
    // it takes that turn here.
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !shown(u"bill.dialog"_qs) && !shown(u"waiter.notice"_qs);
    }));
    EXPECT_TRUE(m_root->findChildren<SellScreen *>().empty()) << "the till went with the pause";
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QDialog *>(window) && window->isVisible()) << window->objectName().toStdString();
    EXPECT_EQ(sell().tableBills(session.uuid, 3).size(), 2u) << "nothing was opened or made";
}

// Retail: a coffee sold, and its printed receipt's barcode scanned at the refund; after the money goes back, "New
// sale" (F2) on the refund's receipt opens the next sale, as it does after a sale.
TEST_F(TillScenario, ARetailReturnScannedFromTheReceiptThenTheNextSale)
{
    const QString zbarimg = QStandardPaths::findExecutable(u"zbarimg"_qs);
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";
    PosMode::save(db(), "retail");
    db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(kManager));
    startRoot();
    ASSERT_TRUE(waitUntil([&] { return shown(u"lock.unlock"_qs); }));
    pressKeys(kManagerPin);
    click(u"lock.unlock"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"open.submit"_qs); }));
    type(u"open.pin"_qs, kManagerPin);
    click(u"open.submit"_qs);

    // The first sale opens by itself: an espresso, paid in cash; the receipt prints.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<OrderScreen *>(top()) != nullptr; }));
    const QString sale = qobject_cast<OrderScreen *>(top())->orderUuid();
    addProduct(kEspressoId);
    click(u"order.pay"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"pay.validate"_qs); }));
    click(u"pay.method.1"_qs);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"receipt.done"_qs); }));
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    const QString saleName = sell().order(sale).name;

    // What the printer printed carries the order number as a barcode.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(u"receipt.png"_qs);
    ASSERT_TRUE(test::printedPage(receiptPrinter().jobs().front()).save(png, "PNG"));
    QProcess reader;
    reader.start(zbarimg, {u"--quiet"_qs, u"-Scode128.enable"_qs, png});
    ASSERT_TRUE(reader.waitForFinished(30000));
    const QStringList codes =
        QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).filter(u"CODE-128:"_qs);
    ASSERT_EQ(codes.size(), 1) << codes.join(u" | "_qs).toStdString();
    const QString printed = codes.front().mid(9);
    EXPECT_EQ(printed, saleName);

    // The next sale opens by itself; she leaves it empty to take the guest's return.
    click(u"receipt.done"_qs);
    ASSERT_TRUE(waitUntil([&] {
        auto *screen = qobject_cast<OrderScreen *>(top());
        return screen && screen->orderUuid() != sale;
    }));
    click(u"order.back"_qs);
    ASSERT_TRUE(waitUntil([&] { return pages()->depth() == 1 && shown(u"sell.refund"_qs); }));

    // The scanner reads the receipt into the refund dialog; the coffee goes back in cash.
    click(u"sell.refund"_qs);
    ASSERT_NE(waitForDialog(u"refund"_qs), nullptr);
    scan(printed);
    ASSERT_TRUE(waitUntil([&] { return shown(u"refund.add.1"_qs); }));
    click(u"refund.all"_qs);
    click(u"refund.confirm"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"pay.validate"_qs); }));
    click(u"pay.method.1"_qs);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"receipt.done"_qs); }));
    const std::vector<LocalOrder> refunds =
        db().select<LocalOrder>(Query().eq(u"refund_of_uuid"_qs, sale).eq(u"state"_qs, u"paid"_qs));
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_TRUE(textOf(u"receipt.done"_qs).startsWith(u"New sale"_qs)) << textOf(u"receipt.done"_qs).toStdString();

    // F2, as the button says: a new, empty sale opens. (The window is active again once the refund dialog above it
    // has gone, as the desktop makes it; the offscreen screen leaves that to the test.)
    QApplication::setActiveWindow(&hostScreen());
    QTest::keyClick(hostScreen().windowHandle(), Qt::Key_F2);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<OrderScreen *>(top()) != nullptr; }));
    const LocalOrder next = sell().order(qobject_cast<OrderScreen *>(top())->orderUuid());
    EXPECT_EQ(next.state, u"draft"_qs);
    EXPECT_FALSE(next.refundOfUuid.has_value());
    EXPECT_TRUE(sell().linesOf(next.uuid).empty());
    EXPECT_EQ(pages()->depth(), 2);
}

} // namespace
} // namespace zarvo
