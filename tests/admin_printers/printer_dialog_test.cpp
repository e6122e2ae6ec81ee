/*
 * Drives the printer form by widget keys and checks three outcomes: what it shows, the change
 * record it builds, and what ends up in the store. Tests that open the form through the page see a
 * real save. Tests that build it with makeDialog read the result or the record from the form
 * itself. Searches answer from the fixture's lists and can be held at its gate, while test prints
 * go to a fake printer on this machine. Work started by a click may end on a later turn of the
 * event loop, so such tests wait for a state before they check it.
 */
#include "admin_printers/printers_fixture.h"

#include "data/device_tables.h"

#include <QCheckBox>
#include <QComboBox>

using namespace std::chrono_literals;

namespace zarvo::test {
namespace {

// Holds at most one form made directly. A form opened through the page is not held here, so the
// two ways of opening are not mixed within a test.
class PrinterDialogTest : public PrintersFixture {
protected:
    // A dialog made directly, for the forms the page cannot reach (categories the admin data does not hold).
    PrinterDialog *makeDialog(std::optional<LocalPrinter> printer, std::vector<PosCategory> categories = {})
    {
        // The new form is built before the old one is destroyed, and a pointer from an earlier
        // makeDialog call dangles from here on. Tests that call this twice must take the new
        // return value.
        m_dialog = std::make_unique<PrinterDialog>(scope(), std::move(printer), std::move(categories), &hostScreen());
        // Qt applies a change of modality only when the window is next shown, so this has to come
        // before show().
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        return m_dialog.get();
    }
    // Gives the text of the message that belongs to a field, found under the field's key plus
    // ".error": "printer.port" leads to "printer.port.error". A message that is not in sight gives
    // an empty string, which is why the tables below write "" for "no error".
    QString errorOf(const QString &field)
    {
        const QString key = field + QStringLiteral(".error");
        return shown(key) ? textOf(key) : QString();
    }
    // Empties the field before typing, because a new form already holds 9100 as its port and an
    // edited one holds stored values. An empty text leaves the field empty.
    void setText(const QString &key, const QString &text)
    {
        find<QLineEdit>(key)->clear();
        type(key, text);
    }
    // The window that holds the snack bar in sight, or null.
    static QWidget *snackWindow()
    {
        // findChildren also goes down into dialogs that are children of a window, so a bar inside
        // the form can turn up while the loop is at the screen behind it. The bar's own window()
        // is therefore returned, not the window of the outer loop.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            for (QWidget *bar : window->findChildren<QWidget *>(QStringLiteral("snackBar"))) {
                if (bar->isVisible())
                    return bar->window();
            }
        }
        return nullptr;
    }
    // The form goes first, while the base fixture that supplied its scope and host screen is still
    // whole.
    ~PrinterDialogTest() override { m_dialog.reset(); }

    std::unique_ptr<PrinterDialog> m_dialog;
};

// A stored receipt printer whose port (9101) and cash drawer (on) differ from what a new form
// starts with (9100 and off), so a test can tell a kept value from a default. The Windows name
// stays unset, which some tests below rely on.
LocalPrinter networkPrinter(std::int64_t id)
{
    LocalPrinter printer;
    printer.id = id;
    printer.name = QStringLiteral("Front");
    printer.role = QStringLiteral("receipt");
    printer.connection = QStringLiteral("network");
    printer.host = QStringLiteral("192.168.1.60");
    printer.port = 9101;
    printer.paperWidth = 80;
    printer.printMode = QStringLiteral("raster");
    printer.cashDrawer = true;
    printer.categoryIds = QStringLiteral("[]");
    printer.active = true;
    printer.autoPrint = true;
    return printer;
}

// Opens the form through the page, so that Save runs the whole way into the store, and checks the
// starting values on the form and again in the stored row.
TEST_F(PrinterDialogTest, ANewPrinterStartsAsANetworkReceiptPrinter)
{
    openPage();
    PrinterDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(QStringLiteral("printer.title")), QStringLiteral("Add printer"));
    EXPECT_EQ(textOf(QStringLiteral("printer.name")), QString());
    EXPECT_EQ(textOf(QStringLiteral("printer.port")), QStringLiteral("9100"));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("printer.role.receipt"))->isChecked());
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("printer.connection.network"))->isChecked());
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("printer.paper.80"))->isChecked());
    EXPECT_EQ(find<QComboBox>(QStringLiteral("printer.printMode"))->currentText(),
              QStringLiteral("Image (supports Arabic)"));
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("printer.autoPrint"))->isChecked());
    EXPECT_FALSE(find<QCheckBox>(QStringLiteral("printer.cashDrawer"))->isChecked());
    // The Windows name belongs to the other connection, and the results area has nothing to show
    // before a search.
    EXPECT_FALSE(shown(QStringLiteral("printer.windowsName")));
    EXPECT_FALSE(shown(QStringLiteral("printer.results")));
    // Nothing is checked before Save.
    EXPECT_FALSE(shown(QStringLiteral("printer.name.error")));
    expectKeysAndNames(dialog);

    type(QStringLiteral("printer.name"), QStringLiteral("Front desk"));
    // The blanks on both sides are typed on purpose: the stored host below is expected without
    // them.
    type(QStringLiteral("printer.host"), QStringLiteral(" 192.168.1.50 "));
    click(QStringLiteral("printer.save"));
    // The row is written by the page's flow, which goes on only after the form has closed. Reading
    // the store without this wait could find the old two rows.
    ASSERT_TRUE(waitForFlowAfter(QStringLiteral("printer")));
    const std::vector<LocalPrinter> all = scope().printers().all();
    // The fixture brings two printers, so the new one is the third. The size is asserted because
    // back() on an empty list would be undefined.
    ASSERT_EQ(all.size(), 3u);
    const LocalPrinter &added = all.back();
    EXPECT_EQ(added.name, QStringLiteral("Front desk"));
    EXPECT_EQ(added.role, QStringLiteral("receipt"));
    EXPECT_EQ(added.connection, QStringLiteral("network"));
    EXPECT_EQ(added.host, QStringLiteral("192.168.1.50"));
    EXPECT_EQ(added.port, 9100);
    EXPECT_EQ(added.windowsPrinterName, std::nullopt);
    EXPECT_EQ(added.paperWidth, 80);
    EXPECT_EQ(added.printMode, QStringLiteral("raster"));
    EXPECT_FALSE(added.cashDrawer);
    EXPECT_TRUE(added.autoPrint);
    EXPECT_TRUE(added.active);
    EXPECT_EQ(added.categoryIds, QStringLiteral("[]"));
}

TEST_F(PrinterDialogTest, FieldsAreCheckedOnSaveOnlyWhenShown)
{
    // The first five columns are input, the last four the message expected at each field, with ""
    // for none. The port rows try both sides of the range: 0 and 65536 fail, 65535 passes.
    const struct {
        const char *connection;
        const char *name;
        const char *host;
        const char *port;
        const char *windowsName;
        const char *nameError;
        const char *hostError;
        const char *portError;
        const char *windowsError;
    } cases[] = {
        {"network", "Bar", "10.0.0.5", "0", "", "", "", "1–65535", ""},
        {"network", "Bar", "10.0.0.5", "65536", "", "", "", "1–65535", ""},
        {"network", "Bar", "10.0.0.5", "abc", "", "", "", "1–65535", ""},
        {"network", "Bar", "10.0.0.5", "-1", "", "", "", "1–65535", ""},
        {"network", "  ", "  ", "", "", "Required", "Required", "1–65535", ""},
        // Blanks around the port are no fault.
        {"network", "Bar", "10.0.0.5", " 9100 ", "", "", "", "", ""},
        {"network", "Bar", "10.0.0.5", "65535", "", "", "", "", ""},
        // The network fields are not on display, so they are not checked.
        {"windows", "Bar", "", "0", "", "", "", "", "Required"},
        {"windows", "Bar", "", "0", "POS-80", "", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.connection) + " port '" + c.port + "'");
        // A fresh form for each row, so that no message or typed text carries over from the row
        // before.
        PrinterDialog *dialog = makeDialog(std::nullopt);
        // Host and port can be typed only while the network connection is on display, so the rows
        // for Windows also start here and switch afterwards.
        click(QStringLiteral("printer.connection.network"));
        setText(QStringLiteral("printer.name"), QString::fromUtf8(c.name));
        setText(QStringLiteral("printer.host"), QString::fromUtf8(c.host));
        setText(QStringLiteral("printer.port"), QString::fromUtf8(c.port));
        // For a Windows row this hides the network fields with their bad values still in them.
        // With host "" and port "0" typed, only the missing Windows name may be reported.
        click(QStringLiteral("printer.connection.") + QString::fromUtf8(c.connection));
        if (*c.windowsName)
            type(QStringLiteral("printer.windowsName"), QString::fromUtf8(c.windowsName));
        click(QStringLiteral("printer.save"));
        EXPECT_EQ(errorOf(QStringLiteral("printer.name")), QString::fromUtf8(c.nameError));
        EXPECT_EQ(errorOf(QStringLiteral("printer.host")), QString::fromUtf8(c.hostError));
        EXPECT_EQ(errorOf(QStringLiteral("printer.port")), QString::fromUtf8(c.portError));
        EXPECT_EQ(errorOf(QStringLiteral("printer.windowsName")), QString::fromUtf8(c.windowsError));
        // A row is valid when all four expected messages are empty; the star reads the first
        // character, which is zero for "". The row with a blank name and host expects three
        // messages, so the form must stay open without a result.
        const bool valid = !*c.nameError && !*c.hostError && !*c.portError && !*c.windowsError;
        // The fixture still owns the form after it has closed, so its result can be read here.
        EXPECT_EQ(dialog->result().has_value(), valid);
        EXPECT_EQ(dialog->isVisible(), !valid);
    }
}

// The message must use Arabic digits and still name the lower bound first, and the two technical
// fields must keep their direction in a mirrored form.
TEST_F(PrinterDialogTest, InArabicThePortMessageAndTheAddressReadLeftToRight)
{
    // Set before the form is made, so that the form is built in Arabic from the start.
    setLanguage(QStringLiteral("ar"));
    makeDialog(std::nullopt);
    type(QStringLiteral("printer.name"), QStringLiteral("المطبخ"));
    type(QStringLiteral("printer.host"), QStringLiteral("10.0.0.5"));
    setText(QStringLiteral("printer.port"), QStringLiteral("0"));
    // A test print checks the fields just as Save does, so the bad port is reported here without
    // saving.
    click(QStringLiteral("printer.test"));
    EXPECT_EQ(errorOf(QStringLiteral("printer.port")), QStringLiteral("١–٦٥٥٣٥"));
    expectLeftToRight(find(QStringLiteral("printer.host")));
    expectLeftToRight(find(QStringLiteral("printer.port")));
    // The name is ordinary text and follows the language, unlike the host and the port.
    EXPECT_EQ(find(QStringLiteral("printer.name"))->layoutDirection(), Qt::RightToLeft);
    // The other tests compare English texts, so the language is set back.
    setLanguage(QStringLiteral("en"));
}

// What Save gives for each change of role and connection.
TEST_F(PrinterDialogTest, TheChangeRecordWritesOnlyWhatTheChosenRoleAndConnectionUse)
{
    // Two ids that are not neighbours, so the JSON lists below can be told apart from positions in
    // this list.
    const std::vector<PosCategory> categories{{3, QStringLiteral("Desserts")}, {7, QStringLiteral("Grill")}};

    // Network to Windows: no host (written as null), port 9100.
    PrinterDialog *dialog = makeDialog(networkPrinter(5), categories);
    click(QStringLiteral("printer.connection.windows"));
    type(QStringLiteral("printer.windowsName"), QStringLiteral("POS-80 Series"));
    // changeRecord() reads the form as it stands and neither closes nor saves it, so one form can
    // be switched back and forth and asked again after each step.
    LocalPrintersCompanion record = dialog->changeRecord();
    EXPECT_EQ(record.id, Value<std::int64_t>(5));
    // A value that is present and null clears the stored host. An absent value would leave the old
    // address in the row.
    EXPECT_EQ(record.host, Value<std::optional<QString>>(std::nullopt));
    // The port field still holds 9101 at this point, so 9100 is a fixed value for Windows printers
    // and not the field's text.
    EXPECT_EQ(record.port, Value<std::int64_t>(9100));
    EXPECT_EQ(record.windowsPrinterName, Value<std::optional<QString>>(QStringLiteral("POS-80 Series")));
    // The active flag is never part of it.
    EXPECT_FALSE(record.active.present());
    // Back on the network the typed address is still there.
    click(QStringLiteral("printer.connection.network"));
    // Switching the connection only hides fields. Their text stays and counts again once the
    // connection is chosen again, as the port in the next check shows.
    EXPECT_EQ(textOf(QStringLiteral("printer.host")), QStringLiteral("192.168.1.60"));
    EXPECT_EQ(dialog->changeRecord().port, Value<std::int64_t>(9101));
    EXPECT_EQ(dialog->changeRecord().windowsPrinterName, Value<std::optional<QString>>(std::nullopt));

    // Receipt to kitchen: drawer and automatic printing off; categories sorted, as JSON without blanks.
    click(QStringLiteral("printer.role.kitchen"));
    EXPECT_FALSE(shown(QStringLiteral("printer.autoPrint")));
    EXPECT_TRUE(shown(QStringLiteral("printer.noCategory")));
    // Clicked in the order 7, then 3, so the expected "[3,7]" proves that the record sorts the ids
    // and does not keep the order of the clicks.
    click(QStringLiteral("printer.category.7"));
    click(QStringLiteral("printer.category.3"));
    EXPECT_FALSE(shown(QStringLiteral("printer.noCategory")));
    record = dialog->changeRecord();
    EXPECT_EQ(record.role, Value<QString>(QStringLiteral("kitchen")));
    EXPECT_EQ(record.cashDrawer, Value<bool>(false));
    EXPECT_EQ(record.autoPrint, Value<bool>(false));
    EXPECT_EQ(record.categoryIds, Value<QString>(QStringLiteral("[3,7]")));
    // A second click on a chosen category takes it out again, which leaves only 3.
    click(QStringLiteral("printer.category.7"));
    EXPECT_EQ(dialog->changeRecord().categoryIds, Value<QString>(QStringLiteral("[3]")));

    // Back to receipt: no categories; the switches as they were.
    click(QStringLiteral("printer.role.receipt"));
    // Category 3 is still chosen on the form, yet a receipt printer writes an empty list. Drawer
    // and automatic printing were written as false for the kitchen role, but the switches kept
    // their state and count again now.
    record = dialog->changeRecord();
    EXPECT_EQ(record.categoryIds, Value<QString>(QStringLiteral("[]")));
    EXPECT_EQ(record.cashDrawer, Value<bool>(true));
    EXPECT_EQ(record.autoPrint, Value<bool>(true));

    // An edited kitchen printer shows its stored categories chosen.
    LocalPrinter kitchen = networkPrinter(6);
    kitchen.role = QStringLiteral("kitchen");
    kitchen.categoryIds = QStringLiteral("[7]");
    // This call destroys the form used so far, so the pointer has to be replaced along with it.
    dialog = makeDialog(kitchen, categories);
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("printer.category.7"))->isChecked());
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("printer.category.3"))->isChecked());
    EXPECT_EQ(textOf(QStringLiteral("printer.title")), QStringLiteral("Edit printer"));
}

// Goes through every way out of an edited form: cancel, Escape with and without a change, the
// three answers to the question about unsaved changes, and the form's own Save.
TEST_F(PrinterDialogTest, AnEditedPrinterKeepsItsActiveFlagAndCancelSavesNothing)
{
    // The last two arguments store the printer with automatic printing on and the active flag off.
    // Both differ from what the final save would leave if it wrote the wrong fields.
    const std::int64_t id = storePrinter(QStringLiteral("Spare"), QStringLiteral("receipt"), QStringLiteral("network"),
                                         QStringLiteral("10.0.0.9"), 9100, std::nullopt, u"[]"_qs, true, false);
    openPage();
    openDialog(id);
    setText(QStringLiteral("printer.name"), QStringLiteral("Spare 2"));
    click(QStringLiteral("printer.cancel"));
    // Waits until the page's flow has ended, so that a wrong save would already be in the store
    // when it is read, and so that the form can be opened again.
    ASSERT_TRUE(waitForFlowAfter(QStringLiteral("printer")));
    EXPECT_EQ(stored(id)->name, QStringLiteral("Spare"));

    // Escape with nothing changed closes the form; with a typed change it asks first: stay keeps the form and
    // what was typed, discard closes it and saves nothing.
    openDialog(id);
    pressEscape();
    ASSERT_TRUE(waitForFlowAfter(QStringLiteral("printer")));
    openDialog(id);
    setText(QStringLiteral("printer.name"), QStringLiteral("Spare 2"));
    pressEscape();
    ASSERT_NE(waitForDialog(QStringLiteral("unsaved")), nullptr);
    click(QStringLiteral("unsaved.cancel"));
    // Only the question has to go here. The form stays open, so there is no flow of the page to
    // wait for yet.
    ASSERT_TRUE(waitForDialogGone(QStringLiteral("unsaved")));
    EXPECT_EQ(textOf(QStringLiteral("printer.name")), QStringLiteral("Spare 2"));
    pressEscape();
    ASSERT_NE(waitForDialog(QStringLiteral("unsaved")), nullptr);
    click(QStringLiteral("unsaved.discard"));
    ASSERT_TRUE(waitForFlowAfter(QStringLiteral("printer")));
    EXPECT_EQ(stored(id)->name, QStringLiteral("Spare"));

    // "Save" in the question saves as the form's own button does.
    openDialog(id);
    setText(QStringLiteral("printer.name"), QStringLiteral("Spare 3"));
    pressEscape();
    ASSERT_NE(waitForDialog(QStringLiteral("unsaved")), nullptr);
    click(QStringLiteral("unsaved.confirm"));
    ASSERT_TRUE(waitForFlowAfter(QStringLiteral("printer")));
    EXPECT_EQ(stored(id)->name, QStringLiteral("Spare 3"));

    openDialog(id);
    setText(QStringLiteral("printer.name"), QStringLiteral("Spare 2"));
    click(QStringLiteral("printer.role.kitchen"));
    click(QStringLiteral("printer.save"));
    ASSERT_TRUE(waitForFlowAfter(QStringLiteral("printer")));
    // The record leaves the active flag absent, so the row keeps false. Automatic printing was
    // stored as true and becomes false because the kitchen role does not use it.
    const LocalPrinter saved = *stored(id);
    EXPECT_EQ(saved.name, QStringLiteral("Spare 2"));
    EXPECT_EQ(saved.role, QStringLiteral("kitchen"));
    EXPECT_FALSE(saved.active);
    EXPECT_FALSE(saved.autoPrint);
    // Still the two printers of the fixture and this one: saving an edited printer updates its row
    // and adds none.
    EXPECT_EQ(scope().printers().all().size(), 3u);
}

// One form goes through an empty search, a search held at the gate, and then a pick from each of
// the two lists.
TEST_F(PrinterDialogTest, FindPrintersListsBothLookUpsAndPickingFillsTheForm)
{
    PrinterDialog *dialog = makeDialog(std::nullopt);
    // Nothing found.
    click(QStringLiteral("printer.find"));
    // foundNetwork() has no value until a first search has ended. An empty list is a value too, so
    // this wait also ends when nothing was found.
    ASSERT_TRUE(waitUntil([&] { return dialog->foundNetwork().has_value(); }, 10s));
    EXPECT_EQ(textOf(QStringLiteral("printer.noneFound")), QStringLiteral("No printers found"));

    // Both lists; while the search runs the button says so and waits.
    foundWindows = {QStringLiteral("EPSON TM-T20"), QStringLiteral("Kitchen USB")};
    foundNetwork = {QStringLiteral("192.168.1.31"), QStringLiteral("192.168.1.40")};
    // A closed gate holds both look-ups, which keeps the form in its searching state for as long
    // as the checks below need it.
    searchGate().close();
    click(QStringLiteral("printer.find"));
    EXPECT_TRUE(dialog->searching());
    EXPECT_EQ(textOf(QStringLiteral("printer.find")), QStringLiteral("Searching…"));
    EXPECT_FALSE(enabled(QStringLiteral("printer.find")));
    // The form stays usable meanwhile.
    type(QStringLiteral("printer.name"), QStringLiteral("Till"));
    searchGate().open();
    // foundNetwork() already has a value from the first search, so waiting for it would return at
    // once. Only searching() tells when this search is over.
    ASSERT_TRUE(waitUntil([&] { return !dialog->searching(); }, 10s));
    EXPECT_EQ(textOf(QStringLiteral("printer.find")), QStringLiteral("Find printers"));
    EXPECT_FALSE(shown(QStringLiteral("printer.noneFound")));
    for (const QString &found : foundWindows + foundNetwork)
        EXPECT_TRUE(shown(QStringLiteral("printer.found.") + found)) << found.toStdString();

    // Picking keeps a typed name.
    click(QStringLiteral("printer.found.Kitchen USB"));
    EXPECT_EQ(textOf(QStringLiteral("printer.name")), QStringLiteral("Till"));
    EXPECT_EQ(textOf(QStringLiteral("printer.windowsName")), QStringLiteral("Kitchen USB"));
    EXPECT_FALSE(shown(QStringLiteral("printer.host")));
    // An empty name takes the result; a network result sets the port back to 9100.
    find<QLineEdit>(QStringLiteral("printer.name"))->clear();
    // Has to come before the switch to the network, while the Windows name is still on display.
    setText(QStringLiteral("printer.windowsName"), QString());
    click(QStringLiteral("printer.connection.network"));
    // A port other than 9100, so that the reset by the pick can be seen.
    setText(QStringLiteral("printer.port"), QStringLiteral("9200"));
    click(QStringLiteral("printer.found.192.168.1.40"));
    EXPECT_EQ(textOf(QStringLiteral("printer.name")), QStringLiteral("192.168.1.40"));
    EXPECT_EQ(textOf(QStringLiteral("printer.host")), QStringLiteral("192.168.1.40"));
    EXPECT_EQ(textOf(QStringLiteral("printer.port")), QStringLiteral("9100"));
    EXPECT_EQ(dialog->changeRecord().windowsPrinterName, Value<std::optional<QString>>(std::nullopt));
}

TEST_F(PrinterDialogTest, AFailingSearchEndsAndSaysWhy)
{
    // The first search succeeds on purpose: only then can the test show that a later failure
    // leaves its results in place.
    PrinterDialog *dialog = makeDialog(std::nullopt);
    foundNetwork = {QStringLiteral("10.0.0.7")};
    click(QStringLiteral("printer.find"));
    ASSERT_TRUE(waitUntil([&] { return dialog->foundNetwork().has_value(); }, 10s));

    // From now on both look-ups throw this text, and it is expected to reach the user after the
    // general opening words.
    searchFailure = QStringLiteral("no network interfaces");
    click(QStringLiteral("printer.find"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->searching(); }, 10s));
    EXPECT_EQ(snackText(), QStringLiteral("Something went wrong: no network interfaces"));
    EXPECT_TRUE(enabled(QStringLiteral("printer.find")));
    EXPECT_EQ(textOf(QStringLiteral("printer.find")), QStringLiteral("Find printers"));
    // The earlier results stay.
    EXPECT_TRUE(shown(QStringLiteral("printer.found.10.0.0.7")));
}

// The gate fixes the order: the search starts, the form closes, and only then do the look-ups
// answer.
TEST_F(PrinterDialogTest, ASearchThatEndsAfterTheDialogClosedIsDropped)
{
    PrinterDialog *dialog = makeDialog(std::nullopt);
    foundNetwork = {QStringLiteral("10.0.0.7")};
    searchGate().close();
    click(QStringLiteral("printer.find"));
    // Cancel closes the form but does not destroy it, since the fixture owns it. The late answer
    // thus still meets a living object, which must end its search without taking the list or
    // showing a message.
    click(QStringLiteral("printer.cancel"));
    searchGate().open();
    ASSERT_TRUE(waitUntil([&] { return !dialog->searching(); }, 10s));
    EXPECT_FALSE(dialog->foundNetwork().has_value());
    EXPECT_EQ(snackText(), QString());
}

// Prints from a form that was never saved, first to a fake printer that accepts and then to a port
// that refuses.
TEST_F(PrinterDialogTest, ATestPrintOfANewPrinterPrintsAndSavesNothing)
{
    FakeNetworkPrinter bar;
    PrinterDialog *dialog = makeDialog(std::nullopt);
    type(QStringLiteral("printer.name"), QStringLiteral("Bar"));
    type(QStringLiteral("printer.host"), QStringLiteral("127.0.0.1"));
    setText(QStringLiteral("printer.port"), QString::number(bar.port()));
    // Taken before the click, to compare the whole list afterwards and not only its length.
    const std::vector<LocalPrinter> before = scope().printers().all();
    click(QStringLiteral("printer.test"));
    // Checked straight after the click: the button is locked at once, so a second click cannot
    // start another print.
    EXPECT_TRUE(dialog->testing());
    EXPECT_FALSE(enabled(QStringLiteral("printer.test")));
    ASSERT_TRUE(bar.waitForJobs(1));
    // The printer can have the bytes before the form has finished its own part, so the end of the
    // test print is awaited separately.
    ASSERT_TRUE(waitUntil([&] { return !dialog->testing(); }, 10s));
    EXPECT_EQ(snackText(), QStringLiteral("Test page sent to Bar."));
    // Told over the dialog the manager is looking at, not behind it.
    EXPECT_EQ(snackWindow(), dialog);
    EXPECT_TRUE(enabled(QStringLiteral("printer.test")));
    EXPECT_EQ(scope().printers().all(), before);
    // Last jobs are kept by printer id, and a printer that has not been saved is filed under 0.
    // The assertion comes first because at() needs the entry to exist.
    ASSERT_TRUE(print().lastJobs().contains(0));
    EXPECT_EQ(print().lastJobs().at(0), bar.jobs().front());
    EXPECT_FALSE(bar.jobs().front().isEmpty());

    // A printer that refuses: only the failure.
    setText(QStringLiteral("printer.port"), QString::number(closedPort()));
    click(QStringLiteral("printer.test"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->testing(); }, 20s));
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Printing failed: Bar: "))) << snackText().toStdString();
    EXPECT_FALSE(snackText().contains(QStringLiteral("Test page sent")));
    // Several failures would be joined with "; ", so its absence shows that only one was reported.
    EXPECT_FALSE(snackText().contains(QStringLiteral("; ")));
    EXPECT_EQ(snackWindow(), dialog);
    EXPECT_TRUE(dialog->isVisible());
}

// The form is valid and its printer is listening, so the stored template is the only thing that
// can fail.
TEST_F(PrinterDialogTest, ATestPrintThatFailsBeforeThePrinterEndsAndSaysWhy)
{
    FakeNetworkPrinter bar;
    // A stored test template that no longer reads.
    db().insert(ReceiptTemplatesCompanion::insert(QStringLiteral("test"), QStringLiteral("<receipt><bogus/></receipt>"),
                                                  clock().now()));
    PrinterDialog *dialog = makeDialog(std::nullopt);
    type(QStringLiteral("printer.name"), QStringLiteral("Bar"));
    type(QStringLiteral("printer.host"), QStringLiteral("127.0.0.1"));
    setText(QStringLiteral("printer.port"), QString::number(bar.port()));
    click(QStringLiteral("printer.test"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->testing(); }, 10s));
    EXPECT_TRUE(snackText().contains(QStringLiteral("bogus"))) << snackText().toStdString();
    EXPECT_TRUE(enabled(QStringLiteral("printer.test")));
    // The template is read before a connection is opened, so the printer must not have been
    // contacted at all.
    EXPECT_EQ(bar.connections(), 0);
}

// The report holds the names that printed, then the failures. Without a failure the caller's own
// text is shown; with failures they replace it, joined by "; ".
TEST_F(PrinterDialogTest, ShowPrintReportJoinsTheFailures)
{
    QWidget &screen = hostScreen();
    showPrintReport(&screen, PrintReport{{QStringLiteral("Counter")}, {}}, QStringLiteral("Done."));
    EXPECT_EQ(snackText(), QStringLiteral("Done."));
    showPrintReport(&screen, PrintReport{{}, {QStringLiteral("A: refused"), QStringLiteral("B: timed out")}},
                    QStringLiteral("Done."));
    EXPECT_EQ(snackText(), QStringLiteral("Printing failed: A: refused; B: timed out"));
    setLanguage(QStringLiteral("ar"));
    // Only the opening words are translated. The failure itself is passed on as it was reported.
    showPrintReport(&screen, PrintReport{{}, {QStringLiteral("A: refused")}}, QStringLiteral("تم."));
    EXPECT_EQ(snackText(), QStringLiteral("فشلت الطباعة: A: refused"));
    setLanguage(QStringLiteral("en"));
}

// Saves pictures of the form in four states and compares nothing itself. Each builder makes its
// form anew and takes its data by reference, so it uses whatever the printer and the search lists
// hold when it runs.
TEST_F(PrinterDialogTest, SavesTheDialogs)
{
    // Real categories from the admin data, so that the stored ids such as "[2]" can match a
    // button.
    const std::vector<PosCategory> categories = adminDataProvider(scope()).data()->value().categories;
    foundWindows = {QStringLiteral("EPSON TM-T20II"), QStringLiteral("Microsoft Print to PDF")};
    foundNetwork = {QStringLiteral("192.168.1.31"), QStringLiteral("192.168.1.87")};
    saveScreens(QStringLiteral("printer_dialog_receipt_network"), [&]() -> QWidget * {
        PrinterDialog *dialog = makeDialog(std::nullopt, categories);
        click(QStringLiteral("printer.find"));
        waitUntil([&] { return dialog->foundNetwork().has_value(); }, 10s);
        click(QStringLiteral("printer.found.192.168.1.31"));
        return dialog;
    });
    LocalPrinter kitchen = networkPrinter(2);
    kitchen.name = QStringLiteral("Hot line");
    kitchen.role = QStringLiteral("kitchen");
    kitchen.connection = QStringLiteral("windows");
    kitchen.categoryIds = QStringLiteral("[2]");
    // This printer has a Windows connection but no Windows name, so Save is refused and the
    // picture shows the form with its message.
    saveScreens(QStringLiteral("printer_dialog_kitchen_windows"), [&]() -> QWidget * {
        PrinterDialog *dialog = makeDialog(kitchen, categories);
        click(QStringLiteral("printer.save"));
        return dialog;
    });
    kitchen.connection = QStringLiteral("network");
    kitchen.categoryIds = QStringLiteral("[]");
    // No category is chosen, and the lists are emptied inside the builder, so this picture shows
    // the form after a search that found nothing.
    saveScreens(QStringLiteral("printer_dialog_kitchen_network"), [&]() -> QWidget * {
        PrinterDialog *dialog = makeDialog(kitchen, categories);
        foundWindows.clear();
        foundNetwork.clear();
        click(QStringLiteral("printer.find"));
        waitUntil([&] { return dialog->foundNetwork().has_value(); }, 10s);
        return dialog;
    });
    // Unlike the kitchen printer above, this one has its Windows name, so the form is shown filled
    // and without a message.
    LocalPrinter usb = networkPrinter(3);
    usb.connection = QStringLiteral("windows");
    usb.windowsPrinterName = QStringLiteral("EPSON TM-T20II");
    saveScreens(QStringLiteral("printer_dialog_receipt_windows"),
                [&]() -> QWidget * { return makeDialog(usb, categories); });
}

} // namespace
} // namespace zarvo::test
