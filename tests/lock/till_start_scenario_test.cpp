/*
 * Plays whole stretches of a till's day on the real home screen, where unlocking, opening a
 * session and locking again must lead from one page to the next. The tests act only through
 * widgets, scans and the cashier notifier, and wait for each page before touching it, because the
 * pages use the same key names. What was done is then checked in the store and at the back office.
 */
#include "support/screen_fixture.h"

#include "data/sales_tables.h"
#include "ui/home/sell_screen.h"
#include "ui/lock/lock_screen.h"
#include "ui/lock/open_session_view.h"

#include <QVBoxLayout>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

class TillStart : public test::ScreenFixture {
protected:
    void TearDown() override
    {
        QFuture<SyncReport> pass = syncWorker().run();
        // Does not stop on a timeout, so the base class can still tear down.
        EXPECT_TRUE(test::waitUntil([&] { return pass.isFinished(); }, 30s));
        ScreenFixture::TearDown();
    }
    // The till home as the program has it: the lock screen, the open-session view and the floor plan in turn.
    SellScreen *startTill()
    {
        QWidget &host = hostScreen();
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *home = new SellScreen(scope(), &host);
        layout->addWidget(home);
        home->setVisible(true);
        QCoreApplication::processEvents();
        return home;
    }
    enum class Page { lock, openSession, home };
    // Tells whether a page is really up. The lock page needs a visible lock screen besides the
    // state, and the home page may be either of two bodies, restaurant or retail.
    static bool showsPage(SellScreen *home, Page page)
    {
        switch (page) {
        case Page::lock:
            return home->showing() == SellScreen::Showing::lock && lockScreen(home);
        case Page::openSession:
            return home->showing() == SellScreen::Showing::home && home->body() == SellScreen::Body::openSession;
        case Page::home:
            return home->showing() == SellScreen::Showing::home &&
                   (home->body() == SellScreen::Body::restaurant || home->body() == SellScreen::Body::retail);
        }
        return false;
    }
    // Polls for up to ten seconds, since a page may change only after the click that caused it has
    // returned.
    bool waitForPage(SellScreen *home, Page page)
    {
        return test::waitUntil([&] { return showsPage(home, page); }, 10s);
    }
    // The lock screen in view, else null.
    static LockScreen *lockScreen(SellScreen *home)
    {
        // Looks for a visible one, because a lock screen may still exist while it is hidden.
        for (LockScreen *lock : home->findChildren<LockScreen *>())
            if (lock->isVisible())
                return lock;
        return nullptr;
    }
    void pressKeys(const QString &keys)
    {
        for (const QChar key : keys)
            click(u"numpad."_qs + key);
    }
};

// Amal signs in, opens a session with 150 and locks; then Majid opens the till on Amal's session,
// and his approval reaches the back office.
TEST_F(TillStart, UnlockOpenLockAndASupervisorOpensTheTill)
{
    // Amal worked this till last.
    db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(kCashierA));
    SellScreen *home = startTill();
    ASSERT_TRUE(showsPage(home, Page::lock));
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Amal"_qs);

    pressKeys(kPinA);
    click(u"lock.unlock"_qs);
    ASSERT_TRUE(waitForPage(home, Page::openSession));
    // The same key names now belong to the pad of the open-session view, so these digits are the
    // opening cash.
    pressKeys(u"150"_qs);
    type(u"open.pin"_qs, kPinA);
    click(u"open.submit"_qs);
    ASSERT_TRUE(waitForPage(home, Page::home));

    const std::optional<LocalSession> session = sell().openSession(kConfigId);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->openingCash, 150.0);
    EXPECT_EQ(session->cashierEmployeeId, std::optional<std::int64_t>(kCashierA));
    // The opening reaches the back office from the pass the view started.
    ASSERT_TRUE(test::waitUntil([&] { return backOffice().held(u"/session/open"_qs).count(session->uuid) == 1; }, 20s));

    click(u"sell.lock"_qs);
    ASSERT_TRUE(waitForPage(home, Page::lock));
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Amal"_qs);
    click(u"lock.supervisor"_qs);
    click(u"lock.employee.103"_qs);
    pressKeys(kManagerPin);
    click(u"lock.unlock"_qs);
    ASSERT_TRUE(waitForPage(home, Page::home));
    EXPECT_EQ(cashier().state(), (Cashier{kManager, u"Majid"_qs, true}));

    const std::vector<ApprovalLog> records = db().select<ApprovalLog>();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].action, u"supervisor_unlock"_qs);
    // The approval was made after the opening was sent, so another pass is run and waited for
    // before the back office is asked.
    QFuture<SyncReport> pass = syncWorker().run();
    ASSERT_TRUE(test::waitUntil([&] { return pass.isFinished(); }, 20s));
    const auto &held = backOffice().held(u"/approvals"_qs);
    // Checked before at() is used, which would throw for a missing uuid.
    ASSERT_EQ(held.count(records[0].uuid), 1u);
    EXPECT_EQ(held.at(records[0].uuid).value("action", ""), "supervisor_unlock");
    EXPECT_EQ(held.at(records[0].uuid).value("detail", ""), "Amal");
}

TEST_F(TillStart, EachLockIsAFreshLockScreen)
{
    openSession(kCashierA);
    // A different last employee shows that the session's owner decides the title, both now and
    // after the next lock.
    db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(kCashierB));
    SellScreen *home = startTill();
    // The session's owner, whoever worked last.
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Amal"_qs);
    // Puts this lock screen into supervisor mode before the badge opens the till, so a mode that
    // was carried over would show after the next lock.
    click(u"lock.supervisor"_qs);
    scan(kManagerBadge);
    ASSERT_TRUE(waitForPage(home, Page::home));
    // Locks through the notifier and not by the button, so the home screen has to follow the
    // change of state by itself.
    cashier().lock();
    ASSERT_TRUE(waitForPage(home, Page::lock));
    // Supervisor mode and typed digits do not survive a lock.
    LockScreen *lock = lockScreen(home);
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(lock->supervisorMode());
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Amal"_qs);
}

} // namespace
} // namespace zarvo
