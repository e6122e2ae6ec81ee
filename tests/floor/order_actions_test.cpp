#include "floor_fixture.h"
#include "support/gate.h"

#include "data/device_tables.h"
#include "printing/printer_repository.h"
#include "sell/policies.h"

#include <QRegularExpression>
#include <QScrollArea>

#include <algorithm>

namespace zarvo {
namespace {

using test::StandInOrderScreen;
using test::waitUntil;

class OrderActionsTest : public test::FloorFixture {
protected:
    std::vector<ApprovalLog> approvals() { return sell().watchApprovals()->value(); }

    // Espresso × 2 and a burger at the table, sent to the kitchen when asked.
    LocalOrder tableBill(std::int64_t tableId, bool sendToKitchen = false)
    {
        // The bill starts empty, so its lines are exactly two espressos and one burger, which the
        // split and cancel tests count on.
        const LocalOrder bill = billAt(tableId, std::nullopt);
        sell().addProduct(bill.uuid, product(kEspressoId), std::nullopt, 2);
        sell().addProduct(bill.uuid, product(8));
        if (sendToKitchen) {
            const PrintReport report = finish(print().sendToKitchen(bill.uuid, u"en"_qs));
            EXPECT_EQ(report.printed, QStringList{u"Kitchen"_qs});
        }
        // Read again, because `bill` was taken before the products were added.
        return sell().order(bill.uuid);
    }

    void openSplit()
    {
        click(u"order.split"_qs);
        waitForDialog(u"splitBill"_qs);
    }

    // Stops after the confirming click. When the cancel needs an approval, that dialog is still to
    // come and the caller answers it.
    void confirmCancel()
    {
        click(u"order.cancel"_qs);
        waitForDialog(u"order.cancelDialog"_qs);
        click(u"order.cancel.confirm"_qs);
    }

    // Gives false when the wait runs out, so callers must check the result. Depth and name are
    // tested together: the stack has to be unwound as well as show home.
    bool closedBackHome()
    {
        return waitUntil([&] { return stack().depth() == 1 && front()->objectName() == u"home"_qs; });
    }
};

TEST_F(OrderActionsTest, WhichActionsAnOrderOffers)
{
    const LocalOrder table = billAt(5, 10.0);
    const LocalOrder takeaway = billAt(std::nullopt, 10.0);
    // The payment comes before validate, which makes this the paid order of the table below and
    // the source of the refund.
    sell().addPayment(takeaway.uuid, db().selectSingle<PaymentMethod>(Query().eq(u"id"_qs, kCashMethodId)), 10.0);
    sell().validate(takeaway.uuid);
    const LocalOrder refund =
        sell().createRefund(till(), m_session.uuid, takeaway.uuid, {{sell().linesOf(takeaway.uuid).front().uuid, 1.0}});
    const LocalOrder sale = billAt(std::nullopt, 4.0);
    // `shown` lists the buttons expected to be visible; a key left out of it must be hidden, so
    // both directions are checked.
    struct Case {
        const char *what;
        QString orderUuid;
        bool retail;
        std::set<QString> shown;
    };
    // The takeaway and the retail sale use the same order. Only the mode differs between them,
    // which shows that the guests button depends on the mode and not on the order.
    const Case cases[] = {
        {"a table's bill",
         table.uuid,
         false,
         {u"order.newBill"_qs, u"order.moveTable"_qs, u"order.split"_qs, u"order.cancel"_qs, u"order.guests"_qs}},
        {"a takeaway", sale.uuid, false, {u"order.split"_qs, u"order.cancel"_qs, u"order.guests"_qs}},
        {"a refund draft", refund.uuid, false, {u"order.cancel"_qs, u"order.guests"_qs}},
        {"a paid order", takeaway.uuid, false, {u"order.guests"_qs}},
        {"a retail sale", sale.uuid, true, {u"order.split"_qs, u"order.cancel"_qs}},
    };
    for (const Case &c : cases) {
        // Set before the screen opens, so that the screen is built in the mode of its case.
        db().setValue(u"pos.mode"_qs, c.retail ? u"retail"_qs : u"restaurant"_qs);
        StandInOrderScreen *screen = openOrder(c.orderUuid);
        for (const QString &key :
             {u"order.newBill"_qs, u"order.moveTable"_qs, u"order.split"_qs, u"order.cancel"_qs, u"order.guests"_qs})
            EXPECT_EQ(shown(key), c.shown.contains(key)) << c.what << ": " << key.toStdString();
        click(u"order.back"_qs);
        // The screens use the same button keys, so the old one has to leave the top before the
        // next case looks its buttons up.
        ASSERT_TRUE(waitUntil([&] { return stack().top() != screen; }));
    }
}

// The count goes from 1 to 3 with two adds and back to 1 with two removes. At 1 the remove button
// is disabled, which is what keeps the count from reaching 0.
TEST_F(OrderActionsTest, GuestsCountUpAndNeverBelowOne)
{
    const LocalOrder bill = billAt(5, 10.0);
    openOrder(bill.uuid);
    EXPECT_EQ(textOf(u"order.guests"_qs), u"Guests: 1"_qs);
    EXPECT_FALSE(enabled(u"order.guests.remove"_qs));
    click(u"order.guests.add"_qs);
    click(u"order.guests.add"_qs);
    EXPECT_EQ(sell().order(bill.uuid).customerCount, 3);
    EXPECT_EQ(textOf(u"order.guests"_qs), u"Guests: 3"_qs);
    click(u"order.guests.remove"_qs);
    click(u"order.guests.remove"_qs);
    EXPECT_EQ(sell().order(bill.uuid).customerCount, 1);
    EXPECT_FALSE(enabled(u"order.guests.remove"_qs));
}

TEST_F(OrderActionsTest, NewBillReplacesTheScreenAndBackReturnsHome)
{
    const LocalOrder first = billAt(5, 10.0);
    // Four guests on the first bill make the later check for 1 meaningful: the new bill starts its
    // own count instead of copying this one.
    sell().setGuests(first.uuid, 4);
    StandInOrderScreen *screen = openOrder(first.uuid, u"Table 5"_qs);
    click(u"order.newBill"_qs);
    ASSERT_TRUE(waitUntil([&] { return front() != screen; }));
    auto *next = dynamic_cast<test::StandInOrderScreen *>(front());
    ASSERT_NE(next, nullptr);
    // Home and one order screen. A depth of 3 would mean the new screen was laid over the old one,
    // and Back would then lead to the first bill instead of home.
    EXPECT_EQ(stack().depth(), 2) << "the new bill's screen took the old one's place";
    EXPECT_NE(next->orderUuid(), first.uuid);
    EXPECT_EQ(next->title(), u"Table 5"_qs);
    const LocalOrder created = sell().order(next->orderUuid());
    EXPECT_EQ(created.tableId, 5);
    EXPECT_EQ(created.customerCount, 1);
    EXPECT_EQ(sell().tableBills(m_session.uuid, 5).size(), 2u) << "the first bill stays open on the table";
    EXPECT_EQ(textOf(u"order.guests"_qs), u"Guests: 1"_qs);
    click(u"order.back"_qs);
    EXPECT_TRUE(closedBackHome());
}

TEST_F(OrderActionsTest, MoveTableJoinsTheBillsThereAndAsksWhenTheRulesSaySo)
{
    const LocalOrder bill = billAt(5, 12.0);
    billAt(8, 6.0);
    openOrder(bill.uuid);
    click(u"order.moveTable"_qs);
    waitForDialog(u"moveTable"_qs);
    EXPECT_EQ(tile(5)->label(), u"This is the current table."_qs);
    EXPECT_FALSE(shown(u"table.8"_qs)) << "table 8 is on the other floor";
    click(u"moveTable.floor.2"_qs);
    EXPECT_EQ(tile(8)->label(), u"1 bills"_qs);
    click(u"table.8"_qs);
    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Moved to Table 8."_qs; }));
    EXPECT_EQ(sell().order(bill.uuid).tableId, 8);
    EXPECT_EQ(sell().tableBills(m_session.uuid, 8).size(), 2u);
    EXPECT_TRUE(approvals().empty()) << "moving is allowed without approval by default";

    // From here on each move needs a manager. The first move ran under the default rules, so the
    // single record expected below can only come from the second one.
    setPolicies(Policies{PolicyRules{{PosAction::moveTable, Rule::approval}}});
    click(u"order.moveTable"_qs);
    waitForDialog(u"moveTable"_qs);
    EXPECT_EQ(tile(8)->label(), u"This is the current table."_qs) << "it opens on the bill's floor";
    click(u"moveTable.floor.1"_qs);
    click(u"table.2"_qs);
    approveWithManagerPin();
    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Moved to Table 2."_qs; }));
    EXPECT_EQ(sell().order(bill.uuid).tableId, 2);
    ASSERT_EQ(approvals().size(), 1u);
    EXPECT_EQ(approvals().front().action, u"move_table"_qs);
    // The record names the bill and its destination; the table it came from is not part of the
    // detail.
    EXPECT_EQ(approvals().front().detail, bill.name + u" → Table 2"_qs);
    EXPECT_EQ(approvals().front().orderName, bill.name);

    // A refused approval moves nothing.
    click(u"order.moveTable"_qs);
    waitForDialog(u"moveTable"_qs);
    click(u"table.3"_qs);
    waitForDialog(u"approve"_qs);
    pressEscape();
    ASSERT_TRUE(waitForDialogGone(u"approve"_qs));
    // The button enabled again marks the end of the refused action. Reading the table earlier
    // could pass merely because the move had not been decided yet.
    ASSERT_TRUE(waitUntil([&] { return enabled(u"order.moveTable"_qs); }));
    EXPECT_EQ(sell().order(bill.uuid).tableId, 2);
}

// Two picks are refused: an empty one and one that would leave the bill with no items. Each
// refusal shows its sentence and keeps both lines where they are.
TEST_F(OrderActionsTest, SplitRefusesNothingAndEverything)
{
    const LocalOrder bill = tableBill(5);
    openOrder(bill.uuid);
    struct Case {
        const char *what;
        // Keys clicked in order before confirming. The bill holds 2 espressos and 1 burger, so
        // adding product 1 twice and product 8 once takes everything.
        std::vector<QString> presses;
        QString sentence;
    };
    const Case cases[] = {
        {"nothing picked", {}, u"Choose the items to move to the new bill."_qs},
        {"a pick taken back",
         {u"split.add.1"_qs, u"split.remove.1"_qs},
         u"Choose the items to move to the new bill."_qs},
        {"everything",
         {u"split.add.1"_qs, u"split.add.1"_qs, u"split.add.8"_qs},
         u"Leave at least one item on this bill."_qs},
    };
    for (const Case &c : cases) {
        openSplit();
        for (const QString &key : c.presses)
            click(key);
        click(u"split.confirm"_qs);
        EXPECT_TRUE(waitUntil([&] { return snackText() == c.sentence; })) << c.what;
        EXPECT_EQ(sell().linesOf(bill.uuid).size(), 2u) << c.what;
        EXPECT_EQ(stack().depth(), 2) << c.what << ": no payment screen";
        // The action has to be over before the next case can open the dialog again.
        waitUntil([&] { return enabled(u"order.split"_qs); });
    }
    // Cancelling with an item already picked must drop the pick and leave the bill alone.
    openSplit();
    click(u"split.add.1"_qs);
    click(u"split.cancel"_qs);
    ASSERT_TRUE(waitForDialogGone(u"splitBill"_qs));
    EXPECT_EQ(sell().linesOf(bill.uuid).size(), 2u);
}

TEST_F(OrderActionsTest, SplitOffersWholeUnitsAndNeverTheServiceCharge)
{
    // Switched on before the bill exists, so that the charge is added as its products are.
    setTillSettings(Json{{"service_charge", true}});
    const LocalOrder bill = billAt(5, std::nullopt);
    sell().addProduct(bill.uuid, product(kEspressoId), std::nullopt, 2.5);
    sell().addProduct(bill.uuid, product(8));
    // Makes sure the bill really has a charge line; otherwise its absence from the dialog would
    // prove nothing.
    ASSERT_EQ(sell().linesOf(bill.uuid).back().productId, kServiceChargeId);
    openOrder(bill.uuid);
    openSplit();
    EXPECT_FALSE(shown(u"split.add.99"_qs));
    EXPECT_EQ(find(u"split.count.1"_qs)->accessibleName(), u"0 / 2.5"_qs);
    EXPECT_FALSE(enabled(u"split.remove.1"_qs));
    click(u"split.add.1"_qs);
    // Picks go in whole units: with 1 picked, 2 still fits into 2.5, so the button stays enabled;
    // with 2 picked, 3 would not, so it is disabled.
    EXPECT_TRUE(enabled(u"split.add.1"_qs));
    click(u"split.add.1"_qs);
    EXPECT_FALSE(enabled(u"split.add.1"_qs)) << "one more would pass 2.5";
    EXPECT_EQ(find(u"split.count.1"_qs)->accessibleName(), u"2 / 2.5"_qs);
    click(u"split.confirm"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }));
    const QString created = dynamic_cast<PaymentScreen *>(front())->orderUuid();
    const std::vector<LocalOrderLine> moved = sell().linesOf(created);
    ASSERT_EQ(moved.size(), 2u) << "the espressos and the new bill's own service charge";
    EXPECT_EQ(moved.front().qty, 2.0);
    EXPECT_EQ(moved.back().productId, kServiceChargeId);
    // 2.5 less the 2 moved: the part unit cannot be picked and stays on the old bill.
    EXPECT_DOUBLE_EQ(sell().linesOf(bill.uuid).front().qty, 0.5);
    EXPECT_EQ(sell().order(created).tableId, 5);
}

// A long bill's split lists every line once the dialog has settled (the rows out of sight come after its first
// frame), in the bill's order, and the last of them moves its item like any other.
TEST_F(OrderActionsTest, ALongBillsSplitListsEveryLineInOrder)
{
    const LocalOrder bill = billAt(5, std::nullopt);
    for (std::int64_t id = 1; id <= 20; ++id)
        sell().addProduct(bill.uuid, product(id));
    // Taken before the dialog opens, as the order in which its rows are expected.
    const std::vector<LocalOrderLine> lines = sell().linesOf(bill.uuid);
    openOrder(bill.uuid);
    // As the dialog's first frame is drawn: how many of its rows lie wholly below the list's view.
    struct FirstFrame : QObject {
        // -1 means that no frame has been seen yet, which keeps it apart from a true count of 0.
        int belowTheView = -1;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // Only the dialog's first paint is counted; later ones find the count set and are
            // ignored. The filter returns false on every path, so the events still reach their
            // widgets.
            if (belowTheView >= 0 || event->type() != QEvent::Paint || watched->objectName() != u"splitBill"_qs)
                return false;
            const QWidget *view = watched->findChild<QScrollArea *>()->viewport();
            belowTheView = 0;
            // There is one add button per row, so the buttons stand for the rows. A button is
            // counted when its top lies at or below the view's bottom edge; one that starts inside
            // the view is not.
            for (const QWidget *add : watched->findChildren<QWidget *>(QRegularExpression(u"^split\\.add\\."_qs)))
                belowTheView += add->mapTo(view, QPoint()).y() >= view->height() ? 1 : 0;
            return false;
        }
    } firstFrame;
    // Installed on the application because the dialog does not exist yet; waiting for it first
    // could miss its first paint.
    qApp->installEventFilter(&firstFrame);
    openSplit();
    ASSERT_TRUE(waitUntil([&] { return firstFrame.belowTheView >= 0; })) << "a frame was drawn";
    qApp->removeEventFilter(&firstFrame);
    // The row cut by the view's edge may be followed by one more, where rows turn out lower than the first.
    EXPECT_LE(firstFrame.belowTheView, 1) << "the rows out of sight come after the first frame";
    const auto addOf = [](const LocalOrderLine &line) { return QStringLiteral("split.add.%1").arg(line.productId); };
    // The remaining rows arrive over later turns of the event loop, so the buttons are collected
    // only after each line has one.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(lines.begin(), lines.end(), [&](const LocalOrderLine &line) { return shown(addOf(line)); });
    })) << "every line listed";
    std::vector<QWidget *> adds;
    for (const LocalOrderLine &line : lines)
        adds.push_back(find(addOf(line)));
    // Positions are compared within the dialog's window, so rows scrolled out of view still have a
    // height and can be ordered.
    EXPECT_TRUE(std::is_sorted(adds.begin(), adds.end(), [](QWidget *a, QWidget *b) {
        return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
    })) << "in the bill's order";
    const std::int64_t last = lines.back().productId;
    click(QStringLiteral("split.add.%1").arg(last));
    EXPECT_EQ(find(QStringLiteral("split.count.%1").arg(last))->accessibleName(), u"1 / 1"_qs);
    click(u"split.confirm"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }));
    const std::vector<LocalOrderLine> moved = sell().linesOf(dynamic_cast<PaymentScreen *>(front())->orderUuid());
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved.front().productId, last);
}

// The kitchen's transport waits for the gate and then fails, as a printer that times out does; `reached` is set once
// a kitchen ticket is on its way.
PrintService::TransportFactory kitchenFailingAfter(test::Gate &gate, bool &reached)
{
    // Stands in for the printer connection. The send stays suspended while the gate is closed; the
    // exception thrown afterwards gives the print report its "timed out" text.
    struct Failing : PrinterTransport {
        // Not owned: the gate must outlive the transport, as the suspended send still uses it.
        test::Gate *gate = nullptr;
        QCoro::Task<> send(QByteArray) override
        {
            QCoro::Task<> passing = gate->passed();
            co_await std::move(passing);
            throw std::runtime_error("timed out");
        }
    };
    // Both references are kept in the factory, so the gate and the flag have to live as long as
    // print jobs may ask for a transport.
    return [&gate, &reached](const LocalPrinter &printer) -> std::unique_ptr<PrinterTransport> {
        // Null leaves the printer to its usual transport. Once the gate is open this holds for the
        // kitchen too, so the later sends in the test reach the kitchen printer and succeed.
        if (printer.role != u"kitchen"_qs || gate.isOpen())
            return nullptr;
        reached = true;
        auto failing = std::make_unique<Failing>();
        failing->gate = &gate;
        return failing;
    };
}

// A phone order's kitchen send is still printing when the cashier splits one of its two burgers off. The split waits
// for the send's answer: the printer fails, neither bill counts a burger as told, and sending both bills again prints
// two burgers in all.
TEST_F(OrderActionsTest, ASplitWaitsForAKitchenSendStillPrinting)
{
    // Tickets go out as text, so that the burger quantities can be read back from the jobs with a
    // regular expression.
    LocalPrintersCompanion text;
    text.id = std::int64_t(2);
    text.printMode = u"text"_qs;
    scope().printers().save(text);
    const LocalOrder bill = billAt(5, std::nullopt);
    sell().addProduct(bill.uuid, product(8), std::nullopt, 2);
    sell().addProduct(bill.uuid, product(kEspressoId));
    test::Gate kitchenAnswers;
    bool reached = false;
    setPrinterTransports(kitchenFailingAfter(kitchenAnswers, reached));
    // The task is held, not finished: finishing it here would never return, because the gate opens
    // only further down.
    QCoro::Task<PrintReport> background = print().sendToKitchen(bill.uuid, u"en"_qs);
    ASSERT_TRUE(waitUntil([&] { return reached; }));

    openOrder(bill.uuid);
    openSplit();
    click(u"split.add.8"_qs);
    click(u"split.confirm"_qs);
    EXPECT_TRUE(waitUntil([&] {
        return snacksShown().contains(
            u"The kitchen is still printing this bill; it is split once the printer answers."_qs);
    })) << snacksShown().join(u" | "_qs).toStdString();
    // While the send is pending the split is neither done nor dropped: its button stays disabled
    // and both lines are still on the first bill.
    EXPECT_FALSE(enabled(u"order.split"_qs));
    EXPECT_EQ(stack().depth(), 2) << "no payment screen yet";
    EXPECT_EQ(sell().linesOf(bill.uuid).size(), 2u);

    // Opening the gate lets the send fail, and its answer releases the waiting split, which then
    // goes on to the payment screen without another click.
    kitchenAnswers.open();
    EXPECT_EQ(finish(std::move(background)).failed, QStringList{u"Kitchen: timed out"_qs});
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }));
    const QString created = dynamic_cast<PaymentScreen *>(front())->orderUuid();
    // A failed send must leave no sent record. If one had been kept or moved with the split, that
    // bill's burger would be skipped by the next send.
    EXPECT_FALSE(sell().hasSentItems(bill.uuid));
    EXPECT_FALSE(sell().hasSentItems(created));

    EXPECT_EQ(finish(print().sendToKitchen(bill.uuid, u"en"_qs)).printed, QStringList{u"Kitchen"_qs});
    EXPECT_EQ(finish(print().sendToKitchen(created, u"en"_qs)).printed, QStringList{u"Kitchen"_qs});
    ASSERT_TRUE(kitchenPrinter().waitForJobs(2));
    // Each bill should print "1 Burger", giving 1 + 1 = 2. A sum of 1 would mean a burger the
    // kitchen never heard of, and 3 or more one that was printed twice.
    double burgers = 0;
    const QRegularExpression quantity(u"(\\d+)\\s+Burger"_qs);
    for (const QByteArray &ticket : kitchenPrinter().jobs()) {
        for (const QRegularExpressionMatch &match : quantity.globalMatch(QString::fromUtf8(ticket)))
            burgers += match.captured(1).toDouble();
    }
    EXPECT_EQ(burgers, 2.0);
}

TEST_F(OrderActionsTest, SplitMovesKitchenRecordsSoNothingPrintsTwice)
{
    const LocalOrder bill = tableBill(5, true);
    // The first ticket has to be in before the split, so that the count of 1 at the end shows that
    // nothing was added.
    ASSERT_TRUE(kitchenPrinter().waitForJobs(1));
    openOrder(bill.uuid);
    openSplit();
    click(u"split.add.1"_qs);
    click(u"split.confirm"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<PaymentScreen *>(front()) != nullptr; }));
    const QString created = dynamic_cast<PaymentScreen *>(front())->orderUuid();
    // One espresso moved and one stayed, both already told to the kitchen. The record is divided
    // along with the quantity, so neither bill has anything new to print.
    EXPECT_TRUE(finish(print().sendToKitchen(bill.uuid, u"en"_qs)).nothingToPrint());
    EXPECT_TRUE(finish(print().sendToKitchen(created, u"en"_qs)).nothingToPrint());
    EXPECT_EQ(kitchenPrinter().jobs().size(), 1u);

    // Back from the payment screen without paying: the split-off bill stays open at the table, and the order screen
    // with the rest of the bill is in front again.
    click(u"pay.back"_qs);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<test::StandInOrderScreen *>(front()) != nullptr; }));
    EXPECT_EQ(sell().tableBills(m_session.uuid, 5).size(), 2u);
    EXPECT_EQ(sell().order(created).state, u"draft"_qs);
}

TEST_F(OrderActionsTest, CancelOrderAsksAndTellsTheKitchenWhatWasSent)
{
    // How the kitchen stands when the order is cancelled. Except for `notSent`, the items were
    // printed first, and the printer is turned off or stopped only afterwards.
    enum class Kitchen { notSent, sent, noPrinter, failing };
    struct Case {
        const char *what;
        Kitchen kitchen;
        QString action; // the approval record, or empty when none is written
        // Jobs the case adds in all: one for the sent items and, where the printer still works,
        // one more for the cancellation.
        std::size_t kitchenJobs;
        bool printingFailed;
    };
    const Case cases[] = {
        {"nothing sent", Kitchen::notSent, {}, 0, false},
        {"items sent", Kitchen::sent, u"cancel_order"_qs, 2, false},
        {"no kitchen printer", Kitchen::noPrinter, u"cancel_order"_qs, 1, false},
        {"a failing kitchen printer", Kitchen::failing, u"cancel_order"_qs, 1, true},
    };
    // Running totals, since approvals and printer jobs pile up over the cases: the jobs go 0, 2,
    // 3, 4 and the records 0, 1, 2, 3.
    std::size_t records = 0;
    std::size_t jobsBefore = 0;
    for (const Case &c : cases) {
        // Undoes the switching off by an earlier case, so that each case starts with an active
        // kitchen printer.
        db().update(LocalPrintersCompanion{.active = true}, Query().eq(u"role"_qs, u"kitchen"_qs));
        const LocalOrder bill = tableBill(5, c.kitchen != Kitchen::notSent);
        if (c.kitchen != Kitchen::notSent) {
            // The ticket must have arrived before the printer is switched off or stopped below, or
            // the case would lose the job it counts on.
            ASSERT_TRUE(kitchenPrinter().waitForJobs(jobsBefore + 1)) << c.what;
        }
        if (c.kitchen == Kitchen::noPrinter)
            db().update(LocalPrintersCompanion{.active = false}, Query().eq(u"role"_qs, u"kitchen"_qs));
        // The printer is not started again, so this case has to come last.
        if (c.kitchen == Kitchen::failing)
            kitchenPrinter().stop();
        openOrder(bill.uuid);
        // Keeping the order changes nothing.
        click(u"order.cancel"_qs);
        waitForDialog(u"order.cancelDialog"_qs);
        click(u"order.cancel.keep"_qs);
        ASSERT_TRUE(waitForDialogGone(u"order.cancelDialog"_qs));
        ASSERT_TRUE(waitUntil([&] { return enabled(u"order.cancel"_qs); }));

        // Clears what sending and keeping the order may have shown, so the list checked below
        // holds only the snacks of the cancel itself.
        forgetSnacks();
        confirmCancel();
        // Only a bill with items already sent needs the manager; the approval is asked for even
        // when no kitchen printer is active.
        if (!c.action.isEmpty())
            approveWithManagerPin();
        EXPECT_TRUE(closedBackHome()) << c.what;
        EXPECT_FALSE(orderNamed(bill.uuid)) << c.what;
        if (c.printingFailed) {
            // A failed cancellation ticket is reported once but does not hold the cancel back: by
            // now the order is gone and home is in front.
            ASSERT_EQ(snacksShown().size(), 1) << c.what;
            EXPECT_TRUE(snacksShown().front().startsWith(u"Printing failed: Kitchen: "_qs))
                << snacksShown().front().toStdString();
        } else {
            EXPECT_EQ(snacksShown(), QStringList()) << c.what;
        }
        // Only this case expects a further ticket, so only here is there one to wait for; the
        // exact count is checked for each case below.
        if (c.kitchen == Kitchen::sent) {
            ASSERT_TRUE(kitchenPrinter().waitForJobs(jobsBefore + c.kitchenJobs)) << c.what;
        }
        jobsBefore += c.kitchenJobs;
        EXPECT_EQ(kitchenPrinter().jobs().size(), jobsBefore) << c.what;
        if (!c.action.isEmpty()) {
            ++records;
            ASSERT_EQ(approvals().size(), records) << c.what;
            EXPECT_EQ(approvals().front().action, c.action) << c.what;
            EXPECT_EQ(approvals().front().detail, u"SR18.80"_qs) << c.what; // 2 × 2.50 + 12.00 with VAT
        } else {
            EXPECT_EQ(approvals().size(), records) << c.what << ": removing lines is allowed by default";
        }
    }
}

} // namespace
} // namespace zarvo
