/*
 * Works the till's lock screen as a person would, by clicks, keys and badge scans on widgets found
 * by object name, then checks what it shows and what it leaves in cashier().state() and the
 * ApprovalLog table. The sign-in outcomes run as a table: a row's arrange fills the store, the
 * screen is built, and the row's act signs in. The store has to be ready first, because the
 * opening title already depends on the employees, the open session and the last employee. The
 * remaining tests follow one behaviour at a time, such as the supervisor's way in, the PIN pad or
 * the forgotten-PIN dialog.
 */
#include "support/screen_fixture.h"

#include "base/sha1.h"
#include "data/master_data_repository.h"
#include "data/sales_tables.h"
#include "sync/live_state.h"
#include "ui/lock/lock_screen.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

// Declared ahead because the two types need each other: SignInCase takes the fixture in its
// functions, and the fixture returns a list of SignInCase.
class LockScreenTest;

// One row of the sign-in table. Its functions get the running fixture as an argument, since the
// rows are made before there is one.
struct SignInCase {
    const char *name;
    // Runs before the lock screen is built, so it may change only the store and the session, not
    // press anything on the screen.
    std::function<void(LockScreenTest &)> arrange;
    // The title the screen opens with.
    QString title;
    // Runs on the shown screen, after its title has been checked.
    std::function<void(LockScreenTest &)> act;
    // Who is signed in afterwards. None means the attempt is refused, and then the test also
    // expects the "Wrong PIN" line.
    std::optional<Cashier> signedIn;
    // The detail of the one "supervisor_unlock" record, or none for no record.
    std::optional<QString> record;
};

// Adds to the screen fixture what the lock tests share: a rebuildable lock screen, and short ways
// to write employees and settings and to read the approvals back.
class LockScreenTest : public test::ScreenFixture {
public:
    // Public because the suite is instantiated from outside the class. As a member it can still
    // let its lambdas use the fixture's protected helpers.
    static std::vector<SignInCase> signInCases();

protected:
    // A sync pass the screens started in the background ends before the till goes: a pass must not outlive its
    // store.
    void TearDown() override
    {
        QFuture<SyncReport> pass = syncWorker().run();
        // An EXPECT, not an ASSERT: after a timeout the test fails, but the function goes on and
        // the base class still tears down.
        EXPECT_TRUE(test::waitUntil([&] { return pass.isFinished(); }, 30s));
        ScreenFixture::TearDown();
    }
    // A fresh lock screen on the host screen, as the till shows it at every lock.
    LockScreen *showLock()
    {
        QWidget &host = hostScreen();
        // The host outlives the lock screens, and a widget takes only one layout, so the layout is
        // made on the first call and used again by later ones.
        if (!host.layout()) {
            auto *layout = new QVBoxLayout(&host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        // The old screen goes before the new one is built, or both would carry the same object
        // names under one host. On the first call the pointer is null, and deleting null does
        // nothing.
        delete m_lock.data();
        m_lock = new LockScreen(scope(), &host);
        host.layout()->addWidget(m_lock);
        m_lock->show();
        // Lets the pending show and layout events run, so a test reads a screen that has settled.
        QCoreApplication::processEvents();
        return m_lock;
    }
    // Taps the on-screen pad, one button for each character: "12" clicks numpad.1 and then
    // numpad.2. Input from a real keyboard goes through keys() and pressKey() instead.
    void pressKeys(const QString &keys)
    {
        for (const QChar key : keys)
            click(u"numpad."_qs + key);
    }
    // Writes the employee through the repository as a master data record, so an id already present
    // is updated. An absent PIN or badge is written as null and not as the hash of an empty text.
    // Leaving out the badge argument therefore writes a null badge, which matters for an employee
    // who had one.
    void setEmployee(std::int64_t id, const char *name, const char *role, std::optional<QString> pin,
                     std::optional<QString> badge = std::nullopt)
    {
        Json record = {{"id", id}, {"name", name}, {"_role", role}};
        // Only the SHA-1 hex of the PIN is stored, so a PIN has to match digit for digit, with its
        // leading zeros.
        record["_pin"] = pin ? Json(sha1Hex(*pin).toStdString()) : Json(nullptr);
        record["_barcode"] = badge ? Json(sha1Hex(*badge).toStdString()) : Json(nullptr);
        MasterDataRepository(db()).upsertRecord(u"hr.employee"_qs, record);
    }
    // With no employees left, the lock screen asks for the device PIN and signs in the
    // administrator.
    void removeEmployees() { db().remove<Employee>(); }
    // The setting holds text, so the id is stored as its decimal digits.
    void setLastEmployee(std::int64_t id) { db().setValue(CashierNotifier::lastEmployeeKey(), QString::number(id)); }
    std::vector<ApprovalLog> approvals() { return db().select<ApprovalLog>(); }
    // Counts the dot signs and not the length of the line: two typed digits show as "● ●", three
    // characters but two dots. With nothing typed the line still holds some text, which counts as
    // 0.
    int dots() { return int(textOf(u"lock.pin"_qs).count(u"●"_qs)); }

    // Turns null by itself when the screen is destroyed, by showLock() or along with its host, so
    // the next delete cannot hit a screen that is already gone.
    QPointer<LockScreen> m_lock;
};

// Who signs in and how, and what the till makes of it.
// Who and how, and what the till makes of it.

void PrintTo(const SignInCase &c, std::ostream *out)
{
    *out << c.name;
}

// The opening titles show which pad comes first. Without employees it is the device pad; with an
// open session, its owner's pad; with only a last employee, that employee's pad; with neither, the
// tiles and "Who is working?".
std::vector<SignInCase> LockScreenTest::signInCases()
{
    // Makes the act shared by many rows: type the digits, then unlock. The digits are captured by
    // copy because the inner function runs long after this call has returned.
    const auto pin = [](const QString &digits) {
        return [digits](LockScreenTest &t) {
            t.pressKeys(digits);
            t.click(u"lock.unlock"_qs);
        };
    };
    const Cashier amal{kCashierA, u"Amal"_qs, false};
    const Cashier majid{kManager, u"Majid"_qs, true};
    // Has no employee id, because a device sign-in belongs to the till and not to somebody in the
    // employee table.
    const Cashier administrator{std::nullopt, u"Administrator"_qs, true};
    return {
        {"no employees, no device PIN: any PIN", [](LockScreenTest &t) { t.removeEmployees(); },
         u"Enter the device PIN"_qs, pin(u"5"_qs), administrator, std::nullopt},
        {"no employees, no device PIN: nothing typed", [](LockScreenTest &t) { t.removeEmployees(); },
         u"Enter the device PIN"_qs, [](LockScreenTest &t) { t.click(u"lock.unlock"_qs); }, administrator,
         std::nullopt},
        {"device PIN",
         [](LockScreenTest &t) {
             t.removeEmployees();
             // The setting keeps the hash of the device PIN. While the key is absent, as in the
             // two rows above, anything typed is accepted, and so is nothing at all.
             t.db().setValue(CashierNotifier::devicePinKey(), sha1Hex(u"0000"_qs));
         },
         u"Enter the device PIN"_qs, pin(u"0000"_qs), administrator, std::nullopt},
        {"wrong device PIN",
         [](LockScreenTest &t) {
             t.removeEmployees();
             t.db().setValue(CashierNotifier::devicePinKey(), sha1Hex(u"0000"_qs));
         },
         u"Enter the device PIN"_qs, pin(u"1234"_qs), std::nullopt, std::nullopt},
        {"session owner's PIN records nothing", [](LockScreenTest &t) { t.openSession(kCashierA); },
         u"Enter PIN for Amal"_qs, pin(kPinA), amal, std::nullopt},
        {"supervisor opens the owner's session", [](LockScreenTest &t) { t.openSession(kCashierA); },
         u"Enter PIN for Amal"_qs,
         [](LockScreenTest &t) {
             // The supervisor has to be chosen before typing, since the PIN is checked against the
             // person whose pad is shown. After these steps the pad is Majid's, and the record
             // names Amal, the session's owner, as its detail.
             t.click(u"lock.supervisor"_qs);
             t.click(u"lock.employee.103"_qs);
             t.pressKeys(kManagerPin);
             t.click(u"lock.unlock"_qs);
         },
         majid, u"Amal"_qs},
        {"owner's badge",
         [](LockScreenTest &t) {
             // Writes Amal again with the same PIN and a badge, so that this row has a badge to
             // scan. It needs no unlock click, as the scan signs in on its own.
             t.setEmployee(kCashierA, "Amal", "cashier", kPinA, u"AMAL-BADGE-0101"_qs);
             t.openSession(kCashierA);
         },
         u"Enter PIN for Amal"_qs, [](LockScreenTest &t) { t.scan(u"AMAL-BADGE-0101"_qs); }, amal, std::nullopt},
        {"supervisor's badge on the owner's session", [](LockScreenTest &t) { t.openSession(kCashierA); },
         u"Enter PIN for Amal"_qs, [](LockScreenTest &t) { t.scan(kManagerBadge); }, majid, u"Amal"_qs},
        {"a third cashier's badge",
         [](LockScreenTest &t) {
             // Badr's badge matches an employee, but he is neither the session's owner nor a
             // supervisor. The scan is refused like a wrong PIN and leaves no record.
             t.setEmployee(kCashierB, "Badr", "cashier", kPinB, u"BADR-BADGE-0102"_qs);
             t.openSession(kCashierA);
         },
         u"Enter PIN for Amal"_qs, [](LockScreenTest &t) { t.scan(u"BADR-BADGE-0102"_qs); }, std::nullopt,
         std::nullopt},
        {"badge on the tiles, no session", [](LockScreenTest &) {}, u"Who is working?"_qs,
         [](LockScreenTest &t) { t.scan(kManagerBadge); }, majid, std::nullopt},
        {"last employee's pad at once", [](LockScreenTest &t) { t.setLastEmployee(kCashierA); },
         u"Enter PIN for Amal"_qs, pin(kPinA), amal, std::nullopt},
        {"a PIN that starts with 0",
         [](LockScreenTest &t) {
             // Were the leading zero lost on the way, the pad would hash "123" and the sign-in
             // would fail.
             t.setEmployee(kCashierA, "Amal", "cashier", u"0123"_qs);
             t.setLastEmployee(kCashierA);
         },
         u"Enter PIN for Amal"_qs, pin(u"0123"_qs), amal, std::nullopt},
        {"an employee without a PIN, nothing typed",
         [](LockScreenTest &t) {
             // No PIN is stored for Amal, so unlocking with an empty pad signs him in. The next
             // row does the same with his PIN in place and is refused.
             t.setEmployee(kCashierA, "Amal", "cashier", std::nullopt);
             t.setLastEmployee(kCashierA);
         },
         u"Enter PIN for Amal"_qs, [](LockScreenTest &t) { t.click(u"lock.unlock"_qs); }, amal, std::nullopt},
        {"an employee with a PIN, nothing typed", [](LockScreenTest &t) { t.setLastEmployee(kCashierA); },
         u"Enter PIN for Amal"_qs, [](LockScreenTest &t) { t.click(u"lock.unlock"_qs); }, std::nullopt, std::nullopt},
        {"a tile, then its PIN", [](LockScreenTest &) {}, u"Who is working?"_qs,
         [](LockScreenTest &t) {
             // The title after the tile is checked inside the act, because the test body looks at
             // the title only before it.
             t.click(u"lock.employee.102"_qs);
             EXPECT_EQ(t.textOf(u"lock.title"_qs), u"Enter PIN for Badr"_qs);
             t.pressKeys(kPinB);
             t.click(u"lock.unlock"_qs);
         },
         Cashier{kCashierB, u"Badr"_qs, false}, std::nullopt},
    };
}

// Only this class carries the parameter, so the plain tests on LockScreenTest run once and need no
// row.
class SignIn : public LockScreenTest, public ::testing::WithParamInterface<SignInCase> {};

// Runs one row in a fixed order: arrange, show, check the title, act, check the outcome. Showing
// the screen before arranging would test a title made from the wrong store.
TEST_P(SignIn, WhoAndHow)
{
    const SignInCase &c = GetParam();
    c.arrange(*this);
    showLock();
    EXPECT_EQ(textOf(u"lock.title"_qs), c.title);
    c.act(*this);
    EXPECT_EQ(cashier().state(), c.signedIn);
    // A refusal reads the same for a PIN, a device PIN and a badge, so one check serves all the
    // refused rows.
    if (!c.signedIn) {
        EXPECT_EQ(textOf(u"lock.wrong"_qs), u"Wrong PIN"_qs);
    }
    const std::vector<ApprovalLog> records = approvals();
    if (!c.record) {
        EXPECT_TRUE(records.empty());
    } else {
        // Stops here on a wrong count, so that records[0] below is not read from an empty list.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].action, u"supervisor_unlock"_qs);
        EXPECT_EQ(records[0].detail, *c.record);
        EXPECT_EQ(records[0].approvedBy, u"Majid"_qs);
        // The supervisor both asks and approves. For Majid on Amal's session the record reads
        // approved by Majid, requested by Majid, detail Amal.
        EXPECT_EQ(records[0].requestedBy, u"Majid"_qs);
        EXPECT_EQ(records[0].approverEmployeeId, std::optional<std::int64_t>(kManager));
        // The session can be read without a check, because the rows that expect a record opened
        // one in their arrange.
        EXPECT_EQ(records[0].sessionUuid, sell().openSession(kConfigId)->uuid);
        EXPECT_FALSE(records[0].orderName);
    }
}

// The tests are named by row number, counted from 0, so LockScreen/SignIn.WhoAndHow/3 is the wrong
// device PIN. A row added in the middle shifts the numbers after it; PrintTo adds the row's own
// name to the output.
INSTANTIATE_TEST_SUITE_P(LockScreen, SignIn, ::testing::ValuesIn(LockScreenTest::signInCases()));

TEST_F(LockScreenTest, TheSessionOwnersPadOffersOnlyTheOwnerAndSupervisors)
{
    openSession(kCashierA);
    // Set to somebody other than the owner on purpose: the session's owner must win over whoever
    // worked last.
    setLastEmployee(kCashierB);
    showLock();
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Amal"_qs);
    EXPECT_EQ(textOf(u"lock.ownerNote"_qs), u"This session belongs to its cashier. A supervisor can open it too."_qs);
    EXPECT_EQ(textOf(u"lock.supervisor"_qs), u"Open as supervisor"_qs);
    EXPECT_FALSE(shown(u"lock.switch"_qs));

    click(u"lock.supervisor"_qs);
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Which supervisor?"_qs);
    EXPECT_TRUE(shown(u"lock.employee.103"_qs));
    // Even the owner has no tile here, as the list is for supervisors only. The back key leads to
    // the owner's pad.
    EXPECT_FALSE(shown(u"lock.employee.101"_qs));
    EXPECT_FALSE(shown(u"lock.employee.102"_qs));
    EXPECT_EQ(textOf(u"lock.back"_qs), u"Back to Amal"_qs);

    click(u"lock.employee.103"_qs);
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Majid"_qs);
    EXPECT_FALSE(shown(u"lock.ownerNote"_qs));
    EXPECT_EQ(textOf(u"lock.back"_qs), u"Back"_qs);
    // Back from a supervisor's pad skips the supervisor tiles and returns straight to the owner's
    // pad, so the supervisor key has to be clicked again below.
    click(u"lock.back"_qs);
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Amal"_qs);

    // The owner's own PIN, typed on the supervisor's pad, is no supervisor's.
    click(u"lock.supervisor"_qs);
    click(u"lock.employee.103"_qs);
    pressKeys(kPinA);
    click(u"lock.unlock"_qs);
    EXPECT_FALSE(cashier().state());
    EXPECT_EQ(textOf(u"lock.wrong"_qs), u"Wrong PIN"_qs);
}

// Without a session the pad offers a switch to the other employees, which an owner's pad does not
// have.
TEST_F(LockScreenTest, SwitchUserShowsEveryTileButTheWaiter)
{
    setLastEmployee(kCashierB);
    showLock();
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Enter PIN for Badr"_qs);
    click(u"lock.switch"_qs);
    EXPECT_EQ(textOf(u"lock.title"_qs), u"Who is working?"_qs);
    for (const std::int64_t id : {kCashierA, kCashierB, kManager})
        EXPECT_TRUE(shown(u"lock.employee."_qs + QString::number(id))) << id;
    EXPECT_FALSE(shown(u"lock.employee."_qs + QString::number(kWaiter)));
    // These tiles are where the choice starts, so there is nothing to go back to, unlike the
    // supervisor tiles.
    EXPECT_FALSE(shown(u"lock.back"_qs));
    EXPECT_EQ(find<QPushButton>(u"lock.employee.103"_qs)->accessibleName(), u"Majid"_qs);
    // Checked on the tiles and again on the pad below, since the two show different widgets.
    expectKeysAndNames(m_lock);
    click(u"lock.employee.101"_qs);
    expectKeysAndNames(m_lock);
}

TEST_F(LockScreenTest, KeysDotsAndWrongPins)
{
    setLastEmployee(kCashierA);
    showLock();
    EXPECT_EQ(dots(), 0);
    EXPECT_FALSE(textOf(u"lock.pin"_qs).isEmpty()) << "the line keeps its height";

    // At most eight digits; the ninth is ignored, the back key takes the last one.
    pressKeys(u"123456789"_qs);
    EXPECT_EQ(m_lock->typedPin(), u"12345678"_qs);
    EXPECT_EQ(textOf(u"lock.pin"_qs), u"● ● ● ● ● ● ● ●"_qs);
    click(u"numpad.⌫"_qs);
    EXPECT_EQ(m_lock->typedPin(), u"1234567"_qs);
    EXPECT_FALSE(shown(u"numpad.."_qs)) << "no point key on the PIN pad";

    // A wrong PIN clears the dots, every time; the next key clears the message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The first key of the second round clears the old message, so the message seen after its
        // unlock belongs to that attempt and is not left over from the first.
        pressKeys(u"05"_qs);
        click(u"lock.unlock"_qs);
        EXPECT_EQ(textOf(u"lock.wrong"_qs), u"Wrong PIN"_qs);
        EXPECT_EQ(dots(), 0);
    }
    pressKeys(u"0"_qs);
    EXPECT_TRUE(textOf(u"lock.wrong"_qs).isEmpty());
    EXPECT_EQ(m_lock->typedPin(), u"0"_qs);
    pressKeys(u"5"_qs);
    EXPECT_EQ(m_lock->typedPin(), u"05"_qs) << "a leading 0 stays: PINs may start with it";
    EXPECT_FALSE(cashier().state());
}

// A desktop till is worked with a keyboard too: its digits, Backspace and Enter work the PIN pad as the pad's keys
// do, with no field to click first.
TEST_F(LockScreenTest, TheKeyboardWorksThePinPad)
{
    setLastEmployee(kCashierA);
    showLock();
    // The letter is dropped without ending the input, so "12x3" leaves "123".
    keys(u"12x3"_qs);
    EXPECT_EQ(m_lock->typedPin(), u"123"_qs);
    pressKey(Qt::Key_Backspace);
    EXPECT_EQ(m_lock->typedPin(), u"12"_qs);
    // Qt reports the main Enter key as Key_Return and the one on the numeric keypad as Key_Enter,
    // so the test uses both.
    pressKey(Qt::Key_Return);
    EXPECT_EQ(textOf(u"lock.wrong"_qs), u"Wrong PIN"_qs);
    // Typed without any clearing first: the refused attempt has emptied the pad, or these digits
    // would follow the old "12" and fail.
    keys(kPinA);
    pressKey(Qt::Key_Enter);
    ASSERT_TRUE(cashier().state());
    EXPECT_EQ(cashier().state()->employeeId, kCashierA);
}

// Tests the key rule alone, through a static function that takes the typed text and a key and
// returns the new text. A key that cannot apply returns the text unchanged: a ninth digit, a
// point, or the back key on an empty pad.
TEST_F(LockScreenTest, PinKeysAreAppendedAsTyped)
{
    const struct {
        QString typed, key, result;
    } cases[] = {
        {u""_qs, u"0"_qs, u"0"_qs},
        {u"0"_qs, u"5"_qs, u"05"_qs},
        {u"0"_qs, u"0"_qs, u"00"_qs},
        {u"1234567"_qs, u"8"_qs, u"12345678"_qs},
        {u"12345678"_qs, u"9"_qs, u"12345678"_qs},
        {u"12"_qs, u"."_qs, u"12"_qs},
        {u"12"_qs, u"⌫"_qs, u"1"_qs},
        {u""_qs, u"⌫"_qs, u""_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LockScreen::applyPinKey(c.typed, c.key), c.result)
            << c.typed.toStdString() << " + " << c.key.toStdString();
}

// With no device PIN set, the unlock button says that it simply continues, and a note tells where
// a PIN can be set.
TEST_F(LockScreenTest, DeviceModeWithoutADevicePin)
{
    removeEmployees();
    showLock();
    EXPECT_EQ(textOf(u"lock.unlock"_qs), u"Continue as Administrator"_qs);
    EXPECT_EQ(textOf(u"lock.deviceNote"_qs),
              u"No PIN is set for this computer. Set one in Admin panel › Device & sync."_qs);
    EXPECT_FALSE(shown(u"lock.switch"_qs));
    EXPECT_FALSE(shown(u"lock.supervisor"_qs));
    // The device PIN set from the admin panel is followed at once.
    db().setValue(CashierNotifier::devicePinKey(), sha1Hex(u"4321"_qs));
    // The screen has not been rebuilt, so the new label shows that it follows the stored setting
    // while open.
    EXPECT_EQ(textOf(u"lock.unlock"_qs), u"OK"_qs);
    EXPECT_FALSE(shown(u"lock.deviceNote"_qs));
    // No badge can match without employees.
    scan(kManagerBadge);
    EXPECT_EQ(textOf(u"lock.wrong"_qs), u"Wrong PIN"_qs);
    EXPECT_FALSE(cashier().state());
}

TEST_F(LockScreenTest, ReportsTheLockScreenOnceDrawn)
{
    // Starts from another screen's name, so the "lock" awaited below can come only from the lock
    // screen's own report.
    scope().uiSnapshot().set(u"order"_qs);
    showLock();
    EXPECT_TRUE(test::waitUntil([&] { return scope().uiSnapshot().state().screen == u"lock"_qs; }, 10s));
}

// With a session open the dialog is bound to its owner. The manager only vouches, and Amal is the
// one signed in. That differs from a supervisor's unlock, where Majid is signed in and a record is
// kept.
TEST_F(LockScreenTest, ForgotPinKeepsTheSessionsOwner)
{
    openSession(kCashierA);
    showLock();
    click(u"lock.forgot"_qs);
    waitForDialog(u"forgot"_qs);
    EXPECT_EQ(textOf(u"forgot.who"_qs), u"Amal"_qs);
    EXPECT_FALSE(enabled(u"forgot.who"_qs));
    // The manager's PIN opens the till for the owner, with no record.
    type(u"forgot.managerPin"_qs, kManagerPin);
    pressEnter(u"forgot.managerPin"_qs);
    EXPECT_TRUE(waitForDialogGone(u"forgot"_qs));
    EXPECT_EQ(cashier().state(), (Cashier{kCashierA, u"Amal"_qs, false}));
    EXPECT_TRUE(approvals().empty());
}

// Without a session the dialog only suggests the employee of the pad and lets another be chosen.
// Closing it with Escape leaves the till locked.
TEST_F(LockScreenTest, ForgotPinOffersTheChosenEmployee)
{
    setLastEmployee(kCashierB);
    showLock();
    click(u"lock.forgot"_qs);
    waitForDialog(u"forgot"_qs);
    EXPECT_EQ(textOf(u"forgot.who"_qs), u"Badr"_qs);
    EXPECT_TRUE(enabled(u"forgot.who"_qs));
    pressEscape();
    EXPECT_TRUE(waitForDialogGone(u"forgot"_qs));
    EXPECT_FALSE(cashier().state());
}

TEST_F(LockScreenTest, Screens)
{
    openSession(kCashierA);
    // The screen is rebuilt inside the callback, so a picture never starts from the state an
    // earlier one left.
    saveScreens(u"lock_owner_pad"_qs, [&] { return static_cast<QWidget *>(showLock()); });
    saveScreens(u"lock_supervisor_tiles"_qs, [&] {
        showLock();
        click(u"lock.supervisor"_qs);
        // A changed line settles its layout over two turns of the event loop.
        QCoreApplication::processEvents();
        return static_cast<QWidget *>(m_lock);
    });
}

// Kept apart from the pictures above because an open session would bring up its owner's pad
// instead of the tiles.
TEST_F(LockScreenTest, ScreensWithoutSession)
{
    saveScreens(u"lock_tiles"_qs, [&] { return static_cast<QWidget *>(showLock()); });
}

TEST_F(LockScreenTest, ScreensOfDeviceMode)
{
    removeEmployees();
    saveScreens(u"lock_device"_qs, [&] {
        showLock();
        // Two digits are typed so that the picture shows dots on the PIN line.
        pressKeys(u"12"_qs);
        // A changed line settles its layout over two turns of the event loop.
        QCoreApplication::processEvents();
        return static_cast<QWidget *>(m_lock);
    });
}

} // namespace
} // namespace zarvo
