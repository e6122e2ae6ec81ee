#include "floor_fixture.h"

#include "ui/order/order_screen.h"
#include "ui/order/product_grid.h"
#include "ui/payment/receipt_screen.h"

namespace zarvo {
namespace {

using test::waitUntil;

// The order actions on the order screen itself.
class OrderScreenActions : public test::FloorFixture {
protected:
    OrderScreen *openScreen(const QString &orderUuid, const QString &title)
    {
        auto *screen = new OrderScreen(scope(), orderUuid, title);
        stack().push(screen);
        QCoreApplication::processEvents();
        return screen;
    }

    OrderScreen *front() { return dynamic_cast<OrderScreen *>(stack().top()); }

    void tap(std::int64_t productId)
    {
        ASSERT_NE(front(), nullptr);
        ASSERT_TRUE(front()->productGrid()->scrollToProduct(productId));
        click(QStringLiteral("product.%1").arg(productId));
    }

    std::vector<std::pair<std::int64_t, double>> items(const QString &orderUuid)
    {
        std::vector<std::pair<std::int64_t, double>> result;
        for (const LocalOrderLine &line : sell().linesOf(orderUuid))
            result.emplace_back(line.productId, line.qty);
        return result;
    }
};

TEST_F(OrderScreenActions, NewBillOpensInPlaceAndBackReturnsWhereTheFirstWasOpenedFrom)
{
    const LocalOrder first = billAt(5, 10.0);
    OrderScreen *screen = openScreen(first.uuid, u"Table 5"_qs);
    EXPECT_TRUE(find(u"order.newBill"_qs)->parentWidget()->isAncestorOf(find(u"order.guests"_qs)));
    click(u"order.newBill"_qs);
    ASSERT_TRUE(waitUntil([&] { return front() && front() != screen; }));
    EXPECT_EQ(stack().depth(), 2);
    EXPECT_NE(front()->orderUuid(), first.uuid);
    EXPECT_EQ(front()->title(), u"Table 5"_qs);
    EXPECT_TRUE(textOf(u"order.title"_qs).startsWith(u"Table 5"_qs));
    EXPECT_EQ(sell().order(front()->orderUuid()).tableId, 5);
    EXPECT_EQ(sell().order(front()->orderUuid()).customerCount, 1);
    click(u"order.back"_qs);
    EXPECT_TRUE(waitUntil([&] { return stack().depth() == 1 && stack().top()->objectName() == u"home"_qs; }));
}

// Table 5's bill goes to the kitchen; the party moves to table 8, which already has a bill; two guests leave early,
// have their items split to a new bill and pay it in cash; a takeaway rung up by mistake is cancelled before it
// reaches the kitchen.
TEST_F(OrderScreenActions, ATableMovesSplitsAndPaysAndATakeawayIsCancelled)
{
    const LocalOrder atEight = billAt(8, 20.0);
    DraftOptions options;
    options.tableId = 5;
    const LocalOrder party = sell().draftFor(till(), m_session.uuid, options);
    openScreen(party.uuid, u"Table 5"_qs);
    tap(kEspressoId);
    tap(kEspressoId);
    tap(8); // burger
    tap(8);
    tap(2); // cappuccino
    click(u"order.kitchen"_qs);
    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Sent to the kitchen"_qs; })) << snackText().toStdString();
    ASSERT_TRUE(kitchenPrinter().waitForJobs(1));

    // The party moves to table 8.
    click(u"order.moveTable"_qs);
    waitForDialog(u"moveTable"_qs);
    EXPECT_EQ(tile(5)->label(), u"This is the current table."_qs);
    click(u"moveTable.floor.2"_qs);
    EXPECT_EQ(tile(8)->label(), u"1 bills"_qs);
    click(u"table.8"_qs);
    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Moved to Table 8."_qs; })) << snackText().toStdString();
    EXPECT_EQ(sell().order(party.uuid).tableId, 8);
    std::vector<QString> bills;
    for (const LocalOrder &bill : sell().tableBills(m_session.uuid, 8))
        bills.push_back(bill.uuid);
    EXPECT_EQ(bills, (std::vector<QString>{atEight.uuid, party.uuid}));
    EXPECT_TRUE(textOf(u"order.title"_qs).startsWith(u"Table 5"_qs)) << "the screen keeps its title";

    // Two guests leave early: an espresso and a burger go to a new bill, paid in cash.
    click(u"order.split"_qs);
    waitForDialog(u"splitBill"_qs);
    click(u"split.add.1"_qs);
    click(u"split.add.8"_qs);
    click(u"split.confirm"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(stack().top()) != nullptr; }));
    const QString leaving = dynamic_cast<PaymentScreen *>(stack().top())->orderUuid();
    EXPECT_EQ(items(leaving), (std::vector<std::pair<std::int64_t, double>>{{kEspressoId, 1}, {8, 1}}));
    EXPECT_EQ(items(party.uuid), (std::vector<std::pair<std::int64_t, double>>{{kEspressoId, 1}, {8, 1}, {2, 1}}));
    EXPECT_EQ(sell().order(leaving).tableId, 8);
    click(u"pay.method.1"_qs);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<ReceiptScreen *>(stack().top()) != nullptr; }));
    EXPECT_EQ(sell().order(leaving).state, u"paid"_qs);
    EXPECT_DOUBLE_EQ(sell().order(leaving).amountPaid, sell().order(leaving).amountTotal);
    // What the kitchen had moved with the items: neither bill sends anything again.
    EXPECT_TRUE(finish(print().sendToKitchen(party.uuid, u"en"_qs)).nothingToPrint());
    EXPECT_EQ(kitchenPrinter().jobs().size(), 1u);
    click(u"receipt.done"_qs);
    ASSERT_TRUE(waitUntil([&] { return stack().depth() == 1; }));
    EXPECT_EQ(sell().tableBills(m_session.uuid, 8).size(), 2u) << "the rest of the party's bill stays open";

    // A takeaway rung up by mistake goes before the kitchen sees it.
    const LocalOrder takeaway = sell().draftFor(till(), m_session.uuid);
    openScreen(takeaway.uuid, u"Takeaway"_qs);
    EXPECT_FALSE(shown(u"order.newBill"_qs));
    EXPECT_FALSE(shown(u"order.moveTable"_qs));
    tap(16);
    click(u"order.cancel"_qs);
    waitForDialog(u"order.cancelDialog"_qs);
    click(u"order.cancel.confirm"_qs);
    ASSERT_TRUE(waitUntil([&] { return stack().depth() == 1; }));
    EXPECT_FALSE(orderNamed(takeaway.uuid));
    EXPECT_EQ(kitchenPrinter().jobs().size(), 1u);
    EXPECT_TRUE(sell().watchApprovals()->value().empty()) << "moving and removing unsent items need no approval";
}

} // namespace
} // namespace zarvo
