#include "root_till.h"

#include "sell/pos_mode.h"
#include "ui/order/order_screen.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// A product's barcode as a scanner types it: 13 digits 5 ms apart, then Enter.
const QString kProductCode = u"6281006282001"_qs;
// A badge that belongs to nobody.
const QString kStrangerBadge = u"0000000000017"_qs;

// Keys from a keyboard and bursts from a scanner, on the till from its real root page: only what a person sees and
// presses, the keys sent to the window in front wherever its focus is.
class KeysAndScans : public test::RootTill {
protected:
    QWidget *top() const { return pages() ? pages()->top() : nullptr; }
    OrderScreen *orderInFront() const { return qobject_cast<OrderScreen *>(top()); }
    // The figure a label shows, without currency or direction marks.
    QString figure(const QString &key) { return textOf(key).remove(QRegularExpression(u"[^0-9.,]"_qs)); }
    // Starts at the lock screen on the PIN pad of the last employee.
    void startLockedAt(std::int64_t lastEmployee)
    {
        db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(lastEmployee));
        startRoot();
        ASSERT_TRUE(waitUntil([&] { return usable(u"lock.unlock"_qs); }));
        // The person looks up before the next key: whatever came before is no burst of theirs.
        clock().advance(1s);
    }
    // From the lock screen of the manager: unlocks and stands at the open-session view.
    void atOpenSession()
    {
        startLockedAt(kManager);
        pressKeys(kManagerPin);
        click(u"lock.unlock"_qs);
        ASSERT_TRUE(waitUntil([&] { return usable(u"open.submit"_qs); }));
        clock().advance(1s);
    }
    std::optional<LocalSession> openSession() { return sell().openSession(kConfigId); }
};

// The opening cash comes from the pad alone: a product scanned after 2, 0, 0 changes neither the cash nor the PIN
// and opens nothing; the PIN then typed on the keyboard goes to the PIN field, and its Enter opens with 200.
TEST_F(KeysAndScans, AScanNeverSetsTheOpeningCashNorOpens)
{
    atOpenSession();
    pressKeys(u"200"_qs);
    scan(kProductCode, 5ms);
    settle();
    EXPECT_FALSE(openSession()) << "the scan's Enter opened the session";
    EXPECT_EQ(figure(u"open.amount"_qs), u"200.00"_qs);
    EXPECT_TRUE(find<QLineEdit>(u"open.pin"_qs)->text().isEmpty());

    clock().advance(1s);
    keys(kManagerPin + u'\n');
    ASSERT_TRUE(waitUntil([&] { return openSession().has_value(); }));
    EXPECT_EQ(openSession()->openingCash, 200.0);
}

// A PIN typed on the keyboard after a pad tap, fast as a practised hand types and on an Arabic keyboard, is the
// PIN: the cash stays as the pad left it.
TEST_F(KeysAndScans, APinTypedAfterThePadGoesToThePinField)
{
    atOpenSession();
    pressKeys(u"200"_qs);
    ASSERT_EQ(kManagerPin, u"9999"_qs);
    keys(u"٩٩٩٩\n"_qs, 40ms);
    ASSERT_TRUE(waitUntil([&] { return openSession().has_value(); }));
    EXPECT_EQ(openSession()->openingCash, 200.0);
}

// Four digits and Enter typed 40 ms apart open the till.
TEST_F(KeysAndScans, APinTypedFastOpensTheLock)
{
    startLockedAt(kCashierA);
    keys(kPinA + u'\n', 40ms);
    ASSERT_TRUE(waitUntil([&] { return usable(u"open.submit"_qs); })) << "the typed PIN did not open";
    ASSERT_TRUE(cashier().state());
    EXPECT_EQ(cashier().state()->employeeId, kCashierA);
}

// A badge that matches nobody reads "Wrong PIN" and leaves what was typed as it was: the rest of the PIN typed
// after it opens the till.
TEST_F(KeysAndScans, AnUnknownBadgeLeavesTheTypedPin)
{
    startLockedAt(kCashierA);
    keys(u"11"_qs);
    clock().advance(1s);
    scan(kStrangerBadge, 5ms);
    settle();
    EXPECT_EQ(textOf(u"lock.wrong"_qs), u"Wrong PIN"_qs);
    EXPECT_EQ(textOf(u"lock.pin"_qs), u"● ●"_qs);
    EXPECT_FALSE(cashier().state());

    clock().advance(1s);
    keys(u"11\n"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"open.submit"_qs); }));
    EXPECT_EQ(cashier().state()->employeeId, kCashierA);
}

// In "Cash in / out" a product scanned into the amount is no amount and its Enter saves nothing; the person's own
// amount, typed with an Arabic keyboard's digits, and their Enter save 18.5.
TEST_F(KeysAndScans, AScanNeverSavesACashMove)
{
    startAsManager();
    click(u"sell.cash"_qs);
    ASSERT_NE(waitForDialog(u"cash"_qs), nullptr);
    click(u"cash.in"_qs);
    type(u"cash.reason"_qs, u"Change float"_qs);
    type(u"cash.amount"_qs, u"١٨"_qs);
    clock().advance(1s);
    scan(kProductCode, 5ms);
    settle();
    EXPECT_TRUE(shown(u"cash.save"_qs)) << "the scan's Enter closed the dialog";
    EXPECT_EQ(find<QLineEdit>(u"cash.amount"_qs)->text(), u"١٨"_qs);
    EXPECT_TRUE(db().select<LocalCashMove>(Query()).empty());

    clock().advance(1s);
    keys(u"٫٥\n"_qs);
    ASSERT_TRUE(waitForDialogGone(u"cash"_qs));
    const std::vector<LocalCashMove> moves = db().select<LocalCashMove>(Query());
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].type, u"in"_qs);
    EXPECT_EQ(moves[0].amount, 18.5);
}

// Retail: the empty sale that opened for a supervisor is the next cashier's sale once that cashier unlocks: their
// name, their time.
TEST_F(KeysAndScans, AReusedRetailSaleIsTheCashiers)
{
    PosMode::save(db(), "retail");
    test::ScreenFixture::openSession(kCashierA);
    startLockedAt(kCashierA);
    click(u"lock.supervisor"_qs);
    click(u"lock.employee."_qs + QString::number(kManager));
    pressKeys(kManagerPin);
    click(u"lock.unlock"_qs);
    ASSERT_TRUE(waitUntil([&] { return orderInFront() != nullptr; })) << "a sale opens by itself";
    const QString sale = orderInFront()->orderUuid();
    EXPECT_EQ(sell().order(sale).employeeId, kManager);
    click(u"order.back"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"sell.lock"_qs); }));
    click(u"sell.lock"_qs);
    ASSERT_TRUE(waitUntil([&] { return usable(u"lock.unlock"_qs); }));

    clock().advance(10min);
    pressKeys(kPinA);
    click(u"lock.unlock"_qs);
    ASSERT_TRUE(waitUntil([&] { return orderInFront() != nullptr; }));
    EXPECT_EQ(orderInFront()->orderUuid(), sale) << "the empty sale is reused";
    const LocalOrder taken = sell().order(sale);
    EXPECT_EQ(taken.employeeId, kCashierA);
    EXPECT_EQ(taken.employeeName, employee(kCashierA).name);
    EXPECT_EQ(taken.createdAt.microsSinceEpoch(), clock().now().microsSinceEpoch());
}

} // namespace
} // namespace zarvo
