#include "support/screen_fixture.h"

#include "data/sales_tables.h"
#include "ui/lock/lock_gate.h"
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
        EXPECT_TRUE(test::waitUntil([&] { return pass.isFinished(); }, 30s));
        ScreenFixture::TearDown();
    }
    LockGate *startTill()
    {
        QWidget &host = hostScreen();
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *gate = new LockGate(scope(), {}, &host);
        layout->addWidget(gate);
        gate->show();
        QCoreApplication::processEvents();
        return gate;
    }
    bool waitForPage(LockGate *gate, LockGate::Showing showing)
    {
        return test::waitUntil([&] { return gate->showing() == showing && gate->page()->isVisible(); }, 10s);
    }
    void pressKeys(const QString &keys)
    {
        for (const QChar key : keys)
            click(u"numpad."_qs + key);
    }
};

TEST_F(TillStart, UnlockOpenLockAndASupervisorOpensTheTill)
{
    // Amal worked this till last.
    db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(kCashierA));
    LockGate *gate = startTill();
    ASSERT_EQ(gate->showing(), LockGate::Showing::lock);
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Amal"_qs);

    pressKeys(kPinA);
    click(u"lock.unlock"_qs);
    ASSERT_TRUE(waitForPage(gate, LockGate::Showing::openSession));
    pressKeys(u"150"_qs);
    type(u"open.pin"_qs, kPinA);
    click(u"open.submit"_qs);
    ASSERT_TRUE(waitForPage(gate, LockGate::Showing::home));

    const std::optional<LocalSession> session = sell().openSession(kConfigId);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->openingCash, 150.0);
    EXPECT_EQ(session->cashierEmployeeId, std::optional<std::int64_t>(kCashierA));
    // The opening reaches the back office from the pass the view started.
    ASSERT_TRUE(test::waitUntil([&] { return backOffice().held(u"/session/open"_qs).count(session->uuid) == 1; }, 20s));

    click(u"sell.lock"_qs);
    ASSERT_TRUE(waitForPage(gate, LockGate::Showing::lock));
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Amal"_qs);
    click(u"lock.supervisor"_qs);
    click(u"lock.employee.103"_qs);
    pressKeys(kManagerPin);
    click(u"lock.unlock"_qs);
    ASSERT_TRUE(waitForPage(gate, LockGate::Showing::home));
    EXPECT_EQ(cashier().state(), (Cashier{kManager, u"Majid"_qs, true}));

    const std::vector<ApprovalLog> records = db().select<ApprovalLog>();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].action, u"supervisor_unlock"_qs);
    QFuture<SyncReport> pass = syncWorker().run();
    ASSERT_TRUE(test::waitUntil([&] { return pass.isFinished(); }, 20s));
    const auto &held = backOffice().held(u"/approvals"_qs);
    ASSERT_EQ(held.count(records[0].uuid), 1u);
    EXPECT_EQ(held.at(records[0].uuid).value("action", ""), "supervisor_unlock");
    EXPECT_EQ(held.at(records[0].uuid).value("detail", ""), "Amal");
}

TEST_F(TillStart, EachLockIsAFreshLockScreen)
{
    openSession(kCashierA);
    db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(kCashierB));
    LockGate *gate = startTill();
    // The session's owner, whoever worked last.
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Amal"_qs);
    click(u"lock.supervisor"_qs);
    scan(kManagerBadge);
    ASSERT_TRUE(waitForPage(gate, LockGate::Showing::home));
    cashier().lock();
    ASSERT_TRUE(waitForPage(gate, LockGate::Showing::lock));
    // Supervisor mode and typed digits do not survive a lock.
    auto *lock = qobject_cast<LockScreen *>(gate->page());
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(lock->supervisorMode());
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Amal"_qs);
}

} // namespace
} // namespace zarvo
