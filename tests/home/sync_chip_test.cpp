#include "home_fixture.h"

#include "ui/home/sync_chip.h"
#include "ui/widgets/common_controls.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QEnterEvent>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

class SyncChips : public test::HomeFixture {
protected:
    SyncChip *showChip()
    {
        m_chip = new SyncChip(scope(), tickers(), &hostScreen());
        m_chip->move(20, 20);
        m_chip->show();
        QCoreApplication::processEvents();
        return m_chip;
    }
    void enter()
    {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(25, 25));
        QCoreApplication::sendEvent(m_chip, &event);
    }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(m_chip, &event);
    }
    void longPress()
    {
        QTest::mousePress(m_chip, Qt::LeftButton);
        fire(500ms);
        QTest::mouseRelease(m_chip, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    int dialogs() const
    {
        int count = 0;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->objectName() == u"pending.dialog"_qs && window->isVisible())
                ++count;
        return count;
    }
    void sync()
    {
        QFuture<SyncReport> pass = syncWorker().run();
        ASSERT_TRUE(test::waitUntil([&] { return pass.isFinished(); }));
        QCoreApplication::processEvents();
    }
    LocalOrder paidOrder()
    {
        const Cashier amal{kCashierA, u"Amal"_qs, false};
        const LocalOrder draft = sell().draftFor(amal, m_session.uuid);
        sell().addProduct(draft.uuid, product(kEspressoId));
        const LocalOrder order = sell().order(draft.uuid);
        sell().addPayment(draft.uuid, sell().paymentMethods(kConfigId).front(), order.amountTotal);
        return sell().validate(draft.uuid);
    }

    LocalSession m_session;
    QPointer<SyncChip> m_chip;
};

// The count follows the store and a tap uploads.
TEST_F(SyncChips, CountAndTap)
{
    signIn(kCashierA);
    showChip();
    EXPECT_EQ(textOf(u"sell.sync"_qs), u"All uploaded"_qs);
    m_session = openSession();
    paidOrder();
    QCoreApplication::processEvents();
    EXPECT_EQ(textOf(u"sell.sync"_qs), u"2 to upload"_qs);
    click(u"sell.sync"_qs);
    EXPECT_TRUE(test::waitUntil([&] { return textOf(u"sell.sync"_qs) == u"All uploaded"_qs; }));
    EXPECT_EQ(backOffice().held(u"/orders"_qs).size(), 1u);
}

// The online chip beside the count follows what the uploads find, with no probe in between (the test never lets
// the probe's pause pass): "Offline" once a pass finds the server gone, "Online" as soon as one reaches it again,
// before the count it uploads comes to "All uploaded".
TEST_F(SyncChips, TheOnlineChipFollowsWhatTheUploadsFind)
{
    signIn(kCashierA);
    m_session = openSession();
    SellScreen *home = startHome();
    OnlineChip *online = nullptr;
    for (QFrame *frame : home->findChildren<QFrame *>())
        if (auto *chip = dynamic_cast<OnlineChip *>(frame))
            online = chip;
    ASSERT_NE(online, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return scope().online().state() == std::optional(true); }));
    EXPECT_FALSE(online->showsOffline());
    const std::size_t pings = backOffice().requestsTo(u"/ping"_qs).size();
    // What the two chips show together at every new count.
    QStringList seen;
    const LivePtr<int> count = scope().pendingCount();
    QObject::connect(count.get(), &LiveBase::changed, online, [&] {
        seen << textOf(u"sell.sync"_qs) + (online->showsOffline() ? u" · Offline"_qs : u" · Online"_qs);
    });

    const quint16 port = backOffice().port();
    stopBackOffice();
    paidOrder();
    click(u"sell.sync"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return online->showsOffline(); }));
    EXPECT_EQ(textOf(u"sell.sync"_qs), u"2 to upload"_qs);

    backOffice().server().listen(QHostAddress::LocalHost, port);
    click(u"sell.sync"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return textOf(u"sell.sync"_qs) == u"All uploaded"_qs; }));
    EXPECT_FALSE(online->showsOffline());
    EXPECT_FALSE(seen.contains(u"All uploaded · Offline"_qs)) << seen.join(u" | "_qs).toStdString();
    EXPECT_TRUE(seen.contains(u"All uploaded · Online"_qs)) << seen.join(u" | "_qs).toStdString();
    EXPECT_EQ(backOffice().requestsTo(u"/ping"_qs).size(), pings);
}

// A count that cannot be read is not "All uploaded".
TEST_F(SyncChips, FailedCountSaysSo)
{
    showChip();
    db().rawStatement(u"ALTER TABLE local_cash_moves RENAME TO moved_away"_qs);
    signIn(kCashierA);
    m_session = openSession();
    QCoreApplication::processEvents();
    EXPECT_EQ(textOf(u"sell.sync"_qs), u"Upload state unknown"_qs);
    setLanguage(u"ar"_qs);
    EXPECT_EQ(textOf(u"sell.sync"_qs), u"حالة الرفع غير معروفة"_qs);
    setLanguage(u"en"_qs);
    db().rawStatement(u"ALTER TABLE moved_away RENAME TO local_cash_moves"_qs);
}

// Only a manager opens the details, by a long press or by resting the pointer 5 seconds; leaving restarts the
// wait; one dialog at a time.
TEST_F(SyncChips, ManagersOpenTheDetailsOnce)
{
    signIn(kCashierA);
    showChip();
    longPress();
    enter();
    fire(5s);
    EXPECT_EQ(dialogs(), 0) << "a cashier never opens the details";
    leave();

    cashier().lock();
    signIn(kManager);
    enter();
    ASSERT_EQ(running(5s).size(), 1u);
    leave();
    EXPECT_TRUE(running(5s).empty()) << "leaving cancels the wait";
    enter();
    ASSERT_EQ(running(5s).size(), 1u) << "coming back starts it again";
    fire(5s);
    ASSERT_NE(waitForDialog(u"pending.dialog"_qs), nullptr);
    EXPECT_TRUE(m_chip->detailsShowing());
    longPress();
    EXPECT_EQ(dialogs(), 1) << "no second dialog";
    click(u"pending.close"_qs);
    EXPECT_TRUE(waitForDialogGone(u"pending.dialog"_qs));
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_chip->detailsShowing());
    longPress();
    EXPECT_NE(waitForDialog(u"pending.dialog"_qs), nullptr);
}

// The dialog lists every waiting record with its reason: a refused order with the message alone, its copied line
// ending in the whole refusal; approvals are listed but not counted; "Sync now" loads the list again.
TEST_F(SyncChips, TheDialogListsWhyRecordsWait)
{
    signIn(kManager);
    showChip();
    click(u"sell.sync"_qs); // nothing to upload: a pass that changes nothing
    m_session = openSession(kManager);
    sync();
    const LocalOrder order = paidOrder();
    backOffice().refuseRecord(order.uuid, u"bad_tax"_qs, u"Tax missing: VAT"_qs);
    sync();
    sell().logApproval(u"no_sale"_qs, u"Majid"_qs, kManager, u"Drawer"_qs, u"Majid"_qs, m_session.uuid);
    QCoreApplication::processEvents();
    EXPECT_EQ(textOf(u"sell.sync"_qs), u"1 to upload"_qs) << "approvals are not counted";

    longPress();
    auto *dialog = qobject_cast<PendingUploadsDialog *>(waitForDialog(u"pending.dialog"_qs));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->items().has_value(); }));
    ASSERT_EQ(dialog->items()->size(), 2u);
    EXPECT_EQ(textOf(u"pending.title"_qs), u"Not on the server yet (2)"_qs);
    EXPECT_EQ(textOf(u"pending.reason."_qs + order.name), u"Refused by the server: Tax missing: VAT"_qs);
    EXPECT_TRUE(shown(u"pending.amount."_qs + order.name));
    // The name is drawn as its own isolate; the copied text below stays plain.
    EXPECT_EQ(textOf(u"pending.title."_qs + order.name), u"Order · \u2068"_qs + order.name + u"\u2069"_qs);
    click(u"pending.copy"_qs);
    const QStringList lines = QApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], u"Not on the server yet (2)"_qs);
    const QString refused = lines[1].startsWith(u"Order"_qs) ? lines[1] : lines[2];
    EXPECT_TRUE(refused.startsWith(u"Order | "_qs + order.name + u" | "_qs)) << refused.toStdString();
    EXPECT_TRUE(
        refused.endsWith(u" | Error | Refused by the server: Tax missing: VAT | [bad_tax: Tax missing: VAT]"_qs))
        << refused.toStdString();
    const QString approval = lines[1].startsWith(u"Order"_qs) ? lines[2] : lines[1];
    EXPECT_TRUE(approval.startsWith(u"Approval | "_qs)) << approval.toStdString();
    EXPECT_FALSE(approval.contains(u'[')) << approval.toStdString();

    // Accepted now: "Sync now" uploads and lists what is left.
    backOffice().acceptRecord(order.uuid);
    const int loads = static_cast<int>(dialog->items()->size());
    click(u"pending.syncNow"_qs);
    ASSERT_TRUE(test::waitUntil(
        [&] { return !dialog->syncing() && dialog->items() && dialog->items()->size() < std::size_t(loads); }));
    click(u"pending.close"_qs);
    EXPECT_TRUE(waitForDialogGone(u"pending.dialog"_qs));
}

// An upload pass that stopped on something other than a refusal says so above the list, until a pass ends well.
TEST_F(SyncChips, TheDialogShowsWhyUploadsStopped)
{
    signIn(kManager);
    showChip();
    backOffice().answer(u"/session/open"_qs, 200, Json{{"name", "POS/1"}});
    m_session = openSession(kManager);
    sync();

    longPress();
    auto *dialog = qobject_cast<PendingUploadsDialog *>(waitForDialog(u"pending.dialog"_qs));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->items().has_value(); }));
    EXPECT_TRUE(shown(u"pending.failure"_qs));
    EXPECT_EQ(textOf(u"pending.failure"_qs),
              u"The last upload stopped: FormatException: The session opening answer has no integer \"session_id\""
              u" (at session opening "_qs +
                  m_session.uuid + u")"_qs);

    backOffice().clearOverrides();
    click(u"pending.syncNow"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->syncing() && dialog->items() && dialog->items()->empty(); }));
    EXPECT_FALSE(shown(u"pending.failure"_qs));
    click(u"pending.close"_qs);
    EXPECT_TRUE(waitForDialogGone(u"pending.dialog"_qs));
}

TEST_F(SyncChips, ReasonTexts)
{
    const AppLocalizations &l10n = AppLocalizations::of(&hostScreen());
    PendingItem item;
    item.reason = PendingReason::refused;
    item.lastError = u"no_colon message"_qs;
    EXPECT_EQ(pending_text::reasonText(l10n, item), u"Refused by the server: no_colon message"_qs);
    item.lastError.reset();
    EXPECT_EQ(pending_text::reasonText(l10n, item), QString());
    item.reason = PendingReason::accessDenied;
    item.lastError = u"denied: Not allowed"_qs;
    EXPECT_EQ(pending_text::reasonText(l10n, item), u"The server refused access: Not allowed"_qs);
    EXPECT_EQ(pending_text::detailsText(l10n, {}, u"$"_qs), u"Not on the server yet (0)"_qs);
}

// An empty list says so and copies nothing.
TEST_F(SyncChips, EmptyList)
{
    signIn(kManager);
    showChip();
    longPress();
    auto *dialog = qobject_cast<PendingUploadsDialog *>(waitForDialog(u"pending.dialog"_qs));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->items().has_value(); }));
    EXPECT_TRUE(shown(u"pending.empty"_qs));
    EXPECT_EQ(textOf(u"pending.empty"_qs), u"Everything is on the server."_qs);
    EXPECT_FALSE(enabled(u"pending.copy"_qs));
    expectKeysAndNames(dialog);
}

} // namespace
} // namespace zarvo
