#include "session_fixture.h"

#include "printing/print_service.h"
#include "ui/session/flow_page.h"
#include "ui/widgets/money_guard.h"

#include "support/direction_marks.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>

#include <iostream>

namespace zarvo {
namespace {

using test::waitUntil;

class CloseSession : public test::SessionFixture {
protected:
    void typeCounted(const QString &text)
    {
        find<QLineEdit>(u"close.counted"_qs)->clear();
        if (!text.isEmpty())
            type(u"close.counted"_qs, text);
    }

    bool differenceIsError() { return find<QLabel>(u"close.difference"_qs)->property("kind").toString() == u"error"; }

    // Presses the close with the counted cash and waits until the press is over or a dialog shows.
    void pressClose(const QString &counted = u"100"_qs)
    {
        typeCounted(counted);
        click(u"close.submit"_qs);
    }

    bool closed() { return session().state == u"closed"; }
    // Waits until the close has ended: the session closed, its report done, the screen gone and the closing uploaded.
    void waitForTheClose()
    {
        ASSERT_TRUE(waitUntil([&] { return closed(); }));
        ASSERT_TRUE(waitUntil([&] { return stack().depth() == 1; }));
        EXPECT_TRUE(waitUntil([&] { return backOffice().held(u"/session/close"_qs).count(m_session.uuid) == 1; }));
    }
    const std::vector<LiveBlock> &blocks() { return scope().blocks().state(); }
    // The counted cash as a money form: the close opened (on a session opened anew once one has closed), `save` the
    // person's submit, and the session closed with its count.
    MoneyForm countedCash(std::function<void()> save)
    {
        return MoneyForm{u"close.counted"_qs,
                         [this] {
                             if (closed())
                                 m_session = openSession();
                             openClose();
                             click(u"close.counted"_qs);
                         },
                         std::move(save),
                         [this]() -> std::optional<double> {
                             QCoreApplication::processEvents();
                             if (shown(u"close.submit"_qs) && enabled(u"close.submit"_qs))
                                 return std::nullopt;
                             waitForTheClose();
                             return session().countedCash;
                         }};
    }
};

TEST_F(CloseSession, CountedCashIsReadWithACommaAndOnlyANumberEnablesTheClose)
{
    struct Case {
        QString typed;
        std::optional<double> value;
    };
    const std::vector<Case> cases = {
        {u"1,5"_qs, 1.5},          {u" 20.25 "_qs, 20.25},    {u""_qs, std::nullopt},
        {u"abc"_qs, std::nullopt}, {u"1e3"_qs, std::nullopt}, {u"1,000.50"_qs, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<Decimal> read = CloseSessionScreen::countedValue(c.typed);
        EXPECT_EQ(read.has_value(), c.value.has_value()) << c.typed.toStdString();
        if (read && c.value) {
            EXPECT_DOUBLE_EQ(read->toDouble(), *c.value) << c.typed.toStdString();
        }
    }

    openClose();
    EXPECT_EQ(find<QPushButton>(u"close.submit"_qs)->accessibleName(), u"Close session & Z report"_qs);
    EXPECT_EQ(textOf(u"close.submit"_qs), u"Close session && Z report"_qs); // shown as one "&"
    EXPECT_FALSE(enabled(u"close.submit"_qs));
    EXPECT_FALSE(shown(u"close.difference"_qs));
    typeCounted(u"abc"_qs);
    EXPECT_FALSE(enabled(u"close.submit"_qs));
    EXPECT_FALSE(shown(u"close.difference"_qs));
    typeCounted(u"1,5"_qs);
    EXPECT_TRUE(enabled(u"close.submit"_qs));
    EXPECT_EQ(plain(u"close.difference"_qs), u"Difference: -SR98.50"_qs);
    EXPECT_TRUE(enabled(u"close.xreport"_qs));
}

// A product scanned into the counted cash is no count: the field shows it after the typed count, no difference is
// drawn, and the close refuses, every time, saying why under the field, until the person has emptied it ("Clear");
// then it closes with the count typed.
TEST_F(CloseSession, AScanIsNoCountedCash)
{
    openClose();
    typeCounted(u"150"_qs);
    clock().advance(std::chrono::seconds(1));
    scan(u"6281006282001"_qs, std::chrono::milliseconds(5));
    EXPECT_EQ(find<QLineEdit>(u"close.counted"_qs)->text(), u"1506281006282001"_qs);
    EXPECT_FALSE(shown(u"close.difference"_qs)) << "a difference was drawn for a scanner's code";
    for (int tap = 0; tap < 2; ++tap) {
        clock().advance(std::chrono::seconds(1));
        click(u"close.submit"_qs);
        QCoreApplication::processEvents();
        EXPECT_FALSE(closed());
        EXPECT_EQ(noteOf(u"close.counted"_qs), heldSentence());
        EXPECT_FALSE(find<QLineEdit>(u"close.counted"_qs)->hasSelectedText());
        EXPECT_FALSE(shown(u"close.difference"_qs));
    }

    click(u"close.counted.clear"_qs);
    EXPECT_EQ(find<QLineEdit>(u"close.counted"_qs)->text(), QString());
    EXPECT_EQ(noteOf(u"close.counted"_qs), QString());
    clock().advance(std::chrono::seconds(1));
    keys(u"150"_qs);
    EXPECT_TRUE(shown(u"close.difference"_qs));
    clock().advance(std::chrono::seconds(1));
    click(u"close.submit"_qs);
    waitForTheClose();
    EXPECT_EQ(session().countedCash, 150.0);
}

// Every money edit into the counted cash: no close takes a code, the difference is never drawn while the count holds a
// scan, and the person's 150.75 closes the session once they have emptied the field and typed it (a session each).
// People's counts with the "00" or "000" key rolled over the digit before are never held, and close as typed.
TEST_F(CloseSession, NoMoneyEditEverClosesWithACode)
{
    const MoneyForm form = countedCash([this] {
        if (amountState(find<QLineEdit>(u"close.counted"_qs)) == AmountState::held) {
            EXPECT_FALSE(shown(u"close.difference"_qs)) << "a difference was drawn for a scan";
        }
        click(u"close.submit"_qs);
    });
    const auto actions = runMoneyEdits(form);
    for (const auto &[edit, count] : actions)
        std::cout << "counted cash, " << edit << ": " << count << " actions to the session closed\n";
    runPersonsAmounts(form, zerosKeyAmounts());
}

// Codes whose keys' times cannot tell them from a person's, as the counted cash: the session closes with one only on
// the person's tap on the large-amount question; a person's 99,999.99 closes it as typed.
TEST_F(CloseSession, LargeCodesCloseOnlyOnThePersonsTap)
{
    const MoneyForm form = countedCash([this] { click(u"close.submit"_qs); });
    EXPECT_EQ(runLargeCodes(form), int(largeCodes().size()));
}

// "25", a look, then "759.35" and Enter 45 ms a key: the close counts 25759.35, as typed.
TEST_F(CloseSession, AnUnevenlyTypedCountIsClosedWithAsTyped)
{
    openClose();
    click(u"close.counted"_qs);
    clock().advance(std::chrono::seconds(1));
    strokes(personKeys(u"25759.35\n"_qs, {0, 160, 400, 45, 45, 45, 45, 45, 45}));
    clock().advance(std::chrono::seconds(1));
    click(u"close.submit"_qs);
    waitForTheClose();
    EXPECT_EQ(session().countedCash, 25759.35);
}

// The notes stay where they are when the difference appears beside the count as the person types it, and when a
// large difference shows.
TEST_F(CloseSession, TheNotesStayInPlaceWhenTheDifferenceAppears)
{
    openClose();
    const auto notesAt = [this] {
        QWidget *notes = find(u"close.notes"_qs);
        return notes ? QRect(notes->mapToGlobal(QPoint(0, 0)), notes->size()) : QRect();
    };
    ASSERT_FALSE(shown(u"close.difference"_qs));
    const QRect before = notesAt();
    ASSERT_TRUE(before.isValid());
    for (const QString &typed : {u"1"_qs, u"100"_qs, u"25759.35"_qs, u"9999999.99"_qs}) {
        SCOPED_TRACE(typed.toStdString());
        typeCounted(typed);
        QCoreApplication::processEvents();
        ASSERT_TRUE(shown(u"close.difference"_qs));
        EXPECT_EQ(notesAt(), before);
        QLabel *difference = find<QLabel>(u"close.difference"_qs);
        EXPECT_LE(QFontMetrics(difference->font()).horizontalAdvance(difference->text()), difference->width());
    }
}

TEST_F(CloseSession, DifferenceRoundsToCentsAndTurnsRedFromHalfACent)
{
    openClose();
    EXPECT_EQ(plain(u"close.expected"_qs), u"SR100.00"_qs);
    struct Case {
        QString counted;
        QString shown;
        bool error;
    };
    for (const Case &c : std::vector<Case>{{u"100.004"_qs, u"Difference: SR0.00"_qs, false},
                                           {u"100"_qs, u"Difference: SR0.00"_qs, false},
                                           {u"99.99"_qs, u"Difference: -SR0.01"_qs, true},
                                           {u"100.005"_qs, u"Difference: SR0.01"_qs, true},
                                           {u"120"_qs, u"Difference: SR20.00"_qs, true}}) {
        typeCounted(c.counted);
        EXPECT_EQ(plain(u"close.difference"_qs), c.shown) << c.counted.toStdString();
        EXPECT_EQ(differenceIsError(), c.error) << c.counted.toStdString();
    }
}

TEST_F(CloseSession, SummaryFollowsTheSessionsWrites)
{
    paidSale(10.0);
    paidSale(7.5, kCardMethodId);
    sell().addCashMove(5.0, amal(), u"Float"_qs, m_session.uuid, u"in"_qs);
    sell().addCashMove(2.0, amal(), u"Ice"_qs, m_session.uuid, u"out"_qs);
    openClose();
    EXPECT_EQ(plain(u"close.stat.orders"_qs), u"2"_qs);
    EXPECT_EQ(plain(u"close.stat.total"_qs), u"SR17.50"_qs);
    EXPECT_EQ(plain(u"close.stat.taxes"_qs), u"SR0.00"_qs);
    EXPECT_EQ(plain(u"close.stat.method.0"_qs), u"SR10.00"_qs);
    EXPECT_EQ(plain(u"close.opening"_qs), u"SR100.00"_qs);
    EXPECT_EQ(plain(u"close.cashSales"_qs), u"SR10.00"_qs);
    EXPECT_EQ(plain(u"close.cashIn"_qs), u"SR5.00"_qs);
    EXPECT_EQ(plain(u"close.cashOut"_qs), u"-SR2.00"_qs);
    EXPECT_EQ(plain(u"close.move.1"_qs), u"-SR2.00"_qs);
    EXPECT_EQ(plain(u"close.expected"_qs), u"SR113.00"_qs);
    typeCounted(u"113"_qs);
    EXPECT_EQ(plain(u"close.difference"_qs), u"Difference: SR0.00"_qs);

    // A sale made meanwhile (a waiter's order paid at the counter) shows at once, and so does its difference.
    paidSale(4.0);
    ASSERT_TRUE(waitUntil([&] { return shown(u"close.stat.orders"_qs) && plain(u"close.stat.orders"_qs) == u"3"; }));
    EXPECT_EQ(plain(u"close.expected"_qs), u"SR117.00"_qs);
    EXPECT_EQ(plain(u"close.difference"_qs), u"Difference: -SR4.00"_qs);
    EXPECT_EQ(scope().uiSnapshot().state().screen, u"close_session"_qs);
}

TEST_F(CloseSession, OnlyEmptyDraftsCloseAtOnceWithTheZReportAndTheUpload)
{
    const LocalOrder empty = draft(std::nullopt);
    paidSale(10.0);
    openClose();
    find<QLineEdit>(u"close.notes"_qs)->setText(u"Short by a coin"_qs);
    pressClose(u"109,5"_qs);
    ASSERT_TRUE(waitUntil([&] { return stack().depth() == 1; }));
    EXPECT_FALSE(shown(u"openOrders"_qs));
    const LocalSession after = session();
    EXPECT_EQ(after.state, u"closed"_qs);
    EXPECT_EQ(after.closingNotes, std::optional<QString>(u"Short by a coin"_qs));
    EXPECT_DOUBLE_EQ(after.countedCash.value_or(0), 109.5);
    EXPECT_FALSE(db().selectOptional<LocalOrder>(Query().eq(u"uuid"_qs, empty.uuid)));
    // The Z report: printed, saved as Z-0001_..., told in the snack bar.
    EXPECT_TRUE(receiptPrinter().waitForJobs(1));
    ASSERT_EQ(savedReports().size(), 1);
    EXPECT_TRUE(savedReports().front().startsWith(u"Z-0001_"_qs)) << savedReports().front().toStdString();
    EXPECT_TRUE(snackText().startsWith(u"Report saved: "_qs)) << snackText().toStdString();
    // The upload pass started by the close takes the closing to the back office.
    EXPECT_TRUE(waitUntil([&] { return backOffice().held(u"/session/close"_qs).count(m_session.uuid) == 1; }));
    EXPECT_TRUE(blocks().empty());
}

TEST_F(CloseSession, AReportThatFailsAfterTheCloseStillUploadsAndGoesHome)
{
    // The reports folder cannot be made: a file stands where it goes.
    const QString base = QDir(scope().platform().documentsDir()).filePath(u"Zarvo POS"_qs);
    ASSERT_TRUE(QDir().mkpath(base));
    QFile blocker(QDir(base).filePath(u"reports"_qs));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    openClose();
    pressClose();
    ASSERT_TRUE(waitUntil([&] { return stack().depth() == 1; }));
    EXPECT_TRUE(closed());
    EXPECT_TRUE(snackText().contains(u"Cannot create the folder"_qs)) << snackText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return backOffice().held(u"/session/close"_qs).count(m_session.uuid) == 1; }));
}

TEST_F(CloseSession, OtherRefusalsShowInlineAndKeepTheFields)
{
    CloseSessionScreen *screen = openClose();
    find<QLineEdit>(u"close.notes"_qs)->setText(u"end of day"_qs);
    sell().closeSession(m_session.uuid, std::nullopt, 0); // closed elsewhere meanwhile
    pressClose(u"50"_qs);
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(textOf(u"close.error"_qs), u"The session is not open."_qs);
    EXPECT_EQ(find<QLineEdit>(u"close.counted"_qs)->text(), u"50"_qs);
    EXPECT_EQ(find<QLineEdit>(u"close.notes"_qs)->text(), u"end of day"_qs);
    EXPECT_TRUE(enabled(u"close.submit"_qs));
    EXPECT_EQ(stack().depth(), 2);
}

TEST_F(CloseSession, XReportPrintsWhileTheCountIsEmpty)
{
    paidSale(10.0);
    openClose();
    click(u"close.xreport"_qs);
    EXPECT_TRUE(receiptPrinter().waitForJobs(1));
    ASSERT_TRUE(waitUntil([&] { return !savedReports().isEmpty(); }));
    EXPECT_TRUE(savedReports().front().startsWith(u"X_"_qs));
    EXPECT_TRUE(waitUntil([&] { return snackText().startsWith(u"Report saved: "_qs); }));
    EXPECT_TRUE(shown(u"snackBar.action"_qs));
    EXPECT_EQ(session().state, u"opened"_qs);
}

TEST_F(CloseSession, ABlockingDraftIsDeletedAfterConfirmationAndApprovalThenTheCloseGoesThrough)
{
    const LocalOrder bar = draft(12.0, 3);
    QCoro::Task<PrintReport> send = print().sendToKitchen(bar.uuid, u"en"_qs);
    finish(std::move(send));
    ASSERT_TRUE(kitchenPrinter().waitForJobs(1));

    openClose();
    pressClose();
    ASSERT_NE(waitForDialog(u"openOrders"_qs), nullptr);
    EXPECT_FALSE(closed());
    ASSERT_EQ(blocks().size(), 1u);
    EXPECT_EQ(blocks().front().code, u"open_orders"_qs);
    EXPECT_EQ(blocks().front().detail, bar.name);
    EXPECT_EQ(plain(u"openOrder."_qs + bar.name + u".title"_qs), bar.name + u"  ·  Table 3"_qs);

    click(u"openOrder."_qs + bar.name + u".delete"_qs);
    ASSERT_NE(waitForDialog(u"openOrders.confirm"_qs), nullptr);
    click(u"openOrders.confirm.confirm"_qs);
    ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
    type(u"approve.pin"_qs, kManagerPin);
    pressEnter(u"approve.pin"_qs);

    // The kitchen hears of the cancellation, the order is gone, and the dialog says the close can go on.
    EXPECT_TRUE(kitchenPrinter().waitForJobs(2));
    ASSERT_TRUE(waitUntil([&] { return shown(u"openOrders.done"_qs); }));
    EXPECT_EQ(textOf(u"openOrders.done"_qs), u"No more open orders — close the session now."_qs);
    EXPECT_FALSE(db().selectOptional<LocalOrder>(Query().eq(u"uuid"_qs, bar.uuid)));
    const std::vector<ApprovalLog> records = approvals(u"cancel_order"_qs);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().orderName, std::optional<QString>(bar.name));
    EXPECT_EQ(records.front().approvedBy, u"Majid"_qs);

    EXPECT_FALSE(closed());
    ASSERT_TRUE(fireSelfClose());
    ASSERT_TRUE(waitUntil([&] { return stack().depth() == 1; }));
    EXPECT_TRUE(closed());
    EXPECT_TRUE(blocks().empty());
}

// The count stood against what the drawer should hold when it was made: cash that went in while the open orders
// were settled makes it wrong, so the close does not run with it. The screen shows the new expected cash, keeps
// the notes and asks for the count again; the close then runs with the new count.
TEST_F(CloseSession, ACashMoveWhileTheDialogIsOpenAsksForTheCountAgain)
{
    signIn(kManager); // the deletion's approval is recorded without a dialog
    const LocalOrder bar = draft(12.0);
    CloseSessionScreen *screen = openClose();
    type(u"close.notes"_qs, u"Till 2"_qs);
    pressClose(u"100"_qs);
    ASSERT_NE(waitForDialog(u"openOrders"_qs), nullptr);
    // Change for the drawer, recorded on the till meanwhile.
    sell().addCashMove(30, amal(), u"Change float"_qs, m_session.uuid, u"in"_qs);
    click(u"openOrder."_qs + bar.name + u".delete"_qs);
    ASSERT_NE(waitForDialog(u"openOrders.confirm"_qs), nullptr);
    click(u"openOrders.confirm.confirm"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"openOrders.done"_qs); }));
    ASSERT_TRUE(fireSelfClose());
    ASSERT_TRUE(waitForDialogGone(u"openOrders"_qs));
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));

    EXPECT_FALSE(closed());
    EXPECT_TRUE(savedReports().isEmpty()) << "no Z report";
    EXPECT_TRUE(waitUntil([&] { return plain(u"close.expected"_qs) == u"SR130.00"_qs; }))
        << plain(u"close.expected"_qs).toStdString();
    EXPECT_EQ(textOf(u"close.counted"_qs), QString());
    EXPECT_FALSE(shown(u"close.difference"_qs));
    EXPECT_FALSE(enabled(u"close.submit"_qs));
    EXPECT_EQ(textOf(u"close.notes"_qs), u"Till 2"_qs);
    EXPECT_EQ(
        textOf(u"close.error"_qs),
        u"The cash expected in the drawer changed while the open orders were settled. Count the drawer again."_qs);
    // The session is still open: the block stays until a close succeeds.
    ASSERT_EQ(blocks().size(), 1u);
    EXPECT_EQ(blocks().front().detail, bar.name);

    type(u"close.counted"_qs, u"129"_qs);
    EXPECT_EQ(plain(u"close.difference"_qs), u"Difference: -SR1.00"_qs);
    click(u"close.submit"_qs);
    ASSERT_TRUE(waitUntil([&] { return stack().depth() == 1; }));
    const LocalSession after = session();
    EXPECT_EQ(after.state, u"closed"_qs);
    EXPECT_DOUBLE_EQ(after.countedCash.value_or(0), 129);
    EXPECT_EQ(after.closingNotes, std::optional<QString>(u"Till 2"_qs));
    EXPECT_EQ(SessionReportService(db()).summary(m_session.uuid).difference(), std::optional<double>(-1.0));
    EXPECT_TRUE(blocks().empty()) << "the close succeeded";
}

TEST_F(CloseSession, KeepingTheOrderWritesNoCancellationRecord)
{
    signIn(kManager); // a manager's approval is recorded without a dialog
    const LocalOrder bar = draft(12.0);
    openClose();
    pressClose();
    ASSERT_NE(waitForDialog(u"openOrders"_qs), nullptr);
    click(u"openOrder."_qs + bar.name + u".delete"_qs);
    ASSERT_NE(waitForDialog(u"openOrders.confirm"_qs), nullptr);
    EXPECT_EQ(textOf(u"openOrders.confirm.cancel"_qs), u"Keep the order"_qs);
    click(u"openOrders.confirm.cancel"_qs);
    ASSERT_TRUE(waitForDialogGone(u"openOrders.confirm"_qs));
    QCoreApplication::processEvents();
    EXPECT_TRUE(approvals(u"cancel_order"_qs).empty());
    EXPECT_TRUE(db().selectOptional<LocalOrder>(Query().eq(u"uuid"_qs, bar.uuid)));
    EXPECT_TRUE(shown(u"openOrder."_qs + bar.name));
}

TEST_F(CloseSession, ADraftHoldingOnlyPaymentsIsListedAndARetryStillRefusedIsTold)
{
    // Money taken, then the lines emptied: the engine keeps the draft, so the dialog must offer it.
    const LocalOrder held = draft(8.0);
    sell().addPayment(held.uuid, method(kCashMethodId), 3.0);
    sell().clearLines(held.uuid);
    const LocalOrder takeaway = draft(5.0, 4);
    db().remove<RestaurantTable>(Query().eq(u"table_number"_qs, std::int64_t(4))); // its table went away

    openClose();
    pressClose();
    ASSERT_NE(waitForDialog(u"openOrders"_qs), nullptr);
    EXPECT_TRUE(shown(u"openOrder."_qs + held.name));
    EXPECT_EQ(plain(u"openOrder."_qs + takeaway.name + u".title"_qs), takeaway.name + u"  ·  Takeaway"_qs);

    // Both settled elsewhere (the one with money paid back and dropped): the list refreshes to nothing ...
    sell().removePayment(sell().paymentsOf(held.uuid).front().uuid);
    sell().discardDraft(held.uuid);
    sell().discardDraft(takeaway.uuid);
    auto *dialog = static_cast<OpenOrdersBlockDialog *>(find<QDialog>(u"openOrders"_qs));
    ASSERT_NE(dialog, nullptr);
    dialog->refresh();
    EXPECT_TRUE(shown(u"openOrders.done"_qs));
    // ... but a waiter's order arrives before the dialog closes itself: the retry is refused and says so, once.
    const LocalOrder late = draft(6.0, 2);
    ASSERT_TRUE(fireSelfClose());
    ASSERT_TRUE(waitForDialogGone(u"openOrders"_qs));
    ASSERT_TRUE(waitUntil([&] { return enabled(u"close.submit"_qs); }));
    EXPECT_FALSE(shown(u"openOrders"_qs));
    EXPECT_EQ(textOf(u"close.error"_qs), u"Pay or empty the open order "_qs + late.name + u" first."_qs);
    ASSERT_EQ(blocks().size(), 1u);
    EXPECT_EQ(blocks().front().detail, late.name);
    EXPECT_FALSE(closed());
}

TEST_F(CloseSession, LeavingAfterARefusalClearsTheBlock)
{
    const LocalOrder bar = draft(12.0);
    CloseSessionScreen *screen = openClose();
    pressClose();
    ASSERT_NE(waitForDialog(u"openOrders"_qs), nullptr);
    click(u"openOrders.close"_qs);
    ASSERT_TRUE(waitForDialogGone(u"openOrders"_qs));
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(blocks().size(), 1u);
    EXPECT_FALSE(shown(u"close.error"_qs));
    EXPECT_TRUE(enabled(u"close.submit"_qs));
    click(u"close.back"_qs);
    EXPECT_EQ(stack().depth(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(blocks().empty());
    EXPECT_EQ(session().state, u"opened"_qs);
}

// Where the middle of `part` is drawn along the label's line, from the left, the line taking the direction the label
// gives it.
double drawnAt(const QLabel *label, const QString &part)
{
    const QString text = label->text();
    const int at = text.indexOf(part);
    EXPECT_GE(at, 0) << part.toStdString() << " in " << text.toStdString();
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(10000);
    layout.endLayout();
    return line.cursorToX(at + int(part.size()) / 2);
}

// A cash move's reason and the cashier's name each keep their own script's direction, and stand in the screen's
// reading order: the reason first (at the left in English, at the right in Arabic), whatever script either is in.
TEST_F(CloseSession, ACashMovesReasonAndNameStandInTheScreensReadingOrder)
{
    const Cashier omar{kCashierA, u"Omar"_qs, false};
    const QString arabicReason = u"مصروفات نثرية"_qs;
    sell().addCashMove(5.0, omar, arabicReason, m_session.uuid, u"out"_qs);
    sell().addCashMove(3.0, omar, u"Petty cash"_qs, m_session.uuid, u"out"_qs);
    for (const QString &language : {u"en"_qs, u"ar"_qs}) {
        SCOPED_TRACE(language.toStdString());
        setLanguage(language);
        delete m_stack.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        openClose();
        const bool reasonAtLeft = language == u"en"_qs;
        for (int index = 0; index < 2; ++index) {
            auto *amount = find<QLabel>(u"close.move.%1"_qs.arg(index));
            ASSERT_NE(amount, nullptr);
            QLabel *detail = nullptr;
            for (QLabel *label : amount->parentWidget()->findChildren<QLabel *>())
                if (label != amount)
                    detail = label;
            ASSERT_NE(detail, nullptr);
            const QString reason = index == 0 ? arabicReason : u"Petty cash"_qs;
            EXPECT_EQ(test::withoutDirectionMarks(detail->text()), reason + u" · Omar"_qs) << "the same words";
            EXPECT_EQ(drawnAt(detail, reason) < drawnAt(detail, u"Omar"_qs), reasonAtLeft) << reason.toStdString();
        }
    }
    setLanguage(u"en"_qs);
}

TEST_F(CloseSession, Screens)
{
    paidSale(42.5);
    paidSale(18.0, kCardMethodId);
    sell().addCashMove(20.0, amal(), u"Change float"_qs, m_session.uuid, u"in"_qs);
    sell().addCashMove(6.5, amal(), u"Milk"_qs, m_session.uuid, u"out"_qs);
    const LocalOrder bar = draft(23.0, 2);
    draft(9.5);
    saveScreens(u"close_session"_qs, [&]() -> QWidget * {
        delete m_stack.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CloseSessionScreen *screen = openClose();
        typeCounted(u"150"_qs);
        return screen;
    });
    // The lower half: the count, the notes and the buttons.
    saveScreens(u"close_session_bottom"_qs, [&]() -> QWidget * {
        delete m_stack.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CloseSessionScreen *screen = openClose();
        typeCounted(u"156"_qs);
        find<QLineEdit>(u"close.notes"_qs)->setText(u"Coins counted twice"_qs);
        for (QScrollArea *scroll : screen->findChildren<QScrollArea *>())
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        return screen;
    });
    // A product scanned into the count, then Close: the sentence that says why, over the notes left in place.
    saveScreens(u"close_session_scan"_qs, [&]() -> QWidget * {
        delete m_stack.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CloseSessionScreen *screen = openClose();
        typeCounted(u"150"_qs);
        clock().advance(std::chrono::seconds(1));
        strokes(scannerKeys(u"6281006282001"_qs, std::chrono::milliseconds(5), -1, std::chrono::milliseconds(0), {}));
        clock().advance(std::chrono::seconds(1));
        click(u"close.submit"_qs);
        for (QScrollArea *scroll : screen->findChildren<QScrollArea *>())
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        // The window: the sentence shows over it.
        return screen->window();
    });
    saveScreens(u"open_orders_dialog"_qs, [&]() -> QWidget * {
        delete m_stack.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *dialog = new OpenOrdersBlockDialog(scope(), m_session.uuid, openClose());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        QCoreApplication::processEvents();
        return dialog;
    });
    expectKeysAndNames(stack().top());
}

} // namespace
} // namespace zarvo
