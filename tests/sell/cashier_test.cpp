/*
 * Checks the till's sign-in rules against a database fixture: PIN, badge, device PIN, manager
 * approval, back-office password and remote command, then the live employee lists and the
 * auto-lock setting. A test adds employees, calls an unlock method on the fixture's notifier, and
 * compares the notifier's state and the stored last-employee key. Employee objects read before a
 * later write serve as stale copies, which shows that unlocking goes by the stored row. Password
 * sign-in is a coroutine, so it goes through run, which turns the event loop until the task ends
 * and keeps its result or exception.
 */
#include "base/sha1.h"
#include "data/catalog_tables.h"
#include "sell/auto_lock.h"
#include "sell/cashier.h"
#include "sell_store_fixture.h"
#include "support/gate.h"

#include <QTimer>

#include <chrono>
#include <stdexcept>

namespace zarvo {
namespace {

using Json = nlohmann::ordered_json;

TEST(Sha1Hex, DigestsUtf8TextAsLowerCaseHex)
{
    // An empty text has a digest of its own, that of zero bytes, so it is not the same as having
    // no digest stored.
    EXPECT_EQ(sha1Hex(QString()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1Hex(QStringLiteral("1234")), "7110eda4d09e062aa5e4a390b0a572ac0d2c0220");
    // "é" is two bytes in UTF-8 (C3 A9) but one in Latin-1 (E9), so this digest comes out only
    // when the text is hashed as UTF-8.
    EXPECT_EQ(sha1Hex(QStringLiteral("é")), "bf15be717ac1b080b4f1c456692825891ff5073d");
}

// The back office's password check: answers after a turn of the event loop, or refuses.
class FakePasswordVerifier : public PasswordVerifier {
public:
    // Login and password are taken by value, so the coroutine frame keeps its own copies across
    // the wait.
    QCoro::Task<Json> verifyPassword(QString login, QString password) override
    {
        // The gate opens from a zero timer, so the task stays suspended until an event loop runs,
        // as it does inside run. With the gate as the timer's context, the callback is dropped if
        // the frame is destroyed first.
        test::Gate turn;
        QTimer::singleShot(0, &turn, [&turn] { turn.open(); });
        auto turned = turn.passed();
        co_await turned;
        // Recorded before the password is checked, so a refused login is listed as well.
        logins.push_back(login);
        if (password != QLatin1String("secret"))
            throw std::runtime_error("Wrong login or password");
        co_return answer;
    }

    // Read only after the wait, so it must hold the wanted reply before the unlock is run to its
    // end.
    Json answer = Json::object();
    QStringList logins;
};

// How a bool task ended: value is set after a normal return, error after a throw, so a finished
// task fills just one of them.
struct Outcome {
    std::optional<bool> value;
    std::exception_ptr error;
};

// Awaiting the task rethrows its exception here, where it is stored for the test to look at. The
// task is taken by value so that this coroutine's frame owns it, while outcome is a plain pointer
// and must outlive the wait.
QCoro::Task<> capture(QCoro::Task<bool> task, Outcome *outcome)
{
    try {
        outcome->value = co_await task;
    } catch (...) {
        outcome->error = std::current_exception();
    }
}

// Blocks in an event loop until the task ends, which lets the fake verifier's timer fire and keeps
// the local outcome alive for capture. A failure comes back in error and is not thrown, so a test
// that drops the result has to notice it some other way.
Outcome run(QCoro::Task<bool> task)
{
    Outcome outcome;
    QCoro::waitFor(capture(std::move(task), &outcome));
    return outcome;
}

class CashierTest : public test::SellStoreTest {
protected:
    // Stores an employee and returns the row as read back, so tests hold the same object the till
    // would have read. PIN and badge are given in plain text and stored as digests; one that is
    // left out is stored as absent, which is not the same as an empty one.
    Employee addEmployee(std::int64_t id, const QString &name, const QString &role,
                         std::optional<QString> pin = std::nullopt, std::optional<QString> badge = std::nullopt)
    {
        auto digest = [](const std::optional<QString> &text) {
            return text ? std::optional<QString>(sha1Hex(*text)) : std::nullopt;
        };
        db().insert(EmployeesCompanion::insert(name, Value<std::int64_t>(id), {}, Value(digest(pin)),
                                               Value(digest(badge)), Value(role)));
        return db().selectSingle<Employee>(Query().eq(QStringLiteral("id"), id));
    }
    // Reads the key from the store itself, so it shows what was written and not what the notifier
    // remembers.
    std::optional<QString> lastEmployee() { return stored(CashierNotifier::lastEmployeeKey()); }

    // Built on the base fixture's db(), so it is created after the base part and destroyed before
    // it.
    CashierNotifier m_cashier{db()};
};

TEST_F(CashierTest, EmployeePinIsCheckedAgainstTheStoredRow)
{
    const Employee ana = addEmployee(1, QStringLiteral("Ana"), QStringLiteral("cashier"), QStringLiteral("1234"));
    EXPECT_EQ(m_cashier.state(), std::nullopt);

    // A refused PIN must leave the till locked, so the state is compared again after the call.
    EXPECT_FALSE(m_cashier.unlockEmployee(ana, QStringLiteral("9999")));
    EXPECT_EQ(m_cashier.state(), std::nullopt);
    EXPECT_TRUE(m_cashier.unlockEmployee(ana, QStringLiteral("1234")));
    EXPECT_EQ(m_cashier.state(), (Cashier{1, QStringLiteral("Ana"), false}));
    EXPECT_EQ(lastEmployee(), "1");

    // A PIN changed by the back office counts from the next unlock, even with the old row in hand.
    db().update(EmployeesCompanion{.pinHash = Value(std::optional(sha1Hex(QStringLiteral("5678"))))},
                Query().eq(QStringLiteral("id"), 1));
    m_cashier.lock();
    EXPECT_FALSE(m_cashier.unlockEmployee(ana, QStringLiteral("1234")));
    EXPECT_TRUE(m_cashier.unlockEmployee(ana, QStringLiteral("5678")));

    // A dismissed employee cannot unlock by PIN, approval or remote command (badges: below).
    const Employee boss = addEmployee(2, QStringLiteral("Boss"), QStringLiteral("manager"), QStringLiteral("9999"));
    // From here ana is only a copy of a row that no longer exists. The manager and the PIN in the
    // approval below are both right, so that refusal can only come from the missing employee.
    db().remove<Employee>(Query().eq(QStringLiteral("id"), 1));
    m_cashier.lock();
    EXPECT_FALSE(m_cashier.unlockEmployee(ana, QStringLiteral("5678")));
    EXPECT_FALSE(m_cashier.unlockWithApproval(ana, boss, QStringLiteral("9999")));
    EXPECT_FALSE(m_cashier.unlockAsEmployee(1));
    EXPECT_EQ(m_cashier.state(), std::nullopt);
    // Neither locking nor a refused unlock clears the remembered employee.
    EXPECT_EQ(lastEmployee(), "1");
}

TEST_F(CashierTest, EmployeeWithoutPinDigestUnlocksWithAnyPin)
{
    // With no PIN digest stored there is nothing to compare, so even a null PIN passes, and a
    // manager's row still gives manager rights. Approval is stricter about the same kind of row,
    // see OnlyAManagerWithAPinApproves.
    const Employee tile = addEmployee(2, QStringLiteral("Bo"), QStringLiteral("manager"));
    EXPECT_TRUE(pinMatches(tile, QString()));
    EXPECT_TRUE(m_cashier.unlockEmployee(tile, QString()));
    EXPECT_EQ(m_cashier.state(), (Cashier{2, QStringLiteral("Bo"), true}));
}

TEST_F(CashierTest, BadgeSignsInTheFirstListedMatchAsScanned)
{
    // Ana and Bo share badge B-1 on purpose: the order of the list passed in then decides who is
    // signed in.
    const Employee ana = addEmployee(1, QStringLiteral("Ana"), QStringLiteral("cashier"), {}, QStringLiteral("B-1"));
    const Employee bo = addEmployee(2, QStringLiteral("Bo"), QStringLiteral("manager"), {}, QStringLiteral("B-1"));
    const Employee cy = addEmployee(3, QStringLiteral("Cy"), QStringLiteral("cashier"), {}, QStringLiteral("B-3"));

    EXPECT_EQ(m_cashier.unlockBadge({ana, bo, cy}, QStringLiteral(" B-3")), std::nullopt) << "no trimming";
    EXPECT_EQ(m_cashier.unlockBadge({ana, bo}, QStringLiteral("B-3")), std::nullopt) << "only the given employees";
    EXPECT_EQ(m_cashier.unlockBadge({}, QStringLiteral("B-3")), std::nullopt);
    EXPECT_EQ(m_cashier.state(), std::nullopt);

    EXPECT_EQ(m_cashier.unlockBadge({bo, ana}, QStringLiteral("B-1")), bo);
    EXPECT_EQ(m_cashier.state()->employeeId, 2);
    // There is no lock in between, so a badge scan replaces the cashier who is already signed in.
    EXPECT_EQ(m_cashier.unlockBadge({ana, bo}, QStringLiteral("B-1")), ana);
    EXPECT_EQ(lastEmployee(), "1");

    // cy still carries the digest of B-3 while the store now holds that of B-9, so matching on the
    // object in hand would wrongly accept the old badge.
    db().update(EmployeesCompanion{.barcodeHash = Value(std::optional(sha1Hex(QStringLiteral("B-9"))))},
                Query().eq(QStringLiteral("id"), 3));
    EXPECT_EQ(m_cashier.unlockBadge({cy}, QStringLiteral("B-3")), std::nullopt) << "the stored badge counts";
    db().remove<Employee>(Query().eq(QStringLiteral("id"), 1));
    // Ana comes first in the list and her copy matches, but her row is gone, so the search has to
    // go on to Bo instead of stopping at her.
    EXPECT_EQ(m_cashier.unlockBadge({ana, bo}, QStringLiteral("B-1")), bo) << "a dismissed employee is passed over";
}

TEST_F(CashierTest, DevicePinIsOptionalAndLeavesTheLastEmployeeAlone)
{
    // No device PIN is stored yet, so any text unlocks. The name and the manager flag are taken
    // from the caller, and the state has no employee id.
    EXPECT_TRUE(m_cashier.unlockDevice(QStringLiteral("anything"), false, QStringLiteral("Admin")));
    EXPECT_EQ(m_cashier.state(), (Cashier{std::nullopt, QStringLiteral("Admin"), false}));

    // The device PIN is kept as a digest, like the employees' PINs; once it is there, the text has
    // to match it.
    db().setValue(CashierNotifier::devicePinKey(), sha1Hex(QStringLiteral("2468")));
    m_cashier.lock();
    EXPECT_FALSE(m_cashier.unlockDevice(QStringLiteral("anything"), true, QStringLiteral("Admin")));
    EXPECT_EQ(m_cashier.state(), std::nullopt);
    EXPECT_TRUE(m_cashier.unlockDevice(QStringLiteral("2468"), true, QStringLiteral("Admin")));
    EXPECT_EQ(m_cashier.state(), (Cashier{std::nullopt, QStringLiteral("Admin"), true}));
    // A device unlock has no employee to remember, so the key was never written.
    EXPECT_EQ(lastEmployee(), std::nullopt);
}

TEST_F(CashierTest, OnlyAManagerWithAPinApproves)
{
    const Employee ana = addEmployee(1, QStringLiteral("Ana"), QStringLiteral("cashier"), QStringLiteral("1111"));
    const Employee boss = addEmployee(2, QStringLiteral("Boss"), QStringLiteral("manager"), QStringLiteral("9999"));
    const Employee tile = addEmployee(3, QStringLiteral("Tile"), QStringLiteral("manager"));
    const Employee clerk = addEmployee(4, QStringLiteral("Clerk"), QStringLiteral("cashier"), QStringLiteral("9999"));

    // One condition fails at a time: tile is a manager without a PIN, clerk has a PIN but not the
    // role, and boss is given Ana's PIN instead of his own.
    EXPECT_FALSE(m_cashier.unlockWithApproval(ana, tile, QString()));
    EXPECT_FALSE(m_cashier.unlockWithApproval(ana, clerk, QStringLiteral("9999")));
    EXPECT_FALSE(m_cashier.unlockWithApproval(ana, boss, QStringLiteral("1111")));
    EXPECT_EQ(m_cashier.state(), std::nullopt);

    EXPECT_TRUE(m_cashier.unlockWithApproval(ana, boss, QStringLiteral("9999")));
    // Approval signs in Ana, not the approver, and with her own rights: the manager flag stays
    // false and her id is the one remembered.
    EXPECT_EQ(m_cashier.state(), (Cashier{1, QStringLiteral("Ana"), false}));
    EXPECT_EQ(lastEmployee(), "1");

    // A manager demoted since the list was read no longer approves.
    db().update(EmployeesCompanion{.role = Value(QStringLiteral("cashier"))}, Query().eq(QStringLiteral("id"), 2));
    // The copy in boss still says manager and the PIN still matches, so only the stored role can
    // refuse this.
    EXPECT_FALSE(m_cashier.unlockWithApproval(ana, boss, QStringLiteral("9999")));
}

TEST_F(CashierTest, VerifiedUserIsAManagerByFlagOrRole)
{
    const Employee ana = addEmployee(1, QStringLiteral("Ana"), QStringLiteral("cashier"), QStringLiteral("1111"));
    const Employee boss = addEmployee(2, QStringLiteral("Boss"), QStringLiteral("manager"));

    // Without an employee the given name is shown and no id is remembered; with one, the name
    // comes from the employee and the given name is ignored.
    m_cashier.unlockVerifiedUser(std::nullopt, false, QStringLiteral("web user"));
    EXPECT_EQ(m_cashier.state(), (Cashier{std::nullopt, QStringLiteral("web user"), false}));
    EXPECT_EQ(lastEmployee(), std::nullopt);

    m_cashier.unlockVerifiedUser(ana, true, QStringLiteral("ignored"));
    EXPECT_EQ(m_cashier.state(), (Cashier{1, QStringLiteral("Ana"), true}));
    // The flag is false here, so the manager right comes from Boss's role; in the call above it
    // came from the flag, since Ana is a cashier.
    m_cashier.unlockVerifiedUser(boss, false, QStringLiteral("ignored"));
    EXPECT_EQ(m_cashier.state(), (Cashier{2, QStringLiteral("Boss"), true}));
    EXPECT_EQ(lastEmployee(), "2");
}

TEST_F(CashierTest, PasswordUnlockFollowsTheBackOfficeAnswer)
{
    addEmployee(1, QStringLiteral("Ana"), QStringLiteral("cashier"), QStringLiteral("1111"));
    addEmployee(5, QStringLiteral("Wes"), QStringLiteral("waiter"), QStringLiteral("5555"));
    FakePasswordVerifier verifier;

    Outcome refused = run(m_cashier.unlockWithPassword(verifier, QStringLiteral("ana"), QStringLiteral("guess")));
    EXPECT_TRUE(refused.error);
    EXPECT_EQ(m_cashier.state(), std::nullopt);

    // The employee id leads to the stored row, so the state shows "Ana" and not "Ana B", while the
    // manager right comes from the answer although her role is cashier.
    verifier.answer = Json::parse(R"({"user": {"name": "Ana B"}, "is_manager": true, "employee_id": 1})");
    EXPECT_EQ(run(m_cashier.unlockWithPassword(verifier, QStringLiteral("ana"), QStringLiteral("secret"))).value, true);
    EXPECT_EQ(m_cashier.state(), (Cashier{1, QStringLiteral("Ana"), true}));
    EXPECT_EQ(lastEmployee(), "1");

    // A waiter, an unknown id or a non-boolean flag sign in by name only, and never as a manager.
    struct Case {
        const char *answer;
        Cashier expected;
    };
    // Id 5 is stored but belongs to the waiter, 77 is not stored, and false is not an id. The last
    // answer has no user name either, so the typed login "  boss " is shown, trimmed to "boss".
    const Case cases[] = {
        {R"({"user": {"name": "Wes W"}, "is_manager": 1, "employee_id": 5})", {std::nullopt, "Wes W", false}},
        {R"({"user": {"name": "Ghost"}, "is_manager": "true", "employee_id": 77})", {std::nullopt, "Ghost", false}},
        {R"({"is_manager": false, "employee_id": false})", {std::nullopt, "boss", false}},
    };
    for (const Case &item : cases) {
        verifier.answer = Json::parse(item.answer);
        // The result is dropped, but the expected state differs from one case to the next, so an
        // unlock that failed and left the old state would still be caught.
        run(m_cashier.unlockWithPassword(verifier, QStringLiteral("  boss "), QStringLiteral("secret")));
        EXPECT_EQ(m_cashier.state(), item.expected) << item.answer;
    }
    // Signing in by name only leaves the earlier employee remembered.
    EXPECT_EQ(lastEmployee(), "1");
}

TEST_F(CashierTest, PasswordUnlockDoesNothingWhenTheNotifierIsGone)
{
    FakePasswordVerifier verifier;
    auto cashier = std::make_unique<CashierNotifier>(db());
    // A QCoro task starts at once, so this call has already reached the verifier's wait when the
    // notifier is destroyed below. The password is right, so false can only mean that the resumed
    // coroutine saw its notifier was gone.
    QCoro::Task<bool> pending = cashier->unlockWithPassword(verifier, QStringLiteral("ana"), QStringLiteral("secret"));
    cashier.reset();
    EXPECT_EQ(run(std::move(pending)).value, false);
}

TEST_F(CashierTest, RemoteCommandNeedsAStoredEmployeeButNoPin)
{
    addEmployee(3, QStringLiteral("Cy"), QStringLiteral("manager"), QStringLiteral("3333"));
    ASSERT_TRUE(m_cashier.unlockDevice(QString(), false, QStringLiteral("Admin")));

    // An unknown id is refused without locking the till: the device user who was signed in stays.
    EXPECT_FALSE(m_cashier.unlockAsEmployee(42));
    EXPECT_EQ(m_cashier.state(), (Cashier{std::nullopt, QStringLiteral("Admin"), false}));

    // A known id takes over from the current cashier without the PIN 3333, and the manager right
    // follows the stored role.
    EXPECT_TRUE(m_cashier.unlockAsEmployee(3));
    EXPECT_EQ(m_cashier.state(), (Cashier{3, QStringLiteral("Cy"), true}));
    EXPECT_EQ(lastEmployee(), "3");
    m_cashier.lock();
    EXPECT_EQ(m_cashier.state(), std::nullopt);
}

TEST_F(CashierTest, EmployeeListsFollowEveryWriteAndKeepAllButWaiters)
{
    // The watches are made while the store is empty, so every later value has to come from
    // following the writes. The till list is derived from the full list, not from the database.
    const LivePtr<std::vector<Employee>> all = watchEmployees(db());
    const LivePtr<std::vector<Employee>> till = watchTillEmployees(all);
    const LivePtr<std::optional<std::int64_t>> last = watchLastEmployee(db());
    const LivePtr<bool> devicePinSet = watchDevicePinSet(db());
    EXPECT_TRUE(all->value().empty());
    EXPECT_EQ(last->value(), std::nullopt);
    EXPECT_FALSE(devicePinSet->value());

    addEmployee(1, QStringLiteral("Zed"), QStringLiteral("cashier"));
    addEmployee(2, QStringLiteral("Wes"), QStringLiteral("waiter"));
    // Amy has no role text, which must keep her on the till's list: only waiters are left out.
    const Employee amy = addEmployee(3, QStringLiteral("Amy"), QString());
    auto names = [](const std::vector<Employee> &employees) {
        QStringList result;
        for (const Employee &employee : employees)
            result << employee.name;
        return result;
    };
    // Added as Zed, Wes, Amy, but listed by name.
    EXPECT_EQ(names(all->value()), (QStringList{"Amy", "Wes", "Zed"}));
    EXPECT_EQ(names(till->value()), (QStringList{"Amy", "Zed"}));

    db().remove<Employee>(Query().eq(QStringLiteral("id"), 1));
    EXPECT_EQ(names(till->value()), (QStringList{"Amy"}));

    m_cashier.set(amy);
    EXPECT_EQ(last->value(), 3);
    // A stored value that is not a number reads as no last employee, not as an error.
    db().setValue(CashierNotifier::lastEmployeeKey(), QStringLiteral("three"));
    EXPECT_EQ(last->value(), std::nullopt);

    db().setValue(CashierNotifier::devicePinKey(), sha1Hex(QStringLiteral("1")));
    EXPECT_TRUE(devicePinSet->value());
}

class AutoLockTest : public test::SellStoreTest {};

TEST_F(AutoLockTest, ReadsWholeMinutesAndStoresEveryChange)
{
    // A new notifier is built for each reading, so the value comes from the store. A missing,
    // non-numeric or fractional text reads as 0; "2.5" is not cut down to 2.
    EXPECT_EQ(AutoLockNotifier(db()).state(), 0);
    db().setValue(AutoLockNotifier::key(), QStringLiteral("ten"));
    EXPECT_EQ(AutoLockNotifier(db()).state(), 0);
    db().setValue(AutoLockNotifier::key(), QStringLiteral("2.5"));
    EXPECT_EQ(AutoLockNotifier(db()).state(), 0);
    db().setValue(AutoLockNotifier::key(), QStringLiteral("15"));
    AutoLockNotifier autoLock(db());
    EXPECT_EQ(autoLock.state(), 15);

    autoLock.set(0);
    EXPECT_EQ(autoLock.state(), 0);
    EXPECT_EQ(stored(AutoLockNotifier::key()), "0");
    // Negative minutes are neither refused nor clamped; they are stored and read back as they are.
    autoLock.set(-5);
    EXPECT_EQ(AutoLockNotifier(db()).state(), -5);

    // The trigger makes SQLite abort inserts into key_values, so the next write fails. The state
    // must still be -5 afterwards, which holds only if the store is written before the state
    // changes.
    db().rawStatement(QStringLiteral("CREATE TRIGGER no_settings BEFORE INSERT ON key_values "
                                     "BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    EXPECT_ANY_THROW(autoLock.set(30));
    EXPECT_EQ(autoLock.state(), -5);
}

} // namespace
} // namespace zarvo
