/*
 * Drives the session bar over a stored open session: its texts, the handover to another cashier,
 * the cash drawer, the actions behind a policy rule, and the dialogs and screen it opens. Most
 * tests build the bar alone with showBar, click buttons by object name, then read the result from
 * the database, the printer, the saved reports or the snack bar. The handover test runs the whole
 * till home instead, and the guard test ends with the bar inside a Navigator. session() reads the
 * row anew at each call, so a test that edits the row builds a new bar afterwards.
 */
#include "session_fixture.h"

#include "sell/approval_codes.h"
#include "ui/home/sell_screen.h"
#include "ui/session/session_bar.h"
#include "ui/widgets/screen_flow.h"

#include <QLocale>
#include <QVBoxLayout>

namespace zarvo {
namespace {

using test::waitUntil;

class SessionBars : public test::SessionFixture {
protected:
    // The bar for the stored session, as the till home shows it above the page stack.
    SessionBar *showBar(bool manager, bool retail = false)
    {
        QWidget &host = hostScreen();
        // The old bar goes first, so a lookup by object name can't find its buttons beside the new
        // ones. On the first call the pointer is null and the delete does nothing.
        delete m_bar.data();
        m_bar = new SessionBar(
            scope(), session(), manager, [this] { ++m_newSales; }, retail, &host);
        // No layout manages the bar here, so it gets its size by hand and is raised above whatever
        // else the host holds.
        m_bar->setGeometry(0, 0, host.width(), 120);
        m_bar->show();
        m_bar->raise();
        QCoreApplication::processEvents();
        return m_bar;
    }

    void allow(PosAction action) { setPolicies(Policies{PolicyRules{{action, Rule::allow}}}); }

    QString openedAt() const
    {
        // The system's short time format decides between the two clocks: with an "ap" part in it
        // 14:05 is expected as "2:05 PM", otherwise as "14:05". The English locale below keeps AM
        // and PM in Latin letters on any machine.
        const bool twelve = QLocale::system().timeFormat(QLocale::ShortFormat).contains(u"ap"_qs, Qt::CaseInsensitive);
        return QLocale(QLocale::English)
            .toString(m_session.openedAt.toLocal().toQDateTime().time(), twelve ? u"h:mm AP"_qs : u"HH:mm"_qs);
    }

    // The chip's text without the marks that keep each part in its own direction.
    static std::string plain(QString text)
    {
        // The left-to-right isolate, the first-strong isolate and the mark that closes either.
        // This function takes the text itself and hides the fixture's plain(), which takes a
        // widget's key.
        for (const char16_t mark : {u'\u2066', u'\u2068', u'\u2069'})
            text.remove(QChar(mark));
        return text.toStdString();
    }

    QPointer<SessionBar> m_bar;
    int m_newSales = 0;
};

TEST_F(SessionBars, ChipsNameTheSessionAndItsCashier)
{
    showBar(false);
    EXPECT_EQ(plain(SessionBar::sessionText(m_bar, session())),
              QString(u"Open session · Opened by Amal · "_qs + openedAt()).toStdString());
    EXPECT_EQ(textOf(u"sell.sessionCashier.text"_qs), u"Cashier: Amal"_qs);

    LocalSessionsCompanion named;
    named.serverName = std::optional<QString>(u"Main bar/0042"_qs);
    // With the cashier's name cleared, the cashier chip must disappear, as the last check shows,
    // while the session text still names Amal as the opener.
    named.cashierName = QString();
    db().update(named, Query().eq(u"uuid"_qs, m_session.uuid));
    showBar(false);
    EXPECT_EQ(plain(SessionBar::sessionText(m_bar, session())),
              QString(u"Main bar/0042 · Opened by Amal · "_qs + openedAt()).toStdString());
    // In Arabic the time keeps the Western digits of the amounts and reads as one unit.
    setLanguage(u"ar"_qs);
    const QString arabic = SessionBar::sessionText(m_bar, session());
    // This range is the Arabic-Indic digits, none of which may appear.
    EXPECT_TRUE(std::none_of(arabic.begin(), arabic.end(), [](QChar c) {
        return c >= QChar(0x0660) && c <= QChar(0x0669);
    })) << arabic.toStdString();
    // Cuts "2:05 PM" down to "2:05", so the check doesn't depend on how Arabic writes the half of
    // the day. The isolate must stand directly before the first digit.
    const QString clock = openedAt().section(u' ', 0, 0);
    EXPECT_TRUE(arabic.contains(u"\u2066"_qs + clock)) << arabic.toStdString();
    setLanguage(u"en"_qs);
    EXPECT_FALSE(shown(u"sell.sessionCashier"_qs));
}

TEST_F(SessionBars, NewSaleTextFollowsTheModeAndTheShortcutKeys)
{
    showBar(false);
    EXPECT_EQ(textOf(u"sell.takeaway"_qs), u"Takeaway  (F2)"_qs);
    click(u"sell.takeaway"_qs);
    EXPECT_EQ(m_newSales, 1);
    showBar(false, true);
    EXPECT_EQ(textOf(u"sell.takeaway"_qs), u"New sale  (F2)"_qs);
    // No new showBar follows: the bar already on screen has to drop the key hint by itself.
    scope().shortcuts().setEnabled(false);
    EXPECT_EQ(textOf(u"sell.takeaway"_qs), u"New sale"_qs);
    click(u"sell.lockSession"_qs);
    EXPECT_FALSE(cashier().state());
}

TEST_F(SessionBars, OnlyManagersChangeTheCashierAndNeverToTheCurrentOne)
{
    showBar(false);
    EXPECT_FALSE(shown(u"sell.changeCashier"_qs));
    signIn(kManager);
    showBar(true);
    click(u"sell.changeCashier"_qs);
    ASSERT_NE(waitForDialog(u"cashier.pick"_qs), nullptr);
    // Amal holds the session, so she is left out, and so is the waiter; the manager may take it
    // over personally.
    EXPECT_FALSE(shown(u"cashier.pick.%1"_qs.arg(kCashierA)));
    EXPECT_TRUE(shown(u"cashier.pick.%1"_qs.arg(kCashierB)));
    EXPECT_TRUE(shown(u"cashier.pick.%1"_qs.arg(kManager)));
    EXPECT_FALSE(shown(u"cashier.pick.%1"_qs.arg(kWaiter)));
    click(u"cashier.pick.cancel"_qs);
    ASSERT_TRUE(waitForDialogGone(u"cashier.pick"_qs));
    // Cancelling leaves no trace: same cashier on the row, no approval record, and the manager
    // still signed in.
    EXPECT_EQ(session().cashierName, u"Amal"_qs);
    EXPECT_TRUE(approvals(ApprovalCode::changeCashier).empty());
    EXPECT_TRUE(cashier().state());
}

TEST_F(SessionBars, AManagerHandsTheSessionFromAmalToBadrAndTheTillAsksForBadrsPin)
{
    signIn(kManager);
    QWidget &host = hostScreen();
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    // The till home as the program has it, its session bar over the floor plan.
    auto *home = new SellScreen(scope(), &host);
    layout->addWidget(home);
    home->setVisible(true);
    ASSERT_TRUE(
        waitUntil([&] { return home->showing() == SellScreen::Showing::home && shown(u"sell.changeCashier"_qs); }));

    click(u"sell.changeCashier"_qs);
    ASSERT_NE(waitForDialog(u"cashier.pick"_qs), nullptr);
    click(u"cashier.pick.%1"_qs.arg(kCashierB));
    // A completed handover ends at the lock screen, since the manager must not stay signed in on
    // Badr's session.
    ASSERT_TRUE(waitUntil([&] { return home->showing() == SellScreen::Showing::lock && shown(u"lock.title"_qs); }));

    const LocalSession after = session();
    EXPECT_EQ(after.cashierEmployeeId, std::optional<std::int64_t>(kCashierB));
    EXPECT_EQ(after.cashierName, u"Badr"_qs);
    // The manager is both requester and approver, so no PIN dialog comes in between, yet exactly
    // one record is still written.
    const std::vector<ApprovalLog> records = approvals(ApprovalCode::changeCashier);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().detail, u"Amal → Badr"_qs);
    EXPECT_EQ(records.front().approvedBy, u"Majid"_qs);
    EXPECT_EQ(records.front().requestedBy, u"Majid"_qs);
    EXPECT_EQ(records.front().approverEmployeeId, std::optional<std::int64_t>(kManager));
    EXPECT_EQ(records.front().sessionUuid, std::optional<QString>(m_session.uuid));
    EXPECT_FALSE(records.front().orderName);
    EXPECT_FALSE(cashier().state());
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Badr"_qs);
}

TEST_F(SessionBars, AChangeOnAClosedSessionRecordsNothingAndKeepsTheTillOpen)
{
    signIn(kManager);
    showBar(true);
    // The session is closed behind the bar's back, after the bar was built. The picker therefore
    // still opens, and the refusal comes only when a cashier is chosen.
    sell().closeSession(m_session.uuid, std::nullopt, 100);
    click(u"sell.changeCashier"_qs);
    ASSERT_NE(waitForDialog(u"cashier.pick"_qs), nullptr);
    click(u"cashier.pick.%1"_qs.arg(kCashierB));
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), u"The session is not open."_qs);
    EXPECT_TRUE(approvals(ApprovalCode::changeCashier).empty());
    // The till locks after a successful change; a refused one must not sign the manager out.
    EXPECT_TRUE(cashier().state());
}

TEST_F(SessionBars, OpenDrawerTellsEachOutcomeOnce)
{
    allow(PosAction::noSale);
    showBar(false);
    // The counter printer opens its drawer.
    click(u"sell.noSale"_qs);
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), u"Cash drawer opened."_qs);
    EXPECT_TRUE(receiptPrinter().waitForJobs(1));

    // A second drawer printer that does not answer: one snack bar naming its failure.
    const quint16 closed = test::closedPort();
    // The counter printer stays in the table and still works, so this covers one success beside
    // one failure: the message has to start with the failure.
    db().insert(LocalPrintersCompanion::insert(u"Bar"_qs, {}, u"receipt"_qs, u"network"_qs,
                                               std::optional(u"127.0.0.1"_qs), std::int64_t(closed), std::nullopt,
                                               std::int64_t(80), u"raster"_qs, true, u"[]"_qs, true, true));
    // Without this the next wait would be satisfied at once by the previous message, and the check
    // would read old text.
    hideSnack(m_bar);
    click(u"sell.noSale"_qs);
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_TRUE(snackText().startsWith(u"Printing failed: Bar: "_qs)) << snackText().toStdString();
    EXPECT_FALSE(snackText().contains(u"; "_qs));

    // No drawer printer at all.
    LocalPrintersCompanion noDrawer;
    noDrawer.cashDrawer = false;
    // A Query without conditions matches every row, so both printers lose their drawer.
    db().update(noDrawer, Query());
    hideSnack(m_bar);
    click(u"sell.noSale"_qs);
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), u"No receipt printer with a cash drawer (Admin panel › Printers)."_qs);
}

TEST_F(SessionBars, GuardedActionsAskTheGateAndCloseSessionPushesTheScreen)
{
    // X report and kitchen consumption share the X report's rule.
    setPolicies(Policies{PolicyRules{{PosAction::xReport, Rule::approval}, {PosAction::noSale, Rule::approval}}});
    showBar(false);
    for (const QString &key : {u"sell.xreport"_qs, u"sell.consumption"_qs, u"sell.noSale"_qs}) {
        click(key);
        ASSERT_NE(waitForDialog(u"approve"_qs), nullptr) << key.toStdString();
        click(u"approve.cancel"_qs);
        ASSERT_TRUE(waitForDialogGone(u"approve"_qs));
        // The button comes back some time after the dialog has gone, so this waits before the next
        // round.
        ASSERT_TRUE(waitUntil([&] { return enabled(key); }));
    }
    // After three cancelled approvals nothing may have reached the printer or the reports folder.
    EXPECT_EQ(receiptPrinter().connections(), 0);
    EXPECT_TRUE(savedReports().isEmpty());

    allow(PosAction::xReport);
    click(u"sell.xreport"_qs);
    ASSERT_TRUE(waitUntil([&] { return savedReports().size() == 1; }));
    EXPECT_TRUE(savedReports().front().startsWith(u"X_"_qs));

    // The bar sits above the page stack in the till home; here the stack holds it as its home.
    delete m_bar.data();
    // Filling m_stack here makes stack() return this navigator instead of creating one with an
    // empty home. Depth 1 is the bar, so the pushed screen makes it 2.
    m_stack =
        new Navigator([this](QWidget *parent) { return new SessionBar(scope(), session(), false, {}, false, parent); },
                      &hostScreen());
    m_stack->setGeometry(hostScreen().rect());
    m_stack->show();
    QCoreApplication::processEvents();
    click(u"sell.close"_qs);
    ASSERT_TRUE(waitUntil([&] { return stack().depth() == 2; }));
    auto *screen = dynamic_cast<CloseSessionScreen *>(stack().top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->sessionUuid(), m_session.uuid);
}

TEST_F(SessionBars, TheTillDialogsOpenFromTheBar)
{
    // Kitchen consumption follows the X report's rule, so allowing it keeps an approval dialog
    // from coming up before the one expected.
    allow(PosAction::xReport);
    showBar(false);
    struct Case {
        QString button;
        QString dialog;
    };
    for (const Case &c : std::vector<Case>{{u"sell.orders"_qs, u"orders"_qs},
                                           {u"sell.refund"_qs, u"refund"_qs},
                                           {u"sell.cash"_qs, u"cash"_qs},
                                           {u"sell.consumption"_qs, u"consumption.dialog"_qs}}) {
        click(c.button);
        QDialog *dialog = waitForDialog(c.dialog);
        ASSERT_NE(dialog, nullptr) << c.button.toStdString();
        // A second press while the dialog is up does nothing.
        EXPECT_FALSE(m_bar->findChild<QPushButton *>(c.button)->isEnabled());
        dialog->reject();
        ASSERT_TRUE(waitForDialogGone(c.dialog));
        // Waiting for the button also proves that a rejected dialog doesn't leave it disabled.
        ASSERT_TRUE(waitUntil([&] { return m_bar->findChild<QPushButton *>(c.button)->isEnabled(); }));
    }
}

TEST_F(SessionBars, Screens)
{
    signIn(kManager);
    // Each call of this builder deletes the bar the previous call returned, so only the latest
    // pointer may be used.
    saveScreens(u"session_bar"_qs, [&]() -> QWidget * {
        SessionBar *bar = showBar(true);
        expectKeysAndNames(bar);
        return bar;
    });
}

} // namespace
} // namespace zarvo
