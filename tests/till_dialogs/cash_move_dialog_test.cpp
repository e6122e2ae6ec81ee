/*
 * Drives the cash in / out dialog through its widgets, then checks what it left in the local
 * database and sent to the fake back office. A test calls open(), which hands back the still
 * running dialog coroutine, works on widgets found by object name, and gives the coroutine to
 * finish() for the result: true once a move is stored, false after Cancel. When a cash out needs
 * approval, a second dialog named "approve" opens over the first and has to be answered before the
 * flow can end. A stored move also starts an upload in the background, so its requests are waited
 * for rather than read at once.
 */
#include "till_fixture.h"

#include "support/artefacts.h"
#include "support/direction_marks.h"

#include "ui/till_dialogs/cash_move_dialog.h"

#include <QApplication>
#include <QPainter>

namespace zarvo {
namespace {

using test::waitUntil;

class CashMoveDialogs : public test::TillDialogFixture {
protected:
    // Returns the coroutine unfinished, once the dialog has been waited for, so that a test can
    // act on the widgets before it asks for the result.
    QCoro::Task<bool> open()
    {
        QCoro::Task<bool> flow = showCashMoveDialog(home(), m_session.uuid);
        waitForDialog(u"cash"_qs);
        return flow;
    }

    // Clears both fields first because type() adds to the text already there. An empty argument
    // therefore leaves its field empty, which is how the tests enter a missing amount or reason.
    void fill(const QString &amount, const QString &reason)
    {
        find<QLineEdit>(u"cash.amount"_qs)->clear();
        find<QLineEdit>(u"cash.reason"_qs)->clear();
        if (!amount.isEmpty())
            type(u"cash.amount"_qs, amount);
        if (!reason.isEmpty())
            type(u"cash.reason"_qs, reason);
    }

    // Cash moves save an upload pass that nobody awaits: it ends before the till goes.
    void TearDown() override
    {
        // The dialog hands out no future for the upload it starts, so the worker is asked for one
        // here. The wait has to come before the base TearDown.
        QFuture<SyncReport> pass = syncWorker().run();
        EXPECT_TRUE(waitUntil([&pass] { return pass.isFinished(); }));
        TillDialogFixture::TearDown();
    }
};

TEST_F(CashMoveDialogs, OpensOnCashOutWithTheAmountFocused)
{
    QCoro::Task<bool> flow = open();
    EXPECT_TRUE(find<QPushButton>(u"cash.out"_qs)->isChecked());
    EXPECT_FALSE(find<QPushButton>(u"cash.in"_qs)->isChecked());
    EXPECT_EQ(find<QDialog>(u"cash"_qs)->focusWidget(), find<QWidget>(u"cash.amount"_qs));
    EXPECT_FALSE(shown(u"cash.error"_qs));
    expectKeysAndNames(find<QDialog>(u"cash"_qs));
    // The language changes while the dialog is open: the amount field must stay left-to-right even
    // in an Arabic layout.
    setLanguage(u"ar"_qs);
    expectLeftToRight(find<QWidget>(u"cash.amount"_qs));
    setLanguage(u"en"_qs);
    click(u"cash.cancel"_qs);
    EXPECT_FALSE(finish(std::move(flow)));
    EXPECT_TRUE(cashMoves().empty());
}

TEST_F(CashMoveDialogs, InputIsCheckedInOrder)
{
    // The first two rows have both fields wrong and expect the amount's message, so the amount is
    // checked before the reason. Empty, zero, non-numeric and negative amounts share one message,
    // and a reason of spaces counts as missing.
    const struct {
        QString amount;
        QString reason;
        QString error;
    } cases[] = {
        {u""_qs, u""_qs, u"Enter an amount."_qs},          {u"0"_qs, u""_qs, u"Enter an amount."_qs},
        {u"abc"_qs, u"Rent"_qs, u"Enter an amount."_qs},   {u"-5"_qs, u"Rent"_qs, u"Enter an amount."_qs},
        {u"5"_qs, u"   "_qs, u"A reason is required."_qs},
    };
    QCoro::Task<bool> flow = open();
    // All rows run in the same open dialog; fill() removes the "1" that the previous round typed.
    for (const auto &c : cases) {
        fill(c.amount, c.reason);
        click(u"cash.save"_qs);
        EXPECT_EQ(textOf(u"cash.error"_qs), c.error) << c.amount.toStdString();
        // The error stays while the fields change.
        type(u"cash.amount"_qs, u"1"_qs);
        EXPECT_EQ(textOf(u"cash.error"_qs), c.error);
    }
    // A refused entry must not get as far as asking for approval.
    EXPECT_FALSE(shown(u"approve"_qs));
    click(u"cash.cancel"_qs);
    EXPECT_FALSE(finish(std::move(flow)));
    EXPECT_TRUE(cashMoves().empty());
}

TEST_F(CashMoveDialogs, ApprovedCashOutIsStoredRoundedAndTrimmed)
{
    QCoro::Task<bool> flow = open();
    // The comma is read as a decimal separator, so this amount is stored as 12.5.
    fill(u"12,5"_qs, u"  Rent  "_qs);
    click(u"cash.quick.petty"_qs);
    EXPECT_EQ(find<QLineEdit>(u"cash.reason"_qs)->text(), u"Petty cash"_qs) << "a quick reason replaces the text";
    // Leaves "Petty cash" followed by two spaces in the field; the detail and the stored reason
    // below come without them, so the text is trimmed on saving.
    type(u"cash.reason"_qs, u"  "_qs);
    click(u"cash.save"_qs);
    ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
    EXPECT_EQ(test::withoutDirectionMarks(textOf(u"approve.detail"_qs)), u"−12.5 · Petty cash"_qs);
    type(u"approve.pin"_qs, kManagerPin);
    pressEnter(u"approve.pin"_qs);
    EXPECT_TRUE(finish(std::move(flow)));

    const std::vector<LocalCashMove> moves = cashMoves();
    ASSERT_EQ(moves.size(), 1u);
    // The direction is kept in the type and the amount stays positive; the minus appears just in
    // the approval's detail.
    EXPECT_EQ(moves[0].type, u"out"_qs);
    EXPECT_DOUBLE_EQ(moves[0].amount, 12.5);
    EXPECT_EQ(moves[0].reason, u"Petty cash"_qs);
    EXPECT_EQ(moves[0].employeeName, u"Amal"_qs);
    const std::vector<ApprovalLog> approvals = db().select<ApprovalLog>();
    ASSERT_EQ(approvals.size(), 1u);
    EXPECT_EQ(approvals[0].action, u"cash_out"_qs);
    EXPECT_EQ(approvals[0].detail, u"−12.5 · Petty cash"_qs);
    EXPECT_EQ(approvals[0].orderName, std::nullopt);
    // The upload pass was started.
    EXPECT_TRUE(waitUntil([&] { return !backOffice().requestsTo(u"/cash_moves"_qs).empty(); }));
}

// What a person sees: the till's window with its open dialogs over it, each where it stands.
QImage onScreen(QWidget *window, const std::vector<QWidget *> &dialogs)
{
    QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    // Both geometries are in screen coordinates, so the difference is the dialog's place inside
    // the window's picture: a dialog at (300, 200) over a window at (100, 50) is drawn at (200,
    // 150). Later dialogs in the list cover earlier ones.
    for (QWidget *dialog : dialogs)
        painter.drawPixmap(dialog->geometry().topLeft() - window->geometry().topLeft(), dialog->grab());
    return image;
}

// The supervisor's approval over Cash in / out, in English on a light theme and in Arabic on a dark one: the cash
// dialog behind it is dimmed, so its "Cancel" no longer reads as one of the approval's own buttons.
TEST_F(CashMoveDialogs, TheApprovalStandsApartFromTheCashDialogBehindIt)
{
    for (const auto &[language, dark] : {std::pair{"en", false}, std::pair{"ar", true}}) {
        setLanguage(QString::fromLatin1(language));
        setDarkTheme(dark);
        QCoro::Task<bool> flow = open();
        QDialog *cash = find<QDialog>(u"cash"_qs);
        QWidget *cancel = find(u"cash.cancel"_qs);
        // Mapped into the cash dialog's own coordinates, which are also those of the pictures
        // grabbed from it.
        const QRect cancelBox(cancel->mapTo(cash, QPoint(0, 0)), cancel->size());
        // The reference picture has to be taken before Save brings up the approval.
        const QImage alone = cash->grab().toImage();
        fill(u"25"_qs, u"Petty cash"_qs);
        click(u"cash.save"_qs);
        QDialog *approve = waitForDialog(u"approve"_qs);
        ASSERT_NE(approve, nullptr);
        // Lets pending events run, so that the next grab shows the dialog as it looks behind the
        // approval.
        QCoreApplication::processEvents();
        const QImage behind = cash->grab().toImage();
        // The cash dialog's Cancel, where the approval does not cover it, is darker than while it was in front.
        const QPoint at = cancelBox.center();
        // Asks for a drop of more than a quarter: a luminance of 0.8 in front must fall below 0.6
        // behind. Being relative, the limit suits the light and the dark theme alike.
        EXPECT_LT(relativeLuminance(behind.pixelColor(at)), 0.75 * relativeLuminance(alone.pixelColor(at))) << language;
        test::keepArtefact(onScreen(&hostScreen(), {cash, approve}), u"dialogs"_qs,
                           u"approval_over_cash_"_qs + QString::fromLatin1(language) + (dark ? u"_dark"_qs : u""_qs));
        // Cancelling the approval leads back to the cash dialog, which needs its own Cancel before
        // the flow ends with false.
        click(u"approve.cancel"_qs);
        waitForDialogGone(u"approve"_qs);
        click(u"cash.cancel"_qs);
        EXPECT_FALSE(finish(std::move(flow)));
    }
    setLanguage(u"en"_qs);
    setDarkTheme(false);
}

// The approval record of a cash out is kept and sent as plain text; only the dialog draws it in isolates.
TEST_F(CashMoveDialogs, TheApprovalIsStoredAndSentWithoutDirectionMarks)
{
    // The sign is U+2212, the typographic minus, not the ASCII hyphen; a comparison with "-25"
    // would fail.
    const QString detail = QChar(0x2212) + u"25 · Petty cash"_qs;
    QCoro::Task<bool> flow = open();
    fill(u"25"_qs, u"Petty cash"_qs);
    click(u"cash.save"_qs);
    ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
    // U+2066 opens the isolate and U+2069 closes it, with the minus inside next to its digits.
    EXPECT_TRUE(textOf(u"approve.detail"_qs).contains(u"\u2066"_qs + QChar(0x2212) + u"25\u2069"_qs))
        << "drawn with the amount as one left-to-right unit";
    type(u"approve.pin"_qs, kManagerPin);
    pressEnter(u"approve.pin"_qs);
    EXPECT_TRUE(finish(std::move(flow)));

    const std::vector<ApprovalLog> approvals = db().select<ApprovalLog>();
    ASSERT_EQ(approvals.size(), 1u);
    EXPECT_EQ(approvals[0].detail, detail);
    EXPECT_FALSE(test::hasDirectionMarks(approvals[0].detail));

    // The upload pass the dialog started sends it as it is stored.
    ASSERT_TRUE(waitUntil([&] { return !backOffice().requestsTo(u"/approvals"_qs).empty(); }));
    const test::RecordedRequest sent = backOffice().requestsTo(u"/approvals"_qs).front();
    // The parsed value is compared with the stored detail, while the next check searches the whole
    // request body for marks.
    EXPECT_EQ(sent.json()["approvals"][0]["detail"], detail.toStdString());
    EXPECT_FALSE(test::hasDirectionMarks(QString::fromUtf8(sent.body)));
}

TEST_F(CashMoveDialogs, WhoIsAsked)
{
    // The limit is inclusive: a cash out of 20 passes without approval and 20.01 asks. A cash in
    // of 500 is far above it and still does not ask.
    Policies policies;
    policies.cashOutFreeUpTo = 20;
    setPolicies(policies);
    const struct {
        const char *type;
        QString amount;
        bool asks;
    } cases[] = {
        {"in", u"500"_qs, false},
        {"out", u"20"_qs, false},
        {"out", u"20.01"_qs, true},
    };
    for (const auto &c : cases) {
        // Moves pile up over the rounds, so each round compares with the count before it.
        const std::size_t before = cashMoves().size();
        QCoro::Task<bool> flow = open();
        click(u"cash."_qs + QLatin1String(c.type));
        fill(c.amount, u"Change float"_qs);
        click(u"cash.save"_qs);
        if (c.asks) {
            approveWithPin();
        }
        EXPECT_TRUE(finish(std::move(flow))) << c.amount.toStdString();
        ASSERT_EQ(cashMoves().size(), before + 1);
        // Approvals pile up too. The row that asks must stay last and be the only one, or the
        // expected 0 or 1 no longer fits.
        EXPECT_EQ(db().select<ApprovalLog>().size(), c.asks ? 1u : 0u) << c.amount.toStdString();
    }
    const std::vector<LocalCashMove> moves = cashMoves();
    EXPECT_EQ(std::count_if(moves.begin(), moves.end(), [](const auto &move) { return move.type == u"in"_qs; }), 1);
}

TEST_F(CashMoveDialogs, EnterInEitherFieldSaves)
{
    // Uses cash in, which needs no approval, so Enter alone can carry the flow to its end.
    for (const QString &field : {u"cash.amount"_qs, u"cash.reason"_qs}) {
        const std::size_t before = cashMoves().size();
        QCoro::Task<bool> flow = open();
        click(u"cash.in"_qs);
        fill(u"15"_qs, u"Change float"_qs);
        pressEnter(field);
        EXPECT_TRUE(finish(std::move(flow))) << field.toStdString();
        EXPECT_EQ(cashMoves().size(), before + 1) << field.toStdString();
    }
    // An entry that cannot be saved keeps the dialog open and says why.
    QCoro::Task<bool> flow = open();
    fill(QString(), u"Rent"_qs);
    pressEnter(u"cash.amount"_qs);
    EXPECT_EQ(textOf(u"cash.error"_qs), u"Enter an amount."_qs);
    click(u"cash.cancel"_qs);
    EXPECT_FALSE(finish(std::move(flow)));
}

TEST_F(CashMoveDialogs, RefusalKeepsTheDialogAndTwoQuickSavesStoreOneMove)
{
    QCoro::Task<bool> flow = open();
    fill(u"30"_qs, u"Bank deposit"_qs);
    click(u"cash.save"_qs);
    ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
    click(u"approve.cancel"_qs);
    waitForDialogGone(u"approve"_qs);
    // After a refusal the entry is still in the fields: the save further down, switched to cash
    // in, succeeds without filling them again.
    EXPECT_TRUE(shown(u"cash"_qs));
    EXPECT_TRUE(enabled(u"cash.save"_qs));
    EXPECT_FALSE(shown(u"cash.error"_qs));
    EXPECT_TRUE(cashMoves().empty());

    // Two presses in one turn of the event loop; a cash in needs nobody.
    click(u"cash.in"_qs);
    auto *save = find<QPushButton>(u"cash.save"_qs);
    // QAbstractButton::click() emits its signal directly, so the second press comes before the
    // event loop has run; just one move may result.
    save->click();
    save->click();
    EXPECT_TRUE(finish(std::move(flow)));
    EXPECT_EQ(cashMoves().size(), 1u);
}

TEST_F(CashMoveDialogs, AClosedSessionIsSaidInTheDialog)
{
    QCoro::Task<bool> flow = open();
    click(u"cash.in"_qs);
    fill(u"10"_qs, u"Change float"_qs);
    // Closes the session underneath the open dialog, after the fields are filled, so that the
    // refusal comes from saving and not from checking the input.
    sell().closeSession(m_session.uuid, std::nullopt, 100.0);
    click(u"cash.save"_qs);
    EXPECT_TRUE(waitUntil([&] { return textOf(u"cash.error"_qs) == u"The session is not open."_qs; }));
    EXPECT_TRUE(enabled(u"cash.save"_qs));
    // The typed amount survives the failure and Save is usable again, so the cashier loses
    // nothing.
    EXPECT_EQ(find<QLineEdit>(u"cash.amount"_qs)->text(), u"10"_qs);
    click(u"cash.cancel"_qs);
    EXPECT_FALSE(finish(std::move(flow)));
    EXPECT_TRUE(cashMoves().empty());
}

} // namespace
} // namespace zarvo
