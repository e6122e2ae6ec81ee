/*
 * Checks the printers page at two levels. The summary line and the suggested file name are static
 * functions, tested from tables without a page. The other tests put printers into the store, open
 * the page in the admin panel and act on the cards by key, with fake printers and fake file
 * dialogs standing at the far end. Outcomes are read from the cards, the snack bar, the store or
 * the written file, after waiting for the page's flow to get that far.
 */
#include "admin_printers/printers_fixture.h"

#include "l10n/app_localizations.h"
#include "ui/widgets/screen_flow.h"

#include <QFile>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace zarvo::test {
namespace {

// Adds a way to read the order of the cards as a person sees it, from their positions and not from
// the order in which they were made.
class PrintersPageTest : public PrintersFixture {
protected:
    // The cards' keys, top to bottom.
    QStringList cardOrder()
    {
        // The result holds printer ids as text: "printers.card.2" becomes "2". Hidden cards are
        // left out.
        std::vector<QWidget *> cards;
        for (QWidget *card : panel()->findChildren<QWidget *>()) {
            if (card->objectName().startsWith(QStringLiteral("printers.card.")) && card->isVisible())
                cards.push_back(card);
        }
        // A widget's own y counts from its parent, so the corners are mapped to the window first,
        // which makes them comparable wherever the cards are nested.
        std::sort(cards.begin(), cards.end(), [](QWidget *a, QWidget *b) {
            return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
        });
        QStringList keys;
        for (QWidget *card : cards)
            keys << card->objectName().mid(int(std::strlen("printers.card.")));
        return keys;
    }
};

// Builds a printer for the summary tests without a store. Id and name are fixed because neither
// appears in the summary line.
LocalPrinter printer(const QString &role, const QString &connection, std::optional<QString> host, std::int64_t port,
                     std::optional<QString> windowsName, std::int64_t paper, bool autoPrint, const QString &categories)
{
    LocalPrinter p;
    p.id = 9;
    p.name = QStringLiteral("P");
    p.role = role;
    p.connection = connection;
    p.host = std::move(host);
    p.port = port;
    p.windowsPrinterName = std::move(windowsName);
    p.paperWidth = paper;
    p.printMode = QStringLiteral("raster");
    p.categoryIds = categories;
    p.active = true;
    p.autoPrint = autoPrint;
    return p;
}

// Needs no fixture: the summary depends only on the texts, the printer and the categories passed
// in.
TEST(PrintersPageSummary, DropsEmptyPartsAndShowsWhatTheRoleUses)
{
    // This order decides the order in the summary. Stored ids "[3,1,42]" give "Drinks, Desserts":
    // 1 stands before 3 here, and 42 is not in the list.
    const std::vector<PosCategory> categories{
        {1, QStringLiteral("Drinks")}, {2, QStringLiteral("Mains")}, {3, QStringLiteral("Desserts")}};
    const auto kitchen = QStringLiteral("kitchen");
    const auto receipt = QStringLiteral("receipt");
    const auto network = QStringLiteral("network");
    const auto windows = QStringLiteral("windows");
    const struct {
        LocalPrinter printer;
        const char *summary;
    } cases[] = {
        {printer(receipt, network, u"192.168.1.50"_qs, 9100, {}, 80, true, u"[]"_qs),
         "Receipts & bills  ·  192.168.1.50:9100  ·  80 mm  ·  Print automatically after payment"},
        {printer(receipt, windows, {}, 9100, u"POS-58"_qs, 58, false, u"[]"_qs),
         "Receipts & bills  ·  POS-58  ·  58 mm"},
        // A Windows printer without a name: no empty part between the separators.
        {printer(receipt, windows, {}, 9100, {}, 80, false, u"[]"_qs), "Receipts & bills  ·  80 mm"},
        // Kitchen printers never show automatic printing; without categories no category part.
        {printer(kitchen, network, u"10.0.0.5"_qs, 9101, {}, 80, true, u"[]"_qs),
         "Kitchen / bar tickets  ·  10.0.0.5:9101  ·  80 mm"},
        // Categories in the admin data's order, unknown ids left out.
        {printer(kitchen, network, u"10.0.0.5"_qs, 9100, {}, 80, false, u"[3,1,42]"_qs),
         "Kitchen / bar tickets  ·  10.0.0.5:9100  ·  80 mm  ·  Drinks, Desserts"},
    };
    // The texts are made directly, so both languages can be tested without switching the
    // application's language.
    const AppLocalizationsEn english;
    for (const auto &c : cases)
        EXPECT_EQ(PrintersPage::summaryLine(english, c.printer, categories), QString::fromUtf8(c.summary));

    // In Arabic the address and the width stay left to right inside a right-to-left line.
    const AppLocalizationsAr arabic;
    // U+200F at the front makes the whole line run right to left. Each pair of U+2066 and U+2069
    // isolates the address or the width, so that its digits and unit are not reordered by the
    // Arabic around them.
    EXPECT_EQ(PrintersPage::summaryLine(arabic, cases[0].printer, categories),
              QChar(0x200F) + u"الإيصالات والفواتير  ·  "_qs + QChar(0x2066) + u"192.168.1.50:9100"_qs + QChar(0x2069) +
                  u"  ·  "_qs + QChar(0x2066) + u"80 mm"_qs + QChar(0x2069) + u"  ·  الطباعة تلقائيًا بعد الدفع"_qs);
}

// Each forbidden character becomes one underscore, tab and line break included, so nothing is
// dropped or merged. Blanks, dots, "#" and Arabic letters stay as they are.
TEST(PrintersPageFileName, ReplacesOnlyWhatAFileNameMustNotHold)
{
    const struct {
        const char *name;
        const char *file;
    } cases[] = {
        {"Bar 2", "zarvo-pos-Bar 2-last-job.bin"},
        {"Bar/2", "zarvo-pos-Bar_2-last-job.bin"},
        {"a\\b:c*d?e\"f<g>h|i", "zarvo-pos-a_b_c_d_e_f_g_h_i-last-job.bin"},
        {"Tab\there\nnow", "zarvo-pos-Tab_here_now-last-job.bin"},
        {"..", "zarvo-pos-..-last-job.bin"},
        {"المطبخ #1", "zarvo-pos-المطبخ #1-last-job.bin"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrintersPage::lastJobFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.file)) << c.name;
}

// The stored printers are chosen so that neither rule alone gives the expected order: Annex comes
// first by name but, as a receipt printer, has to stand below both kitchen printers.
TEST_F(PrintersPageTest, ListsKitchenPrintersFirstThenByNameWithTheirSummaries)
{
    const std::int64_t bar = storePrinter(u"Bar"_qs, u"kitchen"_qs, u"network"_qs, u"10.0.0.5"_qs, 9100, {}, u"[1]"_qs);
    const std::int64_t annex =
        storePrinter(u"Annex"_qs, u"receipt"_qs, u"windows"_qs, {}, 9100, u"POS-80"_qs, u"[]"_qs, false, true, 58);
    openPage();
    EXPECT_EQ(textOf(QStringLiteral("printers.note")), QStringLiteral("Printers are saved on this computer only."));
    EXPECT_EQ(cardOrder(), QStringList({QString::number(bar), QString::number(kKitchenId), QString::number(annex),
                                        QString::number(kCounterId)}));
    EXPECT_EQ(textOf(QStringLiteral("printers.summary.%1").arg(bar)),
              QStringLiteral("Kitchen / bar tickets  ·  10.0.0.5:9100  ·  80 mm  ·  Drinks"));
    EXPECT_EQ(textOf(QStringLiteral("printers.summary.%1").arg(annex)),
              QStringLiteral("Receipts & bills  ·  POS-80  ·  58 mm"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("printers.edit.%1").arg(bar))->accessibleName(),
              QStringLiteral("Edit printer"));
    expectKeysAndNames(panel()->page());

    // The list follows the store: a renamed printer moves.
    openDialog(annex);
    find<QLineEdit>(QStringLiteral("printer.name"))->clear();
    type(QStringLiteral("printer.name"), QStringLiteral("Zone"));
    click(QStringLiteral("printer.save"));
    // The cards are rebuilt after the form has closed, so the order is read only once the flow has
    // gone on.
    ASSERT_TRUE(waitForFlowAfter(QStringLiteral("printer")));
    EXPECT_EQ(cardOrder(), QStringList({QString::number(bar), QString::number(kKitchenId), QString::number(kCounterId),
                                        QString::number(annex)}));
}

TEST_F(PrintersPageTest, WithoutPrintersTheEmptyCardShowsAndAddStillWorks)
{
    // Removed before the page opens, so that it starts out empty.
    scope().printers().remove(kCounterId);
    scope().printers().remove(kKitchenId);
    openPage();
    EXPECT_TRUE(shown(QStringLiteral("printers.note")));
    EXPECT_EQ(textOf(QStringLiteral("printers.empty")),
              QStringLiteral("No printers yet. Add this computer's receipt printer and your kitchen printers."));
    openDialog();
    type(QStringLiteral("printer.name"), QStringLiteral("Front"));
    // The Windows name can be typed only after this click, as a new form starts with the network
    // connection.
    click(QStringLiteral("printer.connection.windows"));
    type(QStringLiteral("printer.windowsName"), QStringLiteral("POS-80"));
    click(QStringLiteral("printer.save"));
    ASSERT_TRUE(waitForFlowAfter(QStringLiteral("printer")));
    EXPECT_FALSE(shown(QStringLiteral("printers.empty")));
    // Only the number of cards is checked, because the new printer's id is not known here.
    EXPECT_EQ(cardOrder().size(), 1);
}

TEST_F(PrintersPageTest, TestPrintFromACardTellsTheOutcome)
{
    openPage();
    click(QStringLiteral("printers.test.%1").arg(kCounterId));
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    // The job can arrive before the page has shown its message, so the message is awaited
    // separately.
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }, 10s));
    EXPECT_EQ(snackText(), QStringLiteral("Test page sent to Counter."));

    // An inactive printer prints its test page too; one that refuses shows only its failure.
    const std::int64_t off =
        storePrinter(u"Off"_qs, u"receipt"_qs, u"network"_qs, u"127.0.0.1"_qs, closedPort(), {}, u"[]"_qs, true, false);
    click(QStringLiteral("printers.test.%1").arg(off));
    // The message from the first print may still be in sight, so waiting for just any text could
    // end too early. This waits for the one that names the second printer.
    ASSERT_TRUE(waitUntil([&] { return snackText().startsWith(QStringLiteral("Printing failed: Off: ")); }, 20s))
        << snackText().toStdString();
    // The job is kept although the printer refused it, so the last job means the last one made,
    // not the last one delivered.
    EXPECT_TRUE(print().lastJobs().contains(off));
}

// Follows one printer through all outcomes of saving its last job: no job yet, saved, cancelled,
// and a file that cannot be written.
TEST_F(PrintersPageTest, SaveLastJobWritesTheBytesThePrinterGot)
{
    QTemporaryDir folder;
    // The slash in the name shows later that the suggested file name is cleaned, while the port
    // leads to the fake kitchen printer.
    const std::int64_t bar =
        storePrinter(u"Bar/2"_qs, u"kitchen"_qs, u"network"_qs, u"127.0.0.1"_qs, kitchenPrinter().port(), {});
    openPage();
    // The fake save dialog answers with this path. It is set before the first try, so a dialog
    // opened by mistake would be counted.
    platform().dialogs.saveChoice = folder.filePath(QStringLiteral("job.bin"));

    // Nothing sent since the start: nothing happens at all.
    chooseFromMenu(bar, QStringLiteral("saveJob"));
    // There is no event to wait for when nothing should happen, so the loop gets a turn in which a
    // wrong dialog could show up.
    QCoreApplication::processEvents();
    EXPECT_EQ(platform().dialogs.shown, 0);
    EXPECT_EQ(snackText(), QString());

    click(QStringLiteral("printers.test.%1").arg(bar));
    ASSERT_TRUE(kitchenPrinter().waitForJobs(1));
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }, 10s));
    chooseFromMenu(bar, QStringLiteral("saveJob"));
    ASSERT_TRUE(waitUntil([&] { return snackText().startsWith(QStringLiteral("Saved: ")); }, 10s));
    EXPECT_EQ(platform().dialogs.saveSuggestion, QStringLiteral("zarvo-pos-Bar_2-last-job.bin"));
    EXPECT_EQ(snackText(), QStringLiteral("Saved: ") + folder.filePath(QStringLiteral("job.bin")));
    QFile file(folder.filePath(QStringLiteral("job.bin")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares the file with what the fake printer received, byte for byte.
    EXPECT_EQ(file.readAll(), kitchenPrinter().jobs().back());

    // Cancelling the save dialog shows nothing; a file that cannot be written says so.
    platform().dialogs.saveChoice.reset();
    // The "Saved: " message would otherwise still be there and spoil the check for an empty bar.
    hideSnack(panel());
    chooseFromMenu(bar, QStringLiteral("saveJob"));
    // Cancelling leaves no message to wait for, so the count of dialogs is used: one from the
    // successful save and one from this try.
    ASSERT_TRUE(waitUntil([&] { return platform().dialogs.shown == 2; }, 10s));
    QCoreApplication::processEvents();
    EXPECT_EQ(snackText(), QString());
    // The folders in this path were never made, so the file cannot be opened for writing.
    platform().dialogs.saveChoice = folder.filePath(QStringLiteral("missing/folder/job.bin"));
    chooseFromMenu(bar, QStringLiteral("saveJob"));
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }, 10s));
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Something went wrong: "))) << snackText().toStdString();
}

TEST_F(PrintersPageTest, DeleteAsksFirst)
{
    openPage();
    // The first round answers with the cancel button, the second with Escape. Both must leave the
    // printer in the store, which also lets the next round use it again.
    for (const bool escape : {false, true}) {
        chooseFromMenu(kKitchenId, QStringLiteral("delete"));
        waitForDialog(QStringLiteral("printers.confirmDelete"));
        EXPECT_TRUE(shown(QStringLiteral("printers.confirmDelete.confirm")));
        if (escape)
            pressEscape();
        else
            click(QStringLiteral("printers.confirmDelete.cancel"));
        ASSERT_TRUE(waitForFlowAfter(QStringLiteral("printers.confirmDelete")));
        EXPECT_TRUE(stored(kKitchenId).has_value());
    }
    chooseFromMenu(kKitchenId, QStringLiteral("delete"));
    waitForDialog(QStringLiteral("printers.confirmDelete"));
    click(QStringLiteral("printers.confirmDelete.confirm"));
    ASSERT_TRUE(waitForFlowAfter(QStringLiteral("printers.confirmDelete")));
    // The store is checked as well as the cards, since a card could vanish while its printer
    // stays.
    EXPECT_FALSE(stored(kKitchenId).has_value());
    EXPECT_EQ(cardOrder(), QStringList{QString::number(kCounterId)});
}

TEST_F(PrintersPageTest, SavesThePage)
{
    storePrinter(u"Bar"_qs, u"kitchen"_qs, u"network"_qs, u"192.168.1.31"_qs, 9100, {}, u"[1]"_qs);
    storePrinter(u"Office"_qs, u"receipt"_qs, u"windows"_qs, {}, 9100, u"EPSON TM-T20II"_qs, u"[]"_qs, false, true, 58);
    // Closes and opens the panel again in the builder, so each picture shows a page built from the
    // store as it is then.
    saveScreens(QStringLiteral("admin_printers"), [this]() -> QWidget * {
        closePanel();
        openPage();
        return panel();
    });
    scope().printers().remove(kCounterId);
    scope().printers().remove(kKitchenId);
    // The printers stored above have no ids known here, so they are found by going through what is
    // left.
    for (const LocalPrinter &left : scope().printers().all())
        scope().printers().remove(left.id);
    saveScreens(QStringLiteral("admin_printers_empty"), [this]() -> QWidget * {
        closePanel();
        openPage();
        return panel();
    });
}

} // namespace
} // namespace zarvo::test
