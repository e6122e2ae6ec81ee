/*
 * Tests the gate that decides whether a till action may go ahead. A test sets the policies,
 * settings and cashier, starts authorize over a host screen, plays the person at the dialog, and
 * collects the yes or no with finish. It then reads the approval table, because a supervisor's
 * approval must leave one row there, while refusals and actions that need no approval leave none.
 * The setup has to come before the call, since a QCoro task starts running at once. A derived
 * fixture takes away the manager's PIN, so that approval goes through back-office accounts checked
 * over the network.
 */
#include "support/direction_marks.h"
#include "support/gate.h"
#include "support/screen_fixture.h"

#include "base/sha1.h"
#include "data/master_data_repository.h"
#include "sell/approval_codes.h"
#include "ui/approval/authorize.h"
#include "ui/approval/pos_action_log.h"
#include "ui/approval/supervisor_approval_dialog.h"
#include "ui/widgets/screen_flow.h"

#include <QDialog>
#include <QLineEdit>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

class Authorize : public test::ScreenFixture {
protected:
    // The session is opened before any test body runs, so that records can be checked against its
    // uuid.
    Authorize() { m_session = openSession(); }

    // Stores an employee as the back office sends it.
    void putEmployee(std::int64_t id, const char *name, const char *role, std::optional<QString> pin,
                     std::optional<QString> badge)
    {
        Json record = {{"id", id}, {"name", name}, {"_role", role}};
        // PIN and badge are stored as SHA-1 hex, and a missing one as an explicit null. Using an
        // id that already exists replaces that employee's values, which is how AccountApproval
        // takes Majid's PIN away.
        record["_pin"] = pin ? Json(sha1Hex(*pin).toStdString()) : Json(nullptr);
        record["_barcode"] = badge ? Json(sha1Hex(*badge).toStdString()) : Json(nullptr);
        MasterDataRepository(db()).upsertRecord(u"hr.employee"_qs, record);
    }

    std::vector<ApprovalLog> records() { return db().select<ApprovalLog>(); }

    // The task is already running when this returns, so the dialog may be open before the caller's
    // next line. Pass the task to finish to get the answer.
    QCoro::Task<bool> ask(PosAction action, AuthorizeOptions options = {})
    {
        return authorize(&hostScreen(), approvalServices(), action, std::move(options));
    }

    LocalSession m_session;
};

Decimal dec(const char *text)
{
    // Amounts are parsed from text, so 50.01 does not go through a double and pick up a rounding
    // error before the comparison with the limit.
    return Decimal::parse(std::string_view(text));
}

// One table of the gate's decisions: who asks, under which rule, with which amount, and what follows.
TEST_F(Authorize, DecisionsByActionRuleCashierAndAmount)
{
    // deviceManager unlocks the till with the device PIN and has no employee behind it, so its
    // records carry a name but no employee id. nobody leaves the till locked.
    enum class Who { cashier, manager, deviceManager, nobody };
    enum class Dialog { none, pin, cancel };
    // An unset rule leaves the action on its default policy, and an unset amount means the action
    // is asked for without one. The trailing fields can be left out of a row: by default no
    // dialog, a false answer, no record and no message are expected.
    struct Case {
        const char *name;
        PosAction action;
        std::optional<Rule> rule;
        double discountFree = 0, cashOutFree = 0;
        bool discountsOn = true;
        Who who = Who::cashier;
        std::optional<const char *> amount;
        Dialog dialog = Dialog::none;
        bool answer = false;
        // The approver of the one record written; none: no record.
        std::optional<const char *> approvedBy;
        QString snack;
    };
    // The free limit is inclusive and is looked at before the rule. With a discount limit of 10,
    // an amount of 10 passes and 10.5 asks for a PIN. With a cash-out limit of 50, an amount of 20
    // passes even under deny. A limit of 0 means no free range, so a discount of 0 still opens the
    // dialog. Discounts switched off in the till settings stop even a manager whose rule says
    // allow.
    const Case cases[] = {
        {"discount at the free limit", PosAction::discount, {}, 10, 0, true, Who::cashier, "10", Dialog::none, true},
        {"discount above the free limit",
         PosAction::discount,
         {},
         10,
         0,
         true,
         Who::cashier,
         "10.5",
         Dialog::pin,
         true,
         "Majid"},
        {"a free limit of 0 frees nothing",
         PosAction::discount,
         {},
         0,
         0,
         true,
         Who::cashier,
         "0",
         Dialog::cancel,
         false},
        {"discounts off, even for a manager",
         PosAction::discount,
         Rule::allow,
         0,
         0,
         false,
         Who::manager,
         "5",
         Dialog::none,
         false,
         {},
         u"Discounts are turned off for this POS."_qs},
        {"cash out at the free limit", PosAction::cashOut, {}, 0, 50, true, Who::cashier, "50", Dialog::none, true},
        {"cash out one cent above",
         PosAction::cashOut,
         {},
         0,
         50,
         true,
         Who::cashier,
         "50.01",
         Dialog::pin,
         true,
         "Majid"},
        {"the free limit wins over deny", PosAction::cashOut, Rule::deny, 0, 50, true, Who::cashier, "20", Dialog::none,
         true},
        {"deny for a cashier",
         PosAction::noSale,
         Rule::deny,
         0,
         0,
         true,
         Who::cashier,
         {},
         Dialog::none,
         false,
         {},
         u"Only a supervisor can do this: Open the drawer without a sale"_qs},
        {"deny for a manager",
         PosAction::noSale,
         Rule::deny,
         0,
         0,
         true,
         Who::manager,
         {},
         Dialog::none,
         true,
         "Majid"},
        {"approval for a manager", PosAction::refund, {}, 0, 0, true, Who::manager, {}, Dialog::none, true, "Majid"},
        {"a device-PIN manager",
         PosAction::moveTable,
         Rule::approval,
         0,
         0,
         true,
         Who::deviceManager,
         {},
         Dialog::none,
         true,
         "Till manager"},
        {"allowed by default", PosAction::cashIn, {}, 0, 0, true, Who::cashier, "500", Dialog::none, true},
        {"allowed for a manager writes nothing",
         PosAction::removeLine,
         {},
         0,
         0,
         true,
         Who::manager,
         {},
         Dialog::none,
         true},
        {"cancelled", PosAction::priceChange, {}, 0, 0, true, Who::cashier, {}, Dialog::cancel, false},
        {"locked", PosAction::refund, {}, 0, 0, true, Who::nobody, {}, Dialog::none, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows and messages left by the case before would be counted as this one's, so both are
        // removed first.
        db().rawStatement(u"DELETE FROM approval_logs"_qs);
        hideSnack(&hostScreen());
        // A new object for each case keeps one case's rule from reaching the next.
        Policies policies;
        if (c.rule)
            policies.rules.set(c.action, *c.rule);
        policies.discountFreeUpTo = c.discountFree;
        policies.cashOutFreeUpTo = c.cashOutFree;
        setPolicies(policies);
        setTillSettings(Json{{"discount", c.discountsOn}});
        switch (c.who) {
        case Who::cashier:
            signIn(kCashierA);
            break;
        case Who::manager:
            signIn(kManager);
            break;
        case Who::deviceManager:
            // The cashier of the case before is still signed in here, so the till is locked before
            // the device PIN is tried.
            cashier().lock();
            ASSERT_TRUE(cashier().unlockDevice(u"0000"_qs, true, u"Till manager"_qs));
            break;
        case Who::nobody:
            cashier().lock();
            break;
        }
        // The requester is read before the gate runs. With a manager signed in, requester and
        // approver are the same person.
        const QString requester = cashier().state() ? cashier().state()->name : QString();

        AuthorizeOptions options;
        if (c.amount)
            options.amount = dec(*c.amount);
        options.detail = u"Table 4"_qs;
        options.orderName = u"Order 00012"_qs;
        auto asking = ask(c.action, options);
        if (c.dialog != Dialog::none) {
            QDialog *dialog = waitForDialog(u"approve"_qs);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(textOf(u"approve.action"_qs), PosActionLog::label(AppLocalizations::of(qApp), c.action));
            // The label may hold invisible direction marks around the text, so they are stripped
            // before comparing.
            EXPECT_EQ(test::withoutDirectionMarks(textOf(u"approve.detail"_qs)), u"Table 4"_qs);
            if (c.dialog == Dialog::pin) {
                type(u"approve.pin"_qs, kManagerPin);
                pressEnter(u"approve.pin"_qs);
            } else {
                click(u"approve.cancel"_qs);
            }
        } else {
            EXPECT_FALSE(shown(u"approve"_qs));
        }
        EXPECT_EQ(finish(std::move(asking)), c.answer);
        EXPECT_EQ(snackText(), c.snack);

        const std::vector<ApprovalLog> written = records();
        // This asserts rather than expects, because front() below on an empty vector would be
        // undefined behaviour.
        ASSERT_EQ(written.size(), c.approvedBy ? 1u : 0u);
        if (!c.approvedBy)
            continue;
        const ApprovalLog &record = written.front();
        EXPECT_EQ(record.action, approvalCode(c.action));
        EXPECT_EQ(record.approvedBy, QString::fromUtf8(*c.approvedBy));
        EXPECT_EQ(record.requestedBy, requester);
        // Majid approves in every recorded case except the device-PIN one, which has no employee
        // to point to.
        EXPECT_EQ(record.approverEmployeeId,
                  c.who == Who::deviceManager ? std::nullopt : std::optional<std::int64_t>(kManager));
        EXPECT_EQ(record.sessionUuid, std::optional(m_session.uuid));
        EXPECT_EQ(record.detail, u"Table 4"_qs);
        EXPECT_EQ(record.orderName, std::optional(u"Order 00012"_qs));
        EXPECT_EQ(record.createdAt.microsSinceEpoch(), clock().now().microsSinceEpoch());
        EXPECT_TRUE(record.createdAt.isUtc());
        EXPECT_EQ(record.syncState, u"pending"_qs);
    }
}

TEST_F(Authorize, RecordCodesAndLabelsCoverEveryAction)
{
    // The comparison covers order as well as content. The codes are what records store and upload,
    // as with no_sale, so changing one changes the data the back office receives.
    EXPECT_EQ(
        allApprovalCodes(),
        (QStringList{u"price"_qs, u"discount"_qs, u"remove"_qs, u"remove_sent"_qs, u"cancel_order"_qs, u"refund"_qs,
                     u"cash_in"_qs, u"cash_out"_qs, u"no_sale"_qs, u"reprint"_qs, u"x_report"_qs, u"close_session"_qs,
                     u"move_table"_qs, u"change_cashier"_qs, u"supervisor_unlock"_qs, u"open_override"_qs}));
    setLanguage(u"ar"_qs);
    EXPECT_EQ(PosActionLog::label(AppLocalizations::of(qApp), PosAction::noSale), u"فتح الدرج بدون بيع"_qs);
    QSet<QString> labels;
    for (const PosAction action : allPosActions())
        labels.insert(PosActionLog::label(AppLocalizations::of(qApp), action));
    // The set drops duplicates, so two actions sharing an Arabic label would bring the count below
    // 13. A new action needs a label of its own and a higher number here. There are more record
    // codes than labels, 16 against 13.
    EXPECT_EQ(labels.size(), 13);
}

TEST_F(Authorize, TwoSupervisorsAndNoneChosenIsAWrongPin)
{
    // With a second manager who has a PIN, the dialog no longer chooses a supervisor by itself.
    putEmployee(105, "Nadia", "manager", u"5555"_qs, {});
    signIn(kCashierA);
    auto asking = ask(PosAction::refund);
    waitForDialog(u"approve"_qs);
    EXPECT_FALSE(find<QPushButton>(u"approve.supervisor.103"_qs)->isChecked());
    EXPECT_FALSE(find<QPushButton>(u"approve.supervisor.105"_qs)->isChecked());
    // This is Majid's correct PIN, yet it fails: a PIN is checked against the chosen supervisor,
    // and none is chosen.
    type(u"approve.pin"_qs, kManagerPin);
    click(u"approve.submit"_qs);
    EXPECT_EQ(textOf(u"approve.error"_qs), u"Wrong PIN"_qs);
    EXPECT_EQ(textOf(u"approve.pin"_qs), QString()) << "the PIN field is emptied";

    // Choosing a supervisor clears the error; that supervisor's PIN approves.
    click(u"approve.supervisor.105"_qs);
    EXPECT_FALSE(shown(u"approve.error"_qs));
    type(u"approve.pin"_qs, u"9999"_qs);
    pressEnter(u"approve.pin"_qs);
    EXPECT_EQ(textOf(u"approve.error"_qs), u"Wrong PIN"_qs) << "Majid's PIN is not Nadia's";
    // Spaces around the PIN are ignored, so " 5555 " counts as 5555. The failed attempt emptied
    // the field, so nothing has to be cleared first.
    type(u"approve.pin"_qs, u" 5555 "_qs);
    pressEnter(u"approve.pin"_qs);
    EXPECT_TRUE(finish(std::move(asking)));
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records().front().approvedBy, u"Nadia"_qs);
}

TEST_F(Authorize, BadgesApproveForAnyManagerAndOnlyForManagers)
{
    // Nadia has a badge but no PIN and Omar is only a cashier, so the test can tell apart who gets
    // a chip, whose badge approves and whose is refused.
    putEmployee(105, "Nadia", "manager", {}, u"NADIA-0105"_qs);
    putEmployee(106, "Omar", "cashier", {}, u"OMAR-0106"_qs);
    signIn(kCashierB);
    auto asking = ask(PosAction::noSale);
    waitForDialog(u"approve"_qs);
    EXPECT_FALSE(shown(u"approve.supervisor.105"_qs)) << "a manager without a PIN gets no chip";
    EXPECT_TRUE(find<QPushButton>(u"approve.supervisor.103"_qs)->isChecked()) << "the only supervisor is chosen";

    type(u"approve.pin"_qs, u"12"_qs);
    // One second passes between the typed 12 and the scan, so that they are two separate inputs.
    clock().advance(1s);
    scan(u"OMAR-0106"_qs);
    EXPECT_EQ(textOf(u"approve.error"_qs), u"Wrong PIN"_qs);
    EXPECT_EQ(textOf(u"approve.pin"_qs), u"12"_qs) << "a failed badge leaves the PIN field as it was";
    EXPECT_TRUE(shown(u"approve"_qs));

    // The same characters typed by a person are a PIN attempt, never a badge.
    find<QLineEdit>(u"approve.pin"_qs)->clear();
    // The failed badge left 12 in the field, hence the clear above. Otherwise 12NADIA-0105 would
    // be tried, and it would fail without proving anything about typed badges.
    type(u"approve.pin"_qs, u"NADIA-0105"_qs);
    pressEnter(u"approve.pin"_qs);
    EXPECT_EQ(textOf(u"approve.error"_qs), u"Wrong PIN"_qs);
    EXPECT_EQ(textOf(u"approve.pin"_qs), QString());
    EXPECT_TRUE(shown(u"approve"_qs));

    // Majid is still the chosen supervisor, but the badge itself says who approves, so the record
    // names Nadia.
    scan(u"NADIA-0105"_qs);
    EXPECT_TRUE(finish(std::move(asking)));
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records().front().approvedBy, u"Nadia"_qs);
    EXPECT_EQ(records().front().approverEmployeeId, std::optional<std::int64_t>(105));
    EXPECT_EQ(records().front().requestedBy, u"Badr"_qs);
}

TEST_F(Authorize, CancelAndEscapeAnswerFalseAndWriteNothing)
{
    signIn(kCashierA);
    auto cancelled = ask(PosAction::refund);
    waitForDialog(u"approve"_qs);
    click(u"approve.cancel"_qs);
    EXPECT_FALSE(finish(std::move(cancelled)));

    auto escaped = ask(PosAction::refund);
    waitForDialog(u"approve"_qs);
    // With digits already in the field, one Escape must still close the dialog and not just clear
    // the input.
    type(u"approve.pin"_qs, u"99"_qs);
    pressEscape();
    EXPECT_FALSE(finish(std::move(escaped)));
    // Checked once at the end, this covers both the cancelled and the escaped request.
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(waitForDialogGone(u"approve"_qs));
}

// Without a supervisor with a PIN, a manager approves with the back-office account.
class AccountApproval : public Authorize {
protected:
    AccountApproval()
    {
        // Majid's record is written again without a PIN. His badge stays, but with no supervisor
        // PIN left the dialog shows the login fields.
        putEmployee(kManager, "Majid", "manager", {}, kManagerBadge);
        // The three accounts cover the possible outcomes: a manager linked to an employee, a
        // manager with neither display name nor employee, and a valid login that is not a
        // supervisor.
        addAccount(u"majid"_qs, {u"m-pass"_qs, u"Majid Haddad"_qs, true, kManager});
        addAccount(u"remote"_qs, {u"r-pass"_qs, {}, true, {}});
        addAccount(u"badr"_qs, {u"b-pass"_qs, u"Badr"_qs, false, kCashierB});
        signIn(kCashierA);
    }

    void signInWith(const QString &login, const QString &password)
    {
        // Typing adds to what a field holds, and a failed attempt may leave text behind, so both
        // fields are emptied first.
        find<QLineEdit>(u"approve.login"_qs)->clear();
        find<QLineEdit>(u"approve.password"_qs)->clear();
        type(u"approve.login"_qs, login);
        type(u"approve.password"_qs, password);
        pressEnter(u"approve.password"_qs);
    }
    bool waitForError(const QString &text)
    {
        // Being visible is not enough, because the message of the attempt before may still be up
        // while the new check runs. The text has to match as well.
        return test::waitUntil([&] { return shown(u"approve.error"_qs) && textOf(u"approve.error"_qs) == text; }, 20s);
    }
};

TEST_F(AccountApproval, AManagersAccountApprovesOthersAreToldWhy)
{
    // The options are given by position: no amount, then the detail, then the order name.
    auto asking = ask(PosAction::cancelOrder, {{}, u"Burger ×2"_qs, u"Order 00003"_qs});
    waitForDialog(u"approve"_qs);
    EXPECT_FALSE(shown(u"approve.pin"_qs));
    EXPECT_TRUE(shown(u"approve.login"_qs));

    signInWith(u"badr"_qs, u"b-pass"_qs);
    EXPECT_TRUE(waitForError(u"This account is not a supervisor."_qs));
    signInWith(u"majid"_qs, u"wrong"_qs);
    EXPECT_TRUE(waitForError(u"Wrong username or password."_qs));
    // The back office now refuses with a code the till has no wording for, so the server's own
    // message is shown behind a general one.
    refuseAccountChecks(u"odd_failure"_qs, u"The server had a bad day"_qs);
    signInWith(u"majid"_qs, u"m-pass"_qs);
    EXPECT_TRUE(waitForError(u"Something went wrong: The server had a bad day"_qs));
    // A failed check must free the button again, or the manager could not retry.
    EXPECT_TRUE(enabled(u"approve.submit"_qs));
    refuseAccountChecks({}, {});
    click(u"approve.cancel"_qs);
    EXPECT_FALSE(finish(std::move(asking)));
    EXPECT_TRUE(records().empty());
}

TEST_F(AccountApproval, ManagerAccountWithAndWithoutEmployee)
{
    // The recorded name comes from the account and not from the employee: Majid Haddad, although
    // the employee is called Majid. The remote account has no name, so its login stands in and the
    // employee id stays empty.
    for (const auto &[login, password, name, employee] :
         {std::tuple{u"majid"_qs, u"m-pass"_qs, u"Majid Haddad"_qs, std::optional<std::int64_t>(kManager)},
          std::tuple{u"remote"_qs, u"r-pass"_qs, u"remote"_qs, std::optional<std::int64_t>()}}) {
        db().rawStatement(u"DELETE FROM approval_logs"_qs);
        auto asking = ask(PosAction::refund, {{}, {}, u"Order 00009"_qs});
        waitForDialog(u"approve"_qs);
        // The login is typed with spaces around it, and "  majid " must still be accepted as
        // majid.
        type(u"approve.login"_qs, u"  "_qs + login + u" "_qs);
        type(u"approve.password"_qs, password);
        click(u"approve.submit"_qs);
        EXPECT_TRUE(finish(std::move(asking))) << login.toStdString();
        ASSERT_EQ(records().size(), 1u);
        EXPECT_EQ(records().front().approvedBy, name);
        EXPECT_EQ(records().front().approverEmployeeId, employee);
        EXPECT_EQ(records().front().requestedBy, u"Amal"_qs);
    }
}

TEST_F(AccountApproval, BusyWhileCheckingAndOfflineSaysSo)
{
    auto asking = ask(PosAction::refund);
    waitForDialog(u"approve"_qs);
    // Held answers keep the check in flight, so that the busy state can be looked at before it
    // ends.
    backOffice().holdAnswers();
    type(u"approve.login"_qs, u"majid"_qs);
    type(u"approve.password"_qs, u"m-pass"_qs);
    click(u"approve.submit"_qs);
    EXPECT_TRUE(test::waitUntil([&] { return !backOffice().requestsTo(u"/auth/verify"_qs).empty(); }));
    EXPECT_FALSE(enabled(u"approve.submit"_qs));
    // Enter does not go through the button, so disabling the button alone would not stop a second
    // check. The request count below shows that this key press started none.
    pressEnter(u"approve.password"_qs);
    backOffice().releaseAnswers();
    EXPECT_TRUE(finish(std::move(asking)));
    EXPECT_EQ(backOffice().requestsTo(u"/auth/verify"_qs).size(), 1u) << "one check at a time";

    // This must follow the first half, which needs an answer. The new dialog then reports the lost
    // connection and stays open for another try.
    stopBackOffice();
    auto offline = ask(PosAction::refund);
    waitForDialog(u"approve"_qs);
    signInWith(u"majid"_qs, u"m-pass"_qs);
    EXPECT_TRUE(waitForError(u"Saving needs a connection to the server."_qs));
    EXPECT_TRUE(enabled(u"approve.submit"_qs));
    EXPECT_TRUE(shown(u"approve"_qs));
    click(u"approve.cancel"_qs);
    EXPECT_FALSE(finish(std::move(offline)));
}

// The screen that asked goes away, or the till locks, while the gate waits: false, nothing written, no crash.
TEST_F(Authorize, WaitsEndedByTheScreenOrTheLockAnswerFalse)
{
    signIn(kCashierA);
    // The screen is a parameter, so a test can delete the very widget the gate was asked from.
    const auto onScreen = [this](QWidget *screen, PosAction action, ApprovalServices services) {
        return authorize(screen, std::move(services), action, {});
    };

    // While the dialog waits.
    {
        auto *screen = new QWidget(&hostScreen());
        screen->show();
        auto asking = onScreen(screen, PosAction::refund, approvalServices());
        waitForDialog(u"approve"_qs);
        // Deleting the asking screen takes the waiting dialog with it. The suspended gate must
        // still finish, with false, and not touch the dead widget.
        delete screen;
        EXPECT_FALSE(finish(std::move(asking)));
    }
    {
        auto asking = onScreen(&hostScreen(), PosAction::refund, approvalServices());
        waitForDialog(u"approve"_qs);
        type(u"approve.pin"_qs, u"99"_qs);
        cashier().lock();
        EXPECT_FALSE(finish(std::move(asking)));
        EXPECT_TRUE(waitForDialogGone(u"approve"_qs));
        signIn(kCashierA);
    }
    // While the policies are read.
    for (const bool lock : {false, true}) {
        // The gate is declared before the task that waits on it, so it outlives that task.
        test::Gate gate;
        ApprovalServices services = approvalServices();
        // The replaced reader stops until the gate opens, which holds authorize at the point
        // before it knows any rule. A coroutine lambda reaches its captures through the closure
        // object, so the closure must stay alive until the reader has resumed.
        services.readPolicies = [&gate, db = &db()]() -> QCoro::Task<Policies> {
            QCoro::Task<> passing = gate.passed();
            co_await std::move(passing);
            co_return loadPolicies(*db);
        };
        auto *screen = new QWidget(&hostScreen());
        screen->show();
        // In the delete pass this becomes null and the later delete does nothing. In the lock pass
        // the screen survives and is freed there.
        QPointer<QWidget> guard(screen);
        Policies deny;
        // Deny would normally show a message to a cashier. An empty message afterwards therefore
        // shows that the gate stopped before it applied the rule.
        deny.rules.set(PosAction::noSale, Rule::deny);
        setPolicies(deny);
        auto asking = onScreen(screen, PosAction::noSale, services);
        if (lock)
            cashier().lock();
        else
            delete screen;
        // The policies arrive only after the screen is gone or the till is locked, so authorize
        // must check both again when it resumes.
        gate.open();
        EXPECT_FALSE(finish(std::move(asking)));
        EXPECT_EQ(snackText(), QString()) << "nothing is shown for a screen that is gone";
        delete guard.data();
        // The lock pass leaves nobody signed in, and the steps after it need a cashier again.
        signIn(kCashierA);
    }
    setPolicies({});
    // While the account is checked.
    putEmployee(kManager, "Majid", "manager", {}, kManagerBadge);
    addAccount(u"majid"_qs, {u"m-pass"_qs, u"Majid"_qs, true, kManager});
    for (const bool lock : {false, true}) {
        auto *screen = new QWidget(&hostScreen());
        screen->show();
        QPointer<QWidget> guard(screen);
        auto asking = onScreen(screen, PosAction::refund, approvalServices());
        waitForDialog(u"approve"_qs);
        backOffice().holdAnswers();
        // Requests from the pass before are still counted, so the wait looks for growth and not
        // just for a request.
        const std::size_t before = backOffice().requestsTo(u"/auth/verify"_qs).size();
        type(u"approve.login"_qs, u"majid"_qs);
        type(u"approve.password"_qs, u"m-pass"_qs);
        click(u"approve.submit"_qs);
        EXPECT_TRUE(test::waitUntil([&] { return backOffice().requestsTo(u"/auth/verify"_qs).size() > before; }));
        if (lock)
            cashier().lock();
        else
            delete screen;
        // The answers are still held here, so the lock or the lost screen ends the wait, not the
        // reply. Releasing them afterwards lets the late reply arrive with nobody waiting, and it
        // must not write a record.
        EXPECT_FALSE(finish(std::move(asking)));
        backOffice().releaseAnswers();
        delete guard.data();
        signIn(kCashierA);
    }
    // One check covers every interrupted wait above.
    EXPECT_TRUE(records().empty());
}

// A record that cannot be written stops the action and says why.
TEST_F(Authorize, AFailedRecordWriteStopsTheAction)
{
    // The trigger makes SQLite itself reject the insert, so the failure comes out of the gate's
    // normal write.
    db().rawStatement(u"CREATE TRIGGER refuse_approvals BEFORE INSERT ON approval_logs "
                      "BEGIN SELECT RAISE(ABORT, 'approvals are refused'); END"_qs);
    // A manager needs no dialog for this action, so the gate goes straight to writing the record.
    signIn(kManager);
    bool drawerOpened = false;
    bool busy = true;
    QWidget &host = hostScreen();
    // The screen, services and flag are passed as arguments and not captured: arguments are kept
    // in the coroutine's frame, while the temporary lambda is gone once this statement ends. The
    // hook clears busy when the action is over, which is what the wait below relies on.
    startAction(
        &host,
        [](QWidget *screen, ApprovalServices services, bool *opened) -> QCoro::Task<> {
            QCoro::Task<bool> asking = authorize(screen, std::move(services), PosAction::noSale);
            if (co_await std::move(asking))
                *opened = true;
        }(&host, approvalServices(), &drawerOpened),
        ActionHooks{{}, [&] { busy = false; }});
    EXPECT_TRUE(test::waitUntil([&] { return !busy; }));
    EXPECT_FALSE(drawerOpened);
    EXPECT_FALSE(snackText().isEmpty()) << "the failure is shown";
    EXPECT_TRUE(records().empty());
}

} // namespace
} // namespace zarvo
