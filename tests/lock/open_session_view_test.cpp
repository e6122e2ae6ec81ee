/*
 * Fills in and submits the till's open-session view through its widgets, then reads the stored
 * LocalSession and ApprovalLog rows to see what came of it. The usual course is to sign somebody
 * in, show the view, choose a cashier, enter the cash and the PIN, and submit. Two people matter
 * throughout: the one signed in and the cashier the session is opened for. Whose PIN is accepted,
 * who is signed in afterwards and whether an approval is recorded all depend on how the two
 * relate. The view is built after the sign-in, because it preselects the signed-in employee.
 */
#include "support/screen_fixture.h"

#include "base/sha1.h"
#include "data/master_data_repository.h"
#include "data/sales_tables.h"
#include "data/settings_tables.h"
#include "ui/lock/open_session_view.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

// Holds one open-session view at a time on the host screen, and reads sessions and approvals
// straight from the store, so the tests check what was saved and not only what is shown.
class OpenSession : public test::ScreenFixture {
protected:
    // A sync pass the screens started in the background ends before the till goes: a pass must not outlive its
    // store.
    void TearDown() override
    {
        QFuture<SyncReport> pass = syncWorker().run();
        // A timeout fails the test without leaving the function, so the base class still tears
        // down.
        EXPECT_TRUE(test::waitUntil([&] { return pass.isFinished(); }, 30s));
        ScreenFixture::TearDown();
    }
    // Builds a new view on every call, with an empty pad and the cashier taken from the current
    // sign-in. Sign in or change employees before calling it.
    OpenSessionView *showView()
    {
        QWidget &host = hostScreen();
        // The host keeps its layout from one view to the next, as Qt gives a widget only one.
        if (!host.layout()) {
            auto *layout = new QVBoxLayout(&host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        // Removes the old view first, so its widgets cannot be found under the names the new ones
        // use. Deleting the null pointer of the first call does nothing.
        delete m_view.data();
        m_view = new OpenSessionView(scope(), &host);
        host.layout()->addWidget(m_view);
        m_view->show();
        QCoreApplication::processEvents();
        return m_view;
    }
    // Takes one list entry for each key, named as on the pad, so digits, the point and the back
    // key can be mixed.
    void pressKeys(const QStringList &keys)
    {
        for (const QString &key : keys)
            click(u"numpad."_qs + key);
    }
    // The amount as shown, without the marks that keep it left to right.
    QString amount()
    {
        QString text = textOf(u"open.amount"_qs);
        // The marks are invisible but count in a comparison: with them left in, the text would
        // look like "SR12.50" and still not equal it.
        text.remove(QChar(0x2066)).remove(QChar(0x2069));
        return text;
    }
    // Picks a cashier as a user would. An ASSERT here leaves only this helper; the test that
    // called it goes on, already marked as failed.
    void chooseCashier(const QString &name)
    {
        auto *box = find<QComboBox>(u"open.cashier"_qs);
        ASSERT_NE(box, nullptr);
        const int index = box->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        box->setCurrentIndex(index);
        // Setting the index from code does not emit activated, which QComboBox keeps for a choice
        // made by the user, so it is emitted by hand.
        Q_EMIT box->activated(index);
    }
    // Rewrites an employee with a new PIN, stored as its hash, or with a null PIN for an employee
    // who has none.
    void setPin(std::int64_t id, const char *name, const char *role, std::optional<QString> pin)
    {
        Json record = {{"id", id}, {"name", name}, {"_role", role}};
        record["_pin"] = pin ? Json(sha1Hex(*pin).toStdString()) : Json(nullptr);
        MasterDataRepository(db()).upsertRecord(u"hr.employee"_qs, record);
    }
    std::vector<LocalSession> sessions() { return db().select<LocalSession>(); }
    std::vector<ApprovalLog> approvals() { return db().select<ApprovalLog>(); }

    QPointer<OpenSessionView> m_view;
};

TEST_F(OpenSession, PadKeysMakeTheOpeningCash)
{
    // The text is what the keys built, the shown amount is that text as money. In "12.509" the
    // third decimal is ignored, which leaves "12.50". A lone point becomes "0." and shows as
    // SR0.00. A leading 0 gives way to the next digit, unlike on the PIN pad, where it stays.
    const struct {
        QStringList keys;
        QString text, shown;
    } cases[] = {
        {{}, u""_qs, u"SR0.00"_qs},
        {{u"1"_qs, u"2"_qs, u"."_qs, u"5"_qs, u"0"_qs, u"9"_qs}, u"12.50"_qs, u"SR12.50"_qs},
        {{u"."_qs}, u"0."_qs, u"SR0.00"_qs},
        {{u"0"_qs, u"5"_qs}, u"5"_qs, u"SR5.00"_qs},
        {{u"1"_qs, u"5"_qs, u"0"_qs, u"⌫"_qs}, u"15"_qs, u"SR15.00"_qs},
    };
    signIn(kCashierA);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys.join(u' ').toStdString());
        // A new view for each row, so the digits of the last one do not run into the next.
        showView();
        pressKeys(c.keys);
        EXPECT_EQ(m_view->openingText(), c.text);
        EXPECT_EQ(amount(), c.shown);
    }
    // The view is built again after the change of language, so its texts and direction are made
    // for Arabic, where the amount must still read from left to right.
    setLanguage(u"ar"_qs);
    showView();
    expectLeftToRight(find<QLabel>(u"open.amount"_qs), u"the amount in Arabic"_qs);
}

TEST_F(OpenSession, TheSignedInEmployeeOpensWithTheirPin)
{
    signIn(kCashierA);
    showView();
    EXPECT_EQ(textOf(u"open.cashier"_qs), u"Amal"_qs);
    EXPECT_EQ(find<QComboBox>(u"open.cashier"_qs)->count(), 3) << "every employee but the waiter";
    expectKeysAndNames(m_view);
    pressKeys({u"1"_qs, u"5"_qs, u"0"_qs});
    // Spaces around the PIN are ignored when it is checked, while those around the notes are kept,
    // as the stored notes below show.
    type(u"open.pin"_qs, u" 1111 "_qs);
    type(u"open.notes"_qs, u"  float checked "_qs);
    click(u"open.submit"_qs);

    const std::vector<LocalSession> opened = sessions();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].cashierEmployeeId, std::optional<std::int64_t>(kCashierA));
    EXPECT_EQ(opened[0].cashierName, u"Amal"_qs);
    EXPECT_EQ(opened[0].openingCash, 150.0);
    EXPECT_EQ(opened[0].openingNotes, std::optional(u"  float checked "_qs));
    EXPECT_EQ(opened[0].configId, kConfigId);
    EXPECT_TRUE(approvals().empty());
    // The opening goes to the back office without being waited for.
    EXPECT_TRUE(test::waitUntil([&] { return backOffice().held(u"/session/open"_qs).size() == 1; }, 20s));
}

// The opening cash comes from the pad alone: typed on the keyboard with no field chosen, before and after pad
// taps, digits go to the PIN field, and its Enter opens.
TEST_F(OpenSession, TheKeyboardTypesThePinNeverTheCash)
{
    signIn(kCashierA);
    showView();
    // The PIN field goes from "1" to "111" by the keyboard, back to "11" with Backspace and to
    // "111" again. The taps in between make only the cash, "120". The last "1" and the line end
    // then complete the PIN and submit it.
    keys(u"1"_qs);
    pressKeys({u"1"_qs, u"2"_qs, u"0"_qs});
    keys(u"11"_qs);
    pressKey(Qt::Key_Backspace);
    keys(u"1"_qs);
    EXPECT_EQ(m_view->openingText(), u"120"_qs);
    EXPECT_EQ(find<QLineEdit>(u"open.pin"_qs)->text(), u"111"_qs);
    keys(u"1\n"_qs);
    const std::vector<LocalSession> opened = sessions();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].openingCash, 120.0);
    EXPECT_EQ(opened[0].cashierEmployeeId, std::optional<std::int64_t>(kCashierA));
}

TEST_F(OpenSession, AnUntouchedPadOpensWithNothing)
{
    // Done before the view is built. The signed-in employee is somebody else, so this also covers
    // opening for a chosen cashier.
    setPin(kCashierA, "Amal", "cashier", std::nullopt);
    signIn(kCashierB);
    showView();
    chooseCashier(u"Amal"_qs);
    // Nothing typed: an employee without a PIN needs none.
    click(u"open.submit"_qs);
    const std::vector<LocalSession> opened = sessions();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].cashierEmployeeId, std::optional<std::int64_t>(kCashierA));
    EXPECT_EQ(opened[0].openingCash, 0.0);
    // The chosen cashier takes over the till: Badr was signed in, and after the opening it is
    // Amal.
    EXPECT_EQ(cashier().state(), (Cashier{kCashierA, u"Amal"_qs, false}));
}

TEST_F(OpenSession, AManagerOpensForAnotherEmployee)
{
    signIn(kManager);
    showView();
    EXPECT_EQ(textOf(u"open.cashier"_qs), u"Majid"_qs);
    chooseCashier(u"Amal"_qs);
    // The manager's own PIN is accepted in place of Amal's, and this is what makes the opening an
    // override with a record.
    type(u"open.pin"_qs, kManagerPin);
    pressEnter(u"open.pin"_qs);

    const std::vector<LocalSession> opened = sessions();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].cashierEmployeeId, std::optional<std::int64_t>(kCashierA));
    EXPECT_EQ(opened[0].cashierName, u"Amal"_qs);
    EXPECT_EQ(cashier().state(), (Cashier{kManager, u"Majid"_qs, true})) << "the manager stays signed in";
    const std::vector<ApprovalLog> records = approvals();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].action, u"open_override"_qs);
    EXPECT_EQ(records[0].detail, u"Amal"_qs);
    EXPECT_EQ(records[0].approvedBy, u"Majid"_qs);
    EXPECT_EQ(records[0].requestedBy, u"Majid"_qs);
    EXPECT_EQ(records[0].approverEmployeeId, std::optional<std::int64_t>(kManager));
    // The record points to the session that was just opened, so the two can be matched by uuid.
    EXPECT_EQ(records[0].sessionUuid, std::optional(opened[0].uuid));
    EXPECT_FALSE(records[0].orderName);
}

TEST_F(OpenSession, WrongPins)
{
    // Each row pairs a signed-in employee with a chosen cashier and a PIN that is valid for
    // neither purpose. In the third row Badr's PIN is right for Badr, but he is no manager, so it
    // does not open for Amal.
    const struct {
        const char *name;
        std::int64_t signedIn;
        bool managerWithoutPin;
        QString choose, pin;
    } cases[] = {
        {"a manager without a PIN of his own", kManager, true, u"Amal"_qs, kManagerPin},
        {"a manager on himself", kManager, false, u"Majid"_qs, u"1234"_qs},
        {"a cashier's PIN for another", kCashierB, false, u"Amal"_qs, kPinB},
        {"a wrong PIN of one's own", kCashierA, false, u"Amal"_qs, u"0000"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the manager's PIN away before he signs in. The PIN typed in this row then matches
        // nothing, though it is the one he normally has.
        if (c.managerWithoutPin)
            setPin(kManager, "Majid", "manager", std::nullopt);
        signIn(c.signedIn);
        showView();
        chooseCashier(c.choose);
        type(u"open.pin"_qs, c.pin);
        click(u"open.submit"_qs);
        EXPECT_EQ(textOf(u"open.error"_qs), u"Wrong PIN"_qs);
        EXPECT_EQ(textOf(u"open.pin"_qs), c.pin) << "the PIN stays";
        EXPECT_TRUE(sessions().empty());
        EXPECT_TRUE(approvals().empty());
        // The rows share one store, so the manager gets his PIN back; otherwise the second row
        // would meet a manager without one.
        setPin(kManager, "Majid", "manager", kManagerPin);
    }
}

TEST_F(OpenSession, AFailedOpenShowsASnackBarAndClearsBusy)
{
    signIn(kCashierA);
    showView();
    // Another till opened the configuration meanwhile.
    openSession(kCashierB);
    type(u"open.pin"_qs, kPinA);
    click(u"open.submit"_qs);
    EXPECT_EQ(snackText(), u"A session is already open on this till."_qs);
    // Both buttons work again after the failure, so the user can go on without leaving the view.
    // The one session left is the other till's.
    EXPECT_TRUE(enabled(u"open.submit"_qs));
    EXPECT_TRUE(enabled(u"open.forgotPin"_qs));
    EXPECT_EQ(sessions().size(), 1u);
}

TEST_F(OpenSession, EnterTwiceOpensOneSession)
{
    signIn(kCashierA);
    showView();
    type(u"open.pin"_qs, kPinA);
    pressEnter(u"open.pin"_qs);
    // The view stays in place here after the session is open, so the second Enter really reaches
    // it. It must neither open another session nor bring up the message that one is already open.
    pressEnter(u"open.pin"_qs);
    EXPECT_EQ(sessions().size(), 1u);
    EXPECT_TRUE(snackText().isEmpty()) << snackText().toStdString();
}

TEST_F(OpenSession, ADeviceSignInMustChooseTheCashier)
{
    ASSERT_TRUE(cashier().unlockDevice(u""_qs, true, u"Administrator"_qs));
    showView();
    // The administrator has no employee to preselect, and -1 is how a QComboBox says that nothing
    // is chosen.
    EXPECT_EQ(find<QComboBox>(u"open.cashier"_qs)->currentIndex(), -1);
    click(u"open.submit"_qs);
    // The missing cashier is what gets reported, though no PIN was typed either.
    EXPECT_EQ(textOf(u"open.error"_qs), u"Choose the cashier."_qs);
    EXPECT_TRUE(sessions().empty());
}

// With no employees the view hides the cashier list and checks what is typed against the device
// PIN.
TEST_F(OpenSession, WithoutEmployeesTheDevicePinOpens)
{
    db().remove<Employee>();
    ASSERT_TRUE(cashier().unlockDevice(u""_qs, true, u"Administrator"_qs));
    db().setValue(CashierNotifier::devicePinKey(), sha1Hex(u"0000"_qs));
    showView();
    EXPECT_FALSE(shown(u"open.cashier"_qs));
    type(u"open.pin"_qs, u"1234"_qs);
    click(u"open.submit"_qs);
    EXPECT_EQ(textOf(u"open.error"_qs), u"Wrong PIN"_qs);
    EXPECT_TRUE(sessions().empty());

    // No device PIN: any PIN.
    db().remove<KeyValue>(Query().eq(u"key"_qs, CashierNotifier::devicePinKey()));
    // The field still holds "1234", which was refused a moment ago. With the setting gone the same
    // PIN now opens.
    click(u"open.submit"_qs);
    const std::vector<LocalSession> opened = sessions();
    ASSERT_EQ(opened.size(), 1u);
    // The session has no employee id and takes its name from the device sign-in.
    EXPECT_FALSE(opened[0].cashierEmployeeId);
    EXPECT_EQ(opened[0].cashierName, u"Administrator"_qs);
}

// Badr is signed in and Amal is chosen, so the dialog asks about Amal. The manager's PIN there
// signs Amal in and opens the session with no second submit and no PIN of his own. No override is
// recorded, unlike when the manager opens it himself.
TEST_F(OpenSession, ForgotPinThenOpensWithoutACheck)
{
    signIn(kCashierB);
    showView();
    chooseCashier(u"Amal"_qs);
    click(u"open.forgotPin"_qs);
    waitForDialog(u"forgot"_qs);
    EXPECT_EQ(textOf(u"forgot.who"_qs), u"Amal"_qs);
    type(u"forgot.managerPin"_qs, kManagerPin);
    pressEnter(u"forgot.managerPin"_qs);
    EXPECT_TRUE(waitForDialogGone(u"forgot"_qs));
    // The opening follows the closing of the dialog, so it is waited for.
    EXPECT_TRUE(test::waitUntil([&] { return sessions().size() == 1; }, 10s));
    EXPECT_EQ(sessions()[0].cashierEmployeeId, std::optional<std::int64_t>(kCashierA));
    EXPECT_EQ(cashier().state(), (Cashier{kCashierA, u"Amal"_qs, false}));
    EXPECT_TRUE(approvals().empty());
}

TEST_F(OpenSession, Screens)
{
    signIn(kCashierA);
    // As tall as the till's body under its bar, so the whole card shows.
    hostScreen().resize(1024, 800);
    // The view and the typed 150 are made again on every call, so each picture shows the same
    // amount.
    saveScreens(u"open_session"_qs, [&] {
        showView();
        pressKeys({u"1"_qs, u"5"_qs, u"0"_qs});
        // A changed line settles its layout over two turns of the event loop.
        QCoreApplication::processEvents();
        return static_cast<QWidget *>(m_view);
    });
}

} // namespace
} // namespace zarvo
