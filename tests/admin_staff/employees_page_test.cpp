#include "admin_staff/staff_fixture.h"

#include "support/direction_marks.h"

namespace zarvo::test {
namespace {

class EmployeesPageTest : public StaffFixture {
protected:
    void SetUp() override
    {
        signIn(kManager);
        openPanel(AdminSection::employees);
    }
};

TEST_F(EmployeesPageTest, ListsEmployeesWithRoleAndPinAndBadgeState)
{
    EXPECT_EQ(textOf(u"employee.103.state"_qs), u"PIN set  ·  Badge set"_qs);
    EXPECT_EQ(textOf(u"employee.103.role"_qs), u"Supervisor"_qs);
    EXPECT_EQ(textOf(u"employee.101.state"_qs), u"PIN set"_qs);
    EXPECT_EQ(textOf(u"employee.101.role"_qs), u"Cashier"_qs);
    EXPECT_EQ(textOf(u"employee.104.role"_qs), u"Waiter"_qs);

    // A role the till does not know reads as a cashier; no PIN reads "No PIN". The list follows the store.
    db().insert(EmployeesCompanion::insert(u"Zaid"_qs, std::int64_t(105), std::nullopt, std::nullopt, std::nullopt,
                                           u"intern"_qs));
    EXPECT_TRUE(waitUntil([this] { return shown(u"employee.105"_qs); }));
    EXPECT_EQ(textOf(u"employee.105.role"_qs), u"Cashier"_qs);
    EXPECT_EQ(textOf(u"employee.105.state"_qs), u"No PIN"_qs);

    db().remove<Employee>(Query());
    EXPECT_TRUE(waitUntil([this] { return shown(u"employees.none"_qs); }));
    EXPECT_EQ(textOf(u"employees.none"_qs), u"No employees: the till uses the device PIN."_qs);
}

// A name in the dialog's title stands beside the title's icon in either language, whatever its script: the line reads
// in the language's direction, the name keeps its own, and its letters are the stored ones.
TEST_F(EmployeesPageTest, ANameInTheTitleReadsInTheLanguagesDirection)
{
    db().insert(EmployeesCompanion::insert(u"زيد"_qs, std::int64_t(105), std::nullopt, std::nullopt, std::nullopt,
                                           u"cashier"_qs));
    ASSERT_TRUE(waitUntil([this] { return shown(u"employee.105"_qs); }));
    for (const QString &language : {u"en"_qs, u"ar"_qs}) {
        setLanguage(language);
        for (const auto &[id, name] : {std::pair{kManager, u"Majid"_qs}, std::pair{std::int64_t(105), u"زيد"_qs}}) {
            SCOPED_TRACE(language.toStdString() + " " + name.toStdString());
            ASSERT_TRUE(waitUntil([&] { return shown(u"employee.%1"_qs.arg(id)); }));
            ASSERT_NE(openEditor(id), nullptr);
            auto *heading = find<QLabel>(u"employee.title"_qs);
            ASSERT_NE(heading, nullptr);
            const QString title = heading->text();
            EXPECT_EQ(withoutDirectionMarks(title), name);
            EXPECT_EQ(title.isRightToLeft(), language == u"ar"_qs);
            click(u"employee.cancel"_qs);
            ASSERT_TRUE(waitForDialogGone(u"employee"_qs));
        }
    }
    setLanguage(u"en"_qs);
}

TEST_F(EmployeesPageTest, SendsOnlyWhatWasTyped)
{
    // A new employee without a PIN: no "pin" key, and the list says so.
    openEditor();
    EXPECT_EQ(textOf(u"employee.pin.hint"_qs), u"4 to 8 digits"_qs);
    type(u"employee.name"_qs, u"  Hala "_qs);
    click(u"employee.role.waiter"_qs);
    press(u"employee.save"_qs);
    ASSERT_FALSE(editorOpen()) << editorError().toStdString();
    ASSERT_EQ(employeeRequests().size(), 1u);
    EXPECT_EQ(employeeRequests().back(), Json::parse(R"({"op":"create","values":{"name":"Hala","role":"waiter"}})"));
    EXPECT_TRUE(waitUntil([this] { return shown(u"employee.2000"_qs); }));
    EXPECT_EQ(textOf(u"employee.2000.state"_qs), u"No PIN"_qs);

    // An edit with the PIN and badge left empty keeps both.
    openEditor(kManager);
    EXPECT_EQ(textOf(u"employee.pin.hint"_qs), u"Leave empty to keep the current one"_qs);
    EXPECT_EQ(textOf(u"employee.badge.hint"_qs), u"Leave empty to keep the current one"_qs);
    EXPECT_EQ(textOf(u"employee.name"_qs), u"Majid"_qs);
    press(u"employee.save"_qs);
    ASSERT_FALSE(editorOpen());
    EXPECT_EQ(employeeRequests().back(),
              Json::parse(R"({"op":"write","id":103,"values":{"name":"Majid","role":"manager"}})"));
    EXPECT_EQ(stored(kManager)->pinHash, sha1Hex(kManagerPin));
    EXPECT_EQ(stored(kManager)->barcodeHash, sha1Hex(kManagerBadge));

    // A PIN with blanks around it is trimmed before the check and before sending, an Arabic keyboard's digits in
    // Western ones; a new badge goes as typed.
    openEditor(kCashierA);
    type(u"employee.pin"_qs, u" ٤٣٢1 "_qs);
    type(u"employee.badge"_qs, u"B-77"_qs);
    click(u"employee.role.manager"_qs);
    press(u"employee.save"_qs);
    ASSERT_FALSE(editorOpen());
    EXPECT_EQ(employeeRequests().back(), Json::parse(R"({"op":"write","id":101,"values":{"name":"Amal",
        "role":"manager","pin":"4321","barcode":"B-77"}})"));
    EXPECT_TRUE(waitUntil([this] { return textOf(u"employee.101.role"_qs) == u"Supervisor"_qs; }));
    EXPECT_TRUE(cashier().unlockEmployee(*stored(kCashierA), u"4321"_qs));
}

TEST_F(EmployeesPageTest, RefusesWhatCannotBeSent)
{
    struct Case {
        QString name;
        QString pin;
        QString button;
        QString error;
    };
    const Case cases[] = {
        {u"Nour"_qs, u"123"_qs, u"employee.save"_qs, u"4 to 8 digits"_qs},
        {u"Nour"_qs, u"123456789"_qs, u"employee.save"_qs, u"4 to 8 digits"_qs},
        {u"Nour"_qs, u"12a4"_qs, u"employee.save"_qs, u"4 to 8 digits"_qs},
        {u"   "_qs, u"1234"_qs, u"employee.save"_qs, u"Required"_qs},
        // Archiving needs no name but checks a typed PIN.
        {u"   "_qs, u"99"_qs, u"employee.archive"_qs, u"4 to 8 digits"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pin.toStdString() + " " + c.button.toStdString());
        openEditor(kCashierB);
        find<QLineEdit>(u"employee.name"_qs)->setText(c.name);
        find<QLineEdit>(u"employee.pin"_qs)->setText(c.pin);
        press(c.button);
        EXPECT_TRUE(editorOpen());
        EXPECT_EQ(editorError(), c.error);
        click(u"employee.cancel"_qs);
        EXPECT_TRUE(waitForDialogGone(u"employee"_qs));
    }
    EXPECT_TRUE(employeeRequests().empty());
    EXPECT_EQ(stored(kCashierB)->name, u"Badr"_qs);
}

TEST_F(EmployeesPageTest, ArchivedEmployeeLeavesTheListAndCannotUnlock)
{
    openEditor(kCashierB);
    press(u"employee.archive"_qs);
    ASSERT_FALSE(editorOpen()) << editorError().toStdString();
    EXPECT_EQ(employeeRequests().back(), Json::parse(R"({"op":"write","id":102,"values":{"active":false}})"));
    EXPECT_TRUE(waitUntil([this] { return !shown(u"employee.102"_qs); }));
    EXPECT_FALSE(stored(kCashierB));
    for (const Employee &employee : scope().tillEmployees()->value())
        EXPECT_NE(employee.id, kCashierB);
    // Nor does the lock screen offer Badr any more: his badge opens nothing.
    EXPECT_FALSE(cashier().unlockBadge(scope().tillEmployees()->value(), u"BADR-BADGE"_qs));
}

TEST_F(EmployeesPageTest, OfflineSaveKeepsTheDialogAndWhatWasTyped)
{
    stopBackOffice();
    openEditor();
    type(u"employee.name"_qs, u"Hala"_qs);
    type(u"employee.pin"_qs, u"5678"_qs);
    press(u"employee.save"_qs);
    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(editorError(), u"Saving needs a connection to the server."_qs);
    EXPECT_EQ(textOf(u"employee.name"_qs), u"Hala"_qs);
    EXPECT_EQ(textOf(u"employee.pin"_qs), u"5678"_qs);
    EXPECT_TRUE(enabled(u"employee.save"_qs));
    EXPECT_EQ(db().select<Employee>(Query()).size(), 4u);
}

TEST_F(EmployeesPageTest, BackOfficeRefusalsReadAsTheirSentence)
{
    struct Case {
        std::function<void()> arrange;
        QString error;
    };
    const Case cases[] = {
        {[this] { backOffice().answerError(u"/employees"_qs, u"conflict"_qs, u"changed"_qs); },
         u"This was changed on the server meanwhile. The latest version is loaded; please redo your change."_qs},
        {[this] { credentials().token.reset(); }, u"This device was signed out. Please sign in again."_qs},
    };
    for (const Case &c : cases) {
        c.arrange();
        openEditor(kCashierA);
        click(u"employee.role.manager"_qs);
        press(u"employee.save"_qs);
        EXPECT_TRUE(editorOpen());
        EXPECT_EQ(editorError(), c.error);
        click(u"employee.cancel"_qs);
        EXPECT_TRUE(waitForDialogGone(u"employee"_qs));
        EXPECT_EQ(stored(kCashierA)->role, u"cashier"_qs);
    }
}

TEST_F(EmployeesPageTest, APinTheBackOfficeDidNotTakeKeepsTheDialogOpen)
{
    // A back office that echoes the PIN as sent and stores no digest of it.
    backOffice().on(u"/employees"_qs, [](const RecordedRequest &request) {
        const Json body = request.json();
        Json employee = body.value("values", Json::object());
        employee["id"] = body.value("id", Json(3000));
        return HttpResponse::json(200, Json{{"employee", employee}});
    });
    openEditor();
    type(u"employee.name"_qs, u"Hala"_qs);
    type(u"employee.pin"_qs, u"5678"_qs);
    press(u"employee.save"_qs);
    ASSERT_TRUE(editorOpen());
    EXPECT_EQ(editorError(), u"The server did not keep the PIN, so it would not open the till. Save again."_qs);
    EXPECT_EQ(textOf(u"employee.pin"_qs), u"5678"_qs);
    EXPECT_TRUE(enabled(u"employee.save"_qs));

    // Saving again writes to the employee the back office made, not a second one; in Arabic it says so in Arabic.
    setLanguage(u"ar"_qs);
    press(u"employee.save"_qs);
    setLanguage(u"en"_qs);
    ASSERT_TRUE(editorOpen());
    EXPECT_EQ(editorError(), u"لم يحفظ الخادم الرمز السري، فلن يفتح به الجهاز. احفظ مرة أخرى."_qs);
    ASSERT_EQ(employeeRequests().size(), 2u);
    EXPECT_EQ(employeeRequests().back(),
              Json::parse(R"({"op":"write","id":3000,"values":{"name":"Hala","role":"cashier","pin":"5678"}})"));

    // The test back office keeps digests as the back office does: the PIN takes, the dialog closes, and Hala opens
    // the till with her PIN only.
    backOffice().clearOverrides();
    press(u"employee.save"_qs);
    ASSERT_FALSE(editorOpen()) << editorError().toStdString();
    ASSERT_TRUE(stored(3000));
    EXPECT_EQ(stored(3000)->pinHash, sha1Hex(u"5678"_qs));
    EXPECT_FALSE(cashier().unlockEmployee(*stored(3000), u"1234"_qs));
    EXPECT_TRUE(cashier().unlockEmployee(*stored(3000), u"5678"_qs));
}

TEST_F(EmployeesPageTest, CancelDuringASaveStillStoresTheAnswer)
{
    backOffice().holdAnswersTo(u"/employees"_qs);
    openEditor(kCashierA);
    click(u"employee.role.waiter"_qs);
    click(u"employee.save"_qs);
    EXPECT_FALSE(enabled(u"employee.save"_qs));
    EXPECT_TRUE(waitUntil([this] { return backOffice().heldAnswersTo(u"/employees"_qs) == 1; }));
    click(u"employee.cancel"_qs);
    EXPECT_TRUE(waitForDialogGone(u"employee"_qs));
    backOffice().releaseAnswersTo(u"/employees"_qs);
    EXPECT_TRUE(waitUntil([this] { return stored(kCashierA)->role == u"waiter"_qs; }));
}

} // namespace
} // namespace zarvo::test
