/*
 * Drives the dialog that signs a cashier in without their own PIN, either by a manager's PIN or by
 * an account's login and password. The fixture registers the accounts with the test back office.
 * Its open() starts the dialog and hands back a pending task, which each test settles with
 * finish() after submitting or cancelling: true means somebody was signed in, false that the
 * dialog was given up. The result is then compared with cashier().state(), so a test that signs in
 * more than once locks the cashier in between.
 */
#include "support/screen_fixture.h"

#include "base/sha1.h"
#include "data/master_data_repository.h"
#include "ui/approval/forgot_pin_dialog.h"

#include <QComboBox>
#include <QDialog>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

class ForgotPin : public test::ScreenFixture {
protected:
    ForgotPin()
    {
        // Each account holds a password, a name, a manager flag and an optional employee. Majid's
        // account name differs from his employee name on purpose, so a test can tell which of the
        // two ends up in the cashier state; "owner" and "temp" have no employee, and "temp" has no
        // name either.
        addAccount(u"amal"_qs, {u"a-pass"_qs, u"Amal"_qs, false, kCashierA});
        addAccount(u"badr"_qs, {u"b-pass"_qs, u"Badr"_qs, false, kCashierB});
        addAccount(u"majid"_qs, {u"m-pass"_qs, u"Majid Haddad"_qs, true, kManager});
        addAccount(u"owner"_qs, {u"o-pass"_qs, u"Owner"_qs, true, {}});
        addAccount(u"temp"_qs, {u"t-pass"_qs, {}, false, {}});
    }

    // Opens the dialog over the host screen, as the lock screen does.
    QCoro::Task<bool> open(std::optional<std::int64_t> who, bool owned, std::optional<std::vector<Employee>> list = {})
    {
        // Stays empty when no id is given. That is separate from the list: leaving out the list
        // means tillEmployees(), while passing an empty vector means a till with no employees.
        std::optional<Employee> employee;
        if (who)
            employee = this->employee(*who);
        auto showing =
            ForgotPinDialog::ask(&hostScreen(), approvalServices(), employee, list ? *list : tillEmployees(), owned);
        // The dialog must be up before the caller looks for its controls; the task stays pending
        // until the dialog ends.
        waitForDialog(u"forgot"_qs);
        return showing;
    }
    void removeManagerPin()
    {
        // Call this before open(), which takes the employee list at the moment it builds the
        // dialog.
        MasterDataRepository(db()).upsertRecord(
            u"hr.employee"_qs, Json{{"id", kManager}, {"name", "Majid"}, {"_role", "manager"}, {"_pin", nullptr}});
    }
    void signInWith(const QString &login, const QString &password)
    {
        // With no manager PIN the approval button is not shown and the password way is already
        // chosen, so there is nothing to switch.
        if (shown(u"forgot.mode.approval"_qs))
            click(u"forgot.mode.password"_qs);
        find<QLineEdit>(u"forgot.login"_qs)->clear();
        find<QLineEdit>(u"forgot.password"_qs)->clear();
        type(u"forgot.login"_qs, login);
        type(u"forgot.password"_qs, password);
        pressEnter(u"forgot.password"_qs);
    }
    bool waitForError(const QString &text)
    {
        // The text is compared as well as the visibility, so a different error does not end the
        // wait early.
        return test::waitUntil([&] { return shown(u"forgot.error"_qs) && textOf(u"forgot.error"_qs) == text; }, 20s);
    }
};

TEST_F(ForgotPin, WithoutAManagerPinOnlyTheAccountWayIsOffered)
{
    removeManagerPin();
    auto showing = open(kCashierA, false);
    EXPECT_FALSE(shown(u"forgot.mode.approval"_qs));
    EXPECT_TRUE(find<QPushButton>(u"forgot.mode.password"_qs)->isChecked());
    EXPECT_TRUE(shown(u"forgot.login"_qs));
    EXPECT_EQ(textOf(u"forgot.submit"_qs), u"Sign in"_qs);
    click(u"forgot.cancel"_qs);
    EXPECT_FALSE(finish(std::move(showing)));

    // A till without employees (signed in with the device PIN) likewise.
    auto empty = open({}, false, std::vector<Employee>{});
    EXPECT_FALSE(shown(u"forgot.mode.approval"_qs));
    pressEscape();
    EXPECT_FALSE(finish(std::move(empty)));
    EXPECT_FALSE(cashier().state());
}

TEST_F(ForgotPin, AnOwnedSessionOpensOnlyForItsCashier)
{
    auto showing = open(kCashierA, true);
    EXPECT_TRUE(find<QPushButton>(u"forgot.mode.approval"_qs)->isChecked());
    auto *who = find<QComboBox>(u"forgot.who"_qs);
    EXPECT_EQ(who->count(), 1);
    EXPECT_EQ(who->currentText(), u"Amal"_qs);
    EXPECT_FALSE(who->isEnabled());
    EXPECT_EQ(textOf(u"forgot.manager"_qs), u"Majid"_qs);
    EXPECT_EQ(textOf(u"forgot.submit"_qs), u"Approve"_qs);

    // A refused PIN leaves the dialog open and its task pending, so the same dialog is used for
    // the second try below.
    type(u"forgot.managerPin"_qs, u"1234"_qs);
    click(u"forgot.submit"_qs);
    EXPECT_EQ(textOf(u"forgot.error"_qs), u"Wrong PIN"_qs);
    EXPECT_EQ(textOf(u"forgot.managerPin"_qs), u"1234"_qs) << "the fields keep their text";
    EXPECT_FALSE(cashier().state());

    // Switching the way clears the error.
    click(u"forgot.mode.password"_qs);
    EXPECT_FALSE(shown(u"forgot.error"_qs));
    click(u"forgot.mode.approval"_qs);

    // The refused PIN is still in the field, and the right one would otherwise be typed after it.
    find<QLineEdit>(u"forgot.managerPin"_qs)->clear();
    type(u"forgot.managerPin"_qs, kManagerPin);
    pressEnter(u"forgot.managerPin"_qs);
    EXPECT_TRUE(finish(std::move(showing)));
    // The manager only approves: the cashier signed in is Amal, without manager rights.
    EXPECT_EQ(cashier().state(), (Cashier{kCashierA, u"Amal"_qs, false}));
    EXPECT_EQ(db().getValue(CashierNotifier::lastEmployeeKey()), std::optional(u"101"_qs));
    EXPECT_TRUE(db().select<ApprovalLog>().empty()) << "no record is written";
}

TEST_F(ForgotPin, WithoutAnOwnerAnyCashierCanBeChosen)
{
    signIn(kCashierB);
    auto showing = open({}, false);
    auto *who = find<QComboBox>(u"forgot.who"_qs);
    EXPECT_TRUE(who->isEnabled());
    EXPECT_EQ(who->count(), 3);
    EXPECT_EQ(who->currentText(), u"Amal"_qs) << "the first of the list";
    who->setCurrentIndex(who->findText(u"Badr"_qs));
    type(u"forgot.managerPin"_qs, kManagerPin);
    click(u"forgot.submit"_qs);
    EXPECT_TRUE(finish(std::move(showing)));
    EXPECT_EQ(cashier().state()->name, u"Badr"_qs);
}

TEST_F(ForgotPin, AccountsOfAnOwnedSession)
{
    struct Case {
        QString login, password;
        std::optional<Cashier> signedIn;
        QString error;
    };
    // The session belongs to Amal. Badr is refused although his password is right, while the two
    // manager accounts get in. Majid appears under his employee name, not "Majid Haddad", and the
    // owner has a name but no employee id.
    const Case cases[] = {
        {u"badr"_qs, u"b-pass"_qs, {}, u"This session belongs to another cashier."_qs},
        {u"amal"_qs, u"wrong"_qs, {}, u"Wrong username or password."_qs},
        {u"majid"_qs, u"m-pass"_qs, Cashier{kManager, u"Majid"_qs, true}, {}},
        {u"owner"_qs, u"o-pass"_qs, Cashier{std::nullopt, u"Owner"_qs, true}, {}},
        {u"amal"_qs, u"a-pass"_qs, Cashier{kCashierA, u"Amal"_qs, false}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.login.toStdString());
        // Drops the cashier signed in by the previous row, so that row's state cannot pass for
        // this one's.
        cashier().lock();
        auto showing = open(kCashierA, true);
        signInWith(c.login, c.password);
        if (c.signedIn) {
            EXPECT_TRUE(finish(std::move(showing)));
            EXPECT_EQ(cashier().state(), c.signedIn);
        } else {
            EXPECT_TRUE(waitForError(c.error));
            EXPECT_TRUE(enabled(u"forgot.submit"_qs));
            EXPECT_FALSE(cashier().state());
            // A refusal keeps the dialog open, so it has to be cancelled for the task to finish.
            click(u"forgot.cancel"_qs);
            EXPECT_FALSE(finish(std::move(showing)));
        }
    }
}

TEST_F(ForgotPin, AnAccountWithoutEmployeeSignsInByTheBackOfficesName)
{
    signIn(kCashierB);
    auto showing = open({}, false);
    // The spaces around the login are deliberate: it must still match "temp", and the cashier's
    // name must come out without them.
    signInWith(u" temp "_qs, u"t-pass"_qs);
    EXPECT_TRUE(finish(std::move(showing)));
    EXPECT_EQ(cashier().state(), (Cashier{std::nullopt, u"temp"_qs, false})) << "named by the typed login";
}

TEST_F(ForgotPin, OfflineAndBusy)
{
    auto showing = open(kCashierA, true);
    // Holding the answer keeps the check in flight, so the busy state can be observed; the Enter
    // pressed meanwhile must not send a second request.
    backOffice().holdAnswers();
    signInWith(u"amal"_qs, u"a-pass"_qs);
    EXPECT_TRUE(test::waitUntil([&] { return !backOffice().requestsTo(u"/auth/verify"_qs).empty(); }));
    EXPECT_FALSE(enabled(u"forgot.submit"_qs));
    pressEnter(u"forgot.password"_qs);
    backOffice().releaseAnswers();
    EXPECT_TRUE(finish(std::move(showing)));
    EXPECT_EQ(backOffice().requestsTo(u"/auth/verify"_qs).size(), 1u) << "one check at a time";

    cashier().lock();
    auto offline = open(kCashierA, true);
    // Stopped only once the dialog is open, so it is the sign-in itself that fails, with a message
    // of its own rather than the wrong-password one.
    stopBackOffice();
    signInWith(u"amal"_qs, u"a-pass"_qs);
    EXPECT_TRUE(waitForError(u"Saving needs a connection to the server."_qs));
    EXPECT_TRUE(enabled(u"forgot.submit"_qs));
    click(u"forgot.cancel"_qs);
    EXPECT_FALSE(finish(std::move(offline)));
}

} // namespace
} // namespace zarvo
