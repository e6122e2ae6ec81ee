#include "order_fixture.h"

#include "ui/payment/payment_screen.h"
#include "ui/payment/receipt_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <functional>

namespace zarvo {
namespace {

using test::waitUntil;

using namespace std::chrono_literals;

class OrderScreens : public test::OrderFixture {};

TEST_F(OrderScreens, TitleActionsSlotAndOrderStream)
{
    OrderScreen *screen = openOrder();
    const LocalOrder order = sell().order(m_order);
    EXPECT_EQ(screen->orderUuid(), m_order);
    EXPECT_EQ(screen->title(), u"Table 4"_qs);
    EXPECT_EQ(textOf(u"order.title"_qs), u"Table 4  ·  "_qs + order.name);
    ASSERT_TRUE(screen->order());
    EXPECT_EQ(screen->order()->uuid, m_order);
    ASSERT_NE(screen->actionsSlot(), nullptr);
    EXPECT_NE(qobject_cast<QHBoxLayout *>(screen->actionsSlot()->layout()), nullptr);

    // Every new value of the order is told; the back office hears of the screen once it was drawn.
    QSignalSpy changes(screen, &OrderScreen::orderChanged);
    sell().addProduct(m_order, product(kBurger));
    EXPECT_GE(changes.count(), 1);
    EXPECT_TRUE(waitUntil([&] { return scope().uiSnapshot().state().screen == u"order"_qs; }));
    EXPECT_EQ(scope().uiSnapshot().state().orderUuid, std::optional(m_order));
    expectKeysAndNames(screen);
}

// Filtering: lower-cased names and parts of barcodes, narrowed by the chosen category; "All" clears only the
// category.
TEST_F(OrderScreens, FilteringByTextAndCategory)
{
    struct Case {
        const char *name;
        QString typed;
        std::optional<std::int64_t> category;
        std::vector<std::int64_t> shown;
    };
    const Case cases[] = {
        {"capitals find small letters", u"BURGER"_qs, {}, {8}},
        {"part of a barcode", u"00000015"_qs, {}, {15}},
        {"a category alone", {}, 3, {17, 19, 20, 16, 18}},
        {"a category and a search", u"k"_qs, 3, {17, 19, 16}},
        {"nothing matches", u"zzz"_qs, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OrderScreen *screen = openOrder();
        if (c.category)
            click(QStringLiteral("order.category.%1").arg(*c.category));
        if (!c.typed.isEmpty())
            type(u"order.search"_qs, c.typed);
        EXPECT_EQ(screen->shownProductIds(), c.shown);
    }

    // "All" keeps the search and drops the category.
    OrderScreen *screen = openOrder();
    EXPECT_EQ(screen->shownProductIds().size(), 21u) << "every product, the service charge's included";
    click(u"order.category.3"_qs);
    type(u"order.search"_qs, u"ca"_qs);
    EXPECT_EQ(screen->shownProductIds(), (std::vector<std::int64_t>{19}));
    click(u"order.category.all"_qs);
    EXPECT_EQ(textOf(u"order.search"_qs), u"ca"_qs);
    EXPECT_EQ(screen->shownProductIds(), (std::vector<std::int64_t>{12, 2, 19}));
}

// Enter on a full barcode adds and empties the field; on a name it does nothing. A scan adds whatever stands in
// the field; an unknown code adds nothing.
TEST_F(OrderScreens, BarcodesFromTheFieldAndTheScanner)
{
    openOrder();
    type(u"order.search"_qs, barcodeOf(kBurger));
    pressEnter(u"order.search"_qs);
    EXPECT_EQ(items(), (std::vector<std::pair<std::int64_t, double>>{{kBurger, 1}}));
    EXPECT_EQ(textOf(u"order.search"_qs), QString());
    EXPECT_EQ(snackText(), u"Burger added"_qs);

    type(u"order.search"_qs, u"Burger"_qs);
    pressEnter(u"order.search"_qs);
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(textOf(u"order.search"_qs), u"Burger"_qs);

    clock().advance(1s);
    scan(barcodeOf(kLatte));
    EXPECT_EQ(items(), (std::vector<std::pair<std::int64_t, double>>{{kBurger, 1}, {kLatte, 1}}));
    EXPECT_EQ(textOf(u"order.search"_qs), QString());
    EXPECT_EQ(snackText(), u"Latte added"_qs);

    clock().advance(1s);
    scan(u"4006381333931"_qs);
    EXPECT_EQ(snackText(), u"No product with barcode 4006381333931"_qs);
    const auto bars = hostScreen().findChildren<QFrame *>(u"snackBar"_qs, Qt::FindDirectChildrenOnly);
    ASSERT_EQ(bars.size(), 1) << "each toast replaces the one before";
    EXPECT_EQ(bars.front()->width(), 340);
    EXPECT_EQ(items().size(), 2u);
    EXPECT_EQ(textOf(u"order.search"_qs), QString());

    // After a category tap, and after the search was typed and cleared, an unknown code still says so.
    click(u"order.category.3"_qs);
    clock().advance(1s);
    scan(u"4006381333948"_qs);
    EXPECT_EQ(snackText(), u"No product with barcode 4006381333948"_qs);
    type(u"order.search"_qs, u"ca"_qs);
    QTest::keyClick(find<QLineEdit>(u"order.search"_qs), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(find<QLineEdit>(u"order.search"_qs), Qt::Key_Backspace);
    EXPECT_EQ(textOf(u"order.search"_qs), QString());
    clock().advance(1s);
    scan(u"4006381333955"_qs);
    EXPECT_EQ(snackText(), u"No product with barcode 4006381333955"_qs);
    EXPECT_EQ(items().size(), 2u);
}

// Scans go only to the screen or dialog in front: over the payment screen a scan adds nothing to the order being
// paid, and a supervisor's badge scanned in the approval dialog approves there and is never reported here as an
// unknown barcode.
TEST_F(OrderScreens, ScansReachOnlyTheScreenInFront)
{
    openOrder();
    tap(kBurger);
    click(u"order.pay"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }));
    clock().advance(1s);
    scan(barcodeOf(kLatte));
    QCoreApplication::processEvents();
    EXPECT_EQ(items(), (std::vector<std::pair<std::int64_t, double>>{{kBurger, 1}}));
    EXPECT_EQ(snackText(), QString());
    click(u"pay.back"_qs);
    QCoreApplication::processEvents();

    Policies policies;
    policies.rules.set(PosAction::removeLine, Rule::approval);
    setPolicies(policies);
    click(u"line.8.minus"_qs);
    ASSERT_TRUE(waitForDialog(u"approve"_qs));
    clock().advance(1s);
    scan(kManagerBadge);
    EXPECT_TRUE(waitForDialogGone(u"approve"_qs));
    EXPECT_TRUE(waitUntil([&] { return items().empty(); })) << "the badge approved the removal";
    EXPECT_FALSE(snackText().contains(kManagerBadge)) << snackText().toStdString();
    ASSERT_FALSE(approvals().empty());
    EXPECT_EQ(approvals().back().approvedBy, u"Majid"_qs);

    // Back in front, the screen hears scans again.
    clock().advance(1s);
    scan(barcodeOf(kLatte));
    EXPECT_EQ(items(), (std::vector<std::pair<std::int64_t, double>>{{kLatte, 1}}));
}

// Two taps handled in one turn of the event loop make one line of 2; a waiter's order added to the same bill
// shows at once.
TEST_F(OrderScreens, QuickTapsAndOrdersFromElsewhere)
{
    openOrder();
    ASSERT_TRUE(m_screen->productGrid()->scrollToProduct(kBurger));
    auto *tile = find<QAbstractButton>(u"product.8"_qs);
    ASSERT_NE(tile, nullptr);
    QMetaObject::invokeMethod(tile, &QAbstractButton::click, Qt::QueuedConnection);
    QMetaObject::invokeMethod(tile, &QAbstractButton::click, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_EQ(items(), (std::vector<std::pair<std::int64_t, double>>{{kBurger, 2}}));
    EXPECT_EQ(textOf(u"line.8.qty"_qs), u"2"_qs);

    const Cashier waiter{kWaiter, QStringLiteral("Walid"), false};
    const Json lines = {{{"product_id", kKunafa}, {"qty", 2}}};
    sell().addWaiterOrder(std::nullopt, lines, m_session.uuid, kTable4, waiter);
    EXPECT_EQ(textOf(u"line.16.qty"_qs), u"2"_qs);
    EXPECT_TRUE(shown(u"line.unsent.16"_qs));
}

// F4 pays only a draft with something to pay; F3 moves to the search; F6 sends to the kitchen.
TEST_F(OrderScreens, ShortcutsWhileTheScreenIsInFront)
{
    OrderScreen *screen = openOrder();
    QWindow *window = hostScreen().windowHandle();
    QTest::keyClick(window, Qt::Key_F4);
    QCoreApplication::processEvents();
    EXPECT_EQ(front(), screen) << "nothing to pay";

    QTest::keyClick(window, Qt::Key_F3);
    EXPECT_TRUE(find<QLineEdit>(u"order.search"_qs)->hasFocus());

    tap(kBurger);
    QTest::keyClick(window, Qt::Key_F6);
    EXPECT_TRUE(waitUntil([&] { return snackText() == u"Sent to the kitchen"_qs; }));
    QTest::keyClick(window, Qt::Key_F4);
    EXPECT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }));

    // Covered by the payment screen, the order screen's keys are not heard.
    sell().addProduct(m_order, product(kLatte));
    QTest::keyClick(window, Qt::Key_F6);
    QCoreApplication::processEvents();
    EXPECT_EQ(kitchenPrinter().connections(), 1);
    EXPECT_EQ(kitchenRecords(), (std::vector<std::pair<QString, double>>{{u"8|"_qs, 1}}));
}

// The way back: the arrow, Escape and Alt+Left each close the screen and leave the bill a draft. The keys are heard
// only while the screen is in front: a dialog above it takes Escape for itself, and over the payment screen Escape
// leaves that screen alone.
TEST_F(OrderScreens, BackArrowEscapeAndAltLeftLeaveTheBillADraft)
{
    QWindow *window = hostScreen().windowHandle();
    const auto leavesWith = [&](const char *way, const std::function<void()> &back) {
        SCOPED_TRACE(way);
        openOrder();
        back();
        EXPECT_TRUE(waitUntil([&] { return front()->objectName() == u"home"_qs; }));
    };
    leavesWith("the arrow", [&] { click(u"order.back"_qs); });
    leavesWith("Escape", [&] { pressEscape(); });
    leavesWith("Alt+Left", [&] { QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier); });
    EXPECT_EQ(sell().order(m_order).state, u"draft"_qs);

    OrderScreen *screen = openOrder();
    tap(kBurger);
    click(u"line.8"_qs);
    waitForDialog(u"line.edit"_qs);
    pressEscape();
    waitForDialogGone(u"line.edit"_qs);
    QCoreApplication::processEvents();
    EXPECT_EQ(front(), screen) << "Escape closed the dialog alone";
    // The offscreen platform gives the window its activation back only when told.
    QApplication::setActiveWindow(&hostScreen());

    click(u"order.pay"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }));
    pressEscape();
    EXPECT_TRUE(waitUntil([&] { return front() == screen; })) << "one page back, to this order";
    QCoreApplication::processEvents();
    EXPECT_EQ(front(), screen);
    EXPECT_EQ(items(), (std::vector<std::pair<std::int64_t, double>>{{kBurger, 1}}));
}

// A comped sale (every line fully discounted, total 0) goes to payment by Pay and by F4, and Validate records it
// paid with no payment and no change; an order without lines still cannot be paid.
TEST_F(OrderScreens, ACompedSaleIsPaidWithNothing)
{
    const struct Case {
        const char *name;
        bool byShortcut;
    } cases[] = {{"Pay", false}, {"F4", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DraftOptions options;
        options.newBill = true;
        options.tableId = kTable4;
        const QString uuid = sell().draftFor(till(), m_session.uuid, options).uuid;
        openOrder(uuid);
        EXPECT_FALSE(enabled(u"order.pay"_qs)) << "no lines";
        tap(kBurger);
        ASSERT_EQ(sell().linesOf(uuid).size(), 2u) << "the burger and the service charge";
        sell().setDiscount(sell().linesOf(uuid).front().uuid, 100);
        ASSERT_EQ(sell().order(uuid).amountTotal, 0.0);
        EXPECT_TRUE(waitUntil([&] { return enabled(u"order.pay"_qs); }));
        if (c.byShortcut)
            QTest::keyClick(hostScreen().windowHandle(), Qt::Key_F4);
        else
            click(u"order.pay"_qs);
        ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }));
        EXPECT_TRUE(enabled(u"pay.validate"_qs));
        click(u"pay.validate"_qs);
        ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ReceiptScreen *>(front()) != nullptr; }));
        const LocalOrder paid = sell().order(uuid);
        EXPECT_EQ(paid.state, u"paid"_qs);
        EXPECT_EQ(paid.amountReturn, 0.0);
        EXPECT_TRUE(sell().paymentsOf(uuid).empty());
    }
    EXPECT_TRUE(receiptPrinter().waitForJobs(2));
}

// A shop: no kitchen button, F6 does nothing.
TEST_F(OrderScreens, RetailModeHasNoKitchen)
{
    db().setValue(u"pos.mode"_qs, u"retail"_qs);
    openOrder();
    tap(kBurger);
    EXPECT_FALSE(shown(u"order.kitchen"_qs));
    EXPECT_TRUE(shown(u"order.pay"_qs));
    EXPECT_FALSE(shown(u"line.unsent.8"_qs));
    QTest::keyClick(hostScreen().windowHandle(), Qt::Key_F6);
    QCoreApplication::processEvents();
    EXPECT_EQ(kitchenPrinter().connections(), 0);
    EXPECT_TRUE(kitchenRecords().empty());
}

// A refused add leaves the order as it was and says why.
TEST_F(OrderScreens, RefusedAddsShowTheirSentence)
{
    openOrder();
    tap(kBurger);
    sell().addPayment(m_order, db().selectSingle<PaymentMethod>(Query().eq(u"id"_qs, kCashMethodId)), 100);
    sell().validate(m_order);
    tap(kLatte);
    EXPECT_EQ(items(), (std::vector<std::pair<std::int64_t, double>>{{kBurger, 1}}));
    EXPECT_FALSE(snackText().isEmpty());
    EXPECT_FALSE(snackText().contains(u"Latte added"_qs));
}

// A large catalogue makes tiles only for the rows in sight, on opening, on every keystroke and while scrolling.
TEST_F(OrderScreens, TilesOnlyForTheRowsInSight)
{
    {
        Transaction transaction(db());
        for (std::int64_t id = 1000; id < 6000; ++id)
            db().insert(ProductsCompanion::insert(id, QStringLiteral("Item %1").arg(id), 1.0, id,
                                                  std::optional(QStringLiteral("77%1").arg(id)), {}, u"[2]"_qs));
        transaction.commit();
    }
    scope().catalogVersion().bump();
    OrderScreen *screen = openOrder();
    ProductGrid *grid = screen->productGrid();
    EXPECT_EQ(grid->shownCount(), 5021);
    const int tiles = grid->tileWidgetCount();
    EXPECT_GT(tiles, 0);
    EXPECT_LT(tiles, 60);
    type(u"order.search"_qs, u"item 5"_qs);
    EXPECT_EQ(grid->shownCount(), 1000);
    ASSERT_TRUE(grid->scrollToProduct(5999));
    EXPECT_TRUE(shown(u"product.5999"_qs));
    EXPECT_EQ(grid->tileWidgetCount(), tiles);
    click(u"product.5999"_qs);
    EXPECT_EQ(items(), (std::vector<std::pair<std::int64_t, double>>{{5999, 1}}));
}

} // namespace
} // namespace zarvo
