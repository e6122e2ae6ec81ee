/*
 * Runs the print service against fake network printers and checks which printer gets which bytes.
 * A test adds printers through the fixture, makes a paid order in m_session where it needs one,
 * and runs a print task to its end. It then compares three views of the result: the report of
 * printed and failed names, the jobs that reached the fake, and the bytes the service keeps per
 * printer in lastJobs(). The fakes receive on their own schedule, so waitForJobs() has to come
 * before jobs() is read. Printers are picked by role, active state, automatic printing and drawer,
 * and the tests vary these one against another.
 */
#include "printing/print_service_fixture.h"

#include "printing/esc_pos.h"
#include "printing/receipt_data_builder.h"
#include "printing/receipt_renderer.h"
#include "printing/receipt_template.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::FakeNetworkPrinter;
using test::PrintServiceFixture;
using test::runTask;

class PrintServiceTest : public PrintServiceFixture {
protected:
    // Receipt printers A (automatic, drawer), B (automatic, no drawer) and C (by hand only, drawer).
    void addThreeReceiptPrinters()
    {
        // Text mode leaves product names readable in the job, so the tests can search for them; a
        // raster job would hold only dots. Options left out here keep their defaults, which is how
        // B gets no drawer and C no automatic printing.
        m_a = &addPrinter(QStringLiteral("A"), {.cashDrawer = true, .autoPrint = true, .mode = QStringLiteral("text")});
        m_b = &addPrinter(QStringLiteral("B"), {.autoPrint = true, .mode = QStringLiteral("text")});
        m_c = &addPrinter(QStringLiteral("C"), {.cashDrawer = true, .mode = QStringLiteral("text")});
    }
    LocalOrder paidByCard()
    {
        // 3.5 is the price of the one coffee, so the card covers the order exactly and no cash is
        // involved.
        const LocalOrder draft = draftWith(m_session.uuid, {kCoffeeId});
        sell().addPayment(draft.uuid, method(kCardId), 3.5);
        return sell().validate(draft.uuid);
    }

    // Null until addThreeReceiptPrinters() has run. They point at printers that addPrinter() hands
    // out by reference, so this class must not delete them.
    FakeNetworkPrinter *m_a = nullptr;
    FakeNetworkPrinter *m_b = nullptr;
    FakeNetworkPrinter *m_c = nullptr;
};

TEST_F(PrintServiceTest, AutomaticCashReceiptKicksEveryDrawerOnce)
{
    addThreeReceiptPrinters();
    const LocalOrder sale = paidSale(m_session.uuid, {kCoffeeId, kSandwichId});

    const PrintReport report = runTask(print().printReceipt(sale.uuid, true));
    // C comes first although it was added last. It prints no automatic receipt, so it gets a bare
    // drawer pulse, and that goes out before the receipt for A and B.
    EXPECT_EQ(report.printed, (QStringList{"C", "A", "B"}));
    EXPECT_TRUE(report.failed.isEmpty());
    // The assertion must stop the test here: front() on an empty job list is undefined behaviour.
    ASSERT_TRUE(m_a->waitForJobs(1) && m_b->waitForJobs(1) && m_c->waitForJobs(1));
    EXPECT_EQ(m_c->jobs().front(), PrintService::drawerPulse);
    // A has both a drawer and a receipt to print, so its pulse leads the receipt within the same
    // job.
    EXPECT_TRUE(m_a->jobs().front().startsWith(PrintService::drawerPulse));
    EXPECT_TRUE(m_a->jobs().front().contains("Sandwich"));
    // Searches for the two bytes that begin the ESC/POS drawer command, ESC p, anywhere in the
    // job, so a pulse in the middle of the receipt would be found too.
    EXPECT_FALSE(m_b->jobs().front().contains(QByteArray("\x1B\x70", 2)));
    EXPECT_TRUE(m_b->jobs().front().contains("Sandwich"));
    EXPECT_EQ(print().lastJobs().at(printerId(QStringLiteral("C"))), PrintService::drawerPulse);
}

TEST_F(PrintServiceTest, ReprintsAndCardSalesOpenNoDrawer)
{
    addThreeReceiptPrinters();
    const LocalOrder cash = paidSale(m_session.uuid, {kCoffeeId});
    // Without the second argument the receipt counts as printed by hand. C now takes part, because
    // its autoPrint setting only limits automatic receipts, and even a cash sale sends no pulse.
    EXPECT_EQ(runTask(print().printReceipt(cash.uuid)).printed, (QStringList{"A", "B", "C"}));
    // An automatic receipt for a card sale gives C nothing to do, neither receipt nor pulse, so it
    // is missing from the report.
    EXPECT_EQ(runTask(print().printReceipt(paidByCard().uuid, true)).printed, (QStringList{"A", "B"}));

    // A and B took part in both prints and C only in the first, hence two, two and one.
    ASSERT_TRUE(m_a->waitForJobs(2) && m_b->waitForJobs(2) && m_c->waitForJobs(1));
    for (const FakeNetworkPrinter *fake : {m_a, m_b, m_c}) {
        for (const QByteArray &job : fake->jobs())
            EXPECT_FALSE(job.contains(QByteArray("\x1B\x70", 2)));
    }
}

TEST_F(PrintServiceTest, WithoutPrintersReceiptsAndReportsAreEmptyAndTheRestRefuse)
{
    // Each printer fails one condition: the first is inactive, the second is active but has the
    // kitchen role. Neither may be picked for a receipt.
    addPrinter(QStringLiteral("Off"), {.cashDrawer = true, .active = false});
    addPrinter(QStringLiteral("Kitchen"), {.role = QStringLiteral("kitchen")});
    const LocalOrder sale = paidSale(m_session.uuid, {kCoffeeId});

    EXPECT_TRUE(runTask(print().printReceipt(sale.uuid, true)).nothingToPrint());
    EXPECT_TRUE(runTask(print().printReport(m_session.uuid, false)).nothingToPrint());
    ReceiptDataBuilder builder(db());
    EXPECT_TRUE(runTask(print().printConsumption(builder.consumption(m_session.uuid, QStringLiteral("en")),
                                                 QStringLiteral("en")))
                    .nothingToPrint());
    // Unlike the three calls above, which return an empty report, a statement and a drawer opening
    // throw when no printer fits, so callers have to handle both outcomes.
    EXPECT_THROW(runTask(print().printStatement(std::nullopt, QStringLiteral("en"))), NoPrinterException);
    EXPECT_THROW(runTask(print().openDrawer()), NoPrinterException);
    EXPECT_STREQ(NoPrinterException().what(), "No printer is configured for this.");
    EXPECT_TRUE(print().lastJobs().empty());
}

TEST_F(PrintServiceTest, SwitchedOffPrinterFailsAloneAndKeepsItsBytes)
{
    // Nothing listens on this port, so there is no fake to ask later; the returned id is the key
    // to the bytes in lastJobs().
    const std::int64_t off = addPrinterAt(QStringLiteral("Counter"), test::closedPort(), {.cashDrawer = true});
    FakeNetworkPrinter &second = addPrinter(QStringLiteral("Back"), {.cashDrawer = true});

    const PrintReport drawer = runTask(print().openDrawer());
    EXPECT_EQ(drawer.printed, QStringList{"Back"});
    ASSERT_EQ(drawer.failed.size(), 1);
    EXPECT_TRUE(drawer.failed.front().startsWith(u"Counter: "_qs)) << drawer.failed.front().toStdString();
    // "Counter: " is 9 characters long, so a longer text proves that a reason follows the name.
    EXPECT_GT(drawer.failed.front().size(), 9);
    // The bytes are kept although sending them failed.
    EXPECT_EQ(print().lastJobs().at(off), PrintService::drawerPulse);
    ASSERT_TRUE(second.waitForJobs(1));
    EXPECT_EQ(second.jobs().front(), PrintService::drawerPulse);

    const PrintReport statement = runTask(print().printStatement(std::nullopt, QStringLiteral("en")));
    EXPECT_EQ(statement.printed, QStringList{"Back"});
    EXPECT_EQ(statement.failed.size(), 1);
    // The statement has replaced the pulse under the same printer id. It begins with ESC @, the
    // ESC/POS command that resets the printer.
    EXPECT_TRUE(print().lastJobs().at(off).startsWith("\x1B\x40"));
    EXPECT_GT(print().lastJobs().at(off).size(), PrintService::drawerPulse.size());
}

TEST_F(PrintServiceTest, ReceiptOnAPrinterThatResetsTheConnectionIsReportedFailed)
{
    FakeNetworkPrinter &front = addPrinter(QStringLiteral("Front"), {.mode = QStringLiteral("text")});
    front.setMode(FakeNetworkPrinter::Mode::Reset);
    const LocalOrder sale = paidSale(m_session.uuid, {kCoffeeId});
    const PrintReport report = runTask(print().printReceipt(sale.uuid));
    EXPECT_TRUE(report.printed.isEmpty());
    // The port belongs to this run's fake, so it is filled into the expected message instead of
    // being written out.
    EXPECT_EQ(report.failed,
              QStringList{u"Front: The printer at 127.0.0.1:%1 dropped the connection."_qs.arg(front.port())});
}

// The raster bytes that reach the printer are the rendered page, dot for dot, and its ZATCA code scans.
TEST_F(PrintServiceTest, RasterReceiptArrivesAsThePaintedPageAndItsCodeScans)
{
    // Wide keeps the default mode and paper, which the checks below take as raster and 80. Narrow
    // has no autoPrint, but still prints because this receipt is asked for by hand.
    FakeNetworkPrinter &wide = addPrinter(QStringLiteral("Wide"), {.autoPrint = true});
    FakeNetworkPrinter &narrow = addPrinter(QStringLiteral("Narrow"), {.mode = QStringLiteral("text"), .paper = 58});
    const LocalOrder sale = paidSale(m_session.uuid, {kCoffeeId, kSandwichId, kWaterId});

    EXPECT_EQ(runTask(print().printReceipt(sale.uuid, false, QStringLiteral("ar"))).printed,
              (QStringList{"Wide", "Narrow"}));
    ASSERT_TRUE(wide.waitForJobs(1) && narrow.waitForJobs(1));

    // The expected page is built apart from the service, from the same order, language, logo and
    // clock. With another clock the printing time on the page could differ and the images would
    // not match.
    ReceiptDataBuilder builder(db(), [this] { return now(); });
    const QVariantMap data = builder.order(sale.uuid, QStringLiteral("ar"), templates().logoDataUri());
    const RBlockList blocks = print().blocks(TemplateKind::receipt, data);
    const ReceiptTemplate receipt = templates().templateFor(TemplateKind::receipt);
    RenderedTicket ticket =
        ReceiptRenderer::forPaper(80, receipt.dir(), QStringLiteral("ar"), test::kAssetDir).renderNow(blocks);
    // Only the first page is compared below, so a receipt of several pages must stop the test.
    ASSERT_EQ(ticket.pages.size(), 1u);
    const QImage printed = test::printedPage(wide.jobs().front());
    ASSERT_FALSE(printed.isNull());
    EXPECT_EQ(printed, test::blackAndWhite(ticket.pages.front(), printed.width()));

    // The text printer gets the same document as text for its own width.
    EXPECT_EQ(narrow.jobs().front(), EscPos::text(blocks, 58));
    // GS v 0 is the ESC/POS command for a raster image; a text job must not contain it.
    EXPECT_FALSE(narrow.jobs().front().contains(QByteArray("\x1D\x76\x30", 3)));

    // Only the scan depends on this tool. The comparisons above have already run when the test is
    // skipped.
    const QString zbarimg = QStandardPaths::findExecutable(u"zbarimg"_qs);
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";
    QTemporaryDir dir;
    const QString png = dir.filePath(u"receipt.png"_qs);
    ASSERT_TRUE(printed.save(png, "PNG"));
    QProcess scan;
    scan.start(zbarimg, {u"--quiet"_qs, u"--raw"_qs, u"-Sbinary"_qs, png});
    ASSERT_TRUE(scan.waitForFinished(30000));
    const QString zatca = data.value(u"zatca_qr"_qs).toString();
    ASSERT_FALSE(zatca.isEmpty());
    EXPECT_TRUE(QString::fromLatin1(scan.readAllStandardOutput()).contains(zatca));
}

TEST_F(PrintServiceTest, BrokenTemplateFailsTheJobBeforeAnythingIsSent)
{
    // Counter is due the automatic receipt and Drawer only a pulse, so the two show what happens
    // before and after the template is needed.
    FakeNetworkPrinter &counter = addPrinter(QStringLiteral("Counter"), {.autoPrint = true});
    addPrinter(QStringLiteral("Drawer"), {.cashDrawer = true});
    const LocalOrder sale = paidSale(m_session.uuid, {kCoffeeId});
    db().insertOrReplace(
        ReceiptTemplatesCompanion::insert(QStringLiteral("receipt"), QStringLiteral("<receipt>"), now()));

    EXPECT_THROW(runTask(print().printReceipt(sale.uuid, true)), TemplateException);
    // Only the bare pulse, which goes before the receipt is built.
    EXPECT_EQ(print().lastJobs().size(), 1u);
    EXPECT_EQ(print().lastJobs().at(printerId(QStringLiteral("Drawer"))), PrintService::drawerPulse);
    // No connection at all, not just no job: the template is used before the service contacts the
    // receipt printer.
    EXPECT_EQ(counter.connections(), 0);
}

TEST_F(PrintServiceTest, TestPageGoesToTheGivenPrinterWhateverItsState)
{
    FakeNetworkPrinter &kitchen = addPrinter(
        QStringLiteral("Grill"), {.role = QStringLiteral("kitchen"), .mode = QStringLiteral("text"), .active = false});
    // There is just one printer in the store, so front() is the grill. Its row is handed over
    // directly, which lets the test page pass by the role and active checks that keep it from
    // getting receipts.
    const LocalPrinter printer = PrinterRepository(db()).all().front();
    EXPECT_EQ(runTask(print().testPrint(printer, QStringLiteral("en"))).printed, QStringList{"Grill"});
    ASSERT_TRUE(kitchen.waitForJobs(1));
    EXPECT_TRUE(kitchen.jobs().front().contains("Grill"));
}

TEST_F(PrintServiceTest, ReportPrintsTheGivenDataOrTheSessionsOwn)
{
    FakeNetworkPrinter &counter = addPrinter(QStringLiteral("Counter"), {.mode = QStringLiteral("text")});
    paidSale(m_session.uuid, {kCoffeeId});
    EXPECT_EQ(runTask(print().printReport(m_session.uuid, false)).printed, QStringList{"Counter"});
    // common() supplies the labels and settings; only the company map is then replaced, so its
    // name marks the output as coming from the given data.
    QVariantMap context = ReceiptDataBuilder(db()).common(QStringLiteral("en"));
    context[u"company"_qs] = QVariantMap{{u"name"_qs, u"Given data"_qs}};
    EXPECT_EQ(runTask(print().printReport(m_session.uuid, true, context)).printed, QStringList{"Counter"});
    ASSERT_TRUE(counter.waitForJobs(2));
    // Jobs are read by position: index 0 is the report built from the session, index 1 the one
    // built from the given map.
    EXPECT_TRUE(counter.jobs()[0].contains("Caf"));
    EXPECT_TRUE(counter.jobs()[1].contains("Given data"));
}

} // namespace
} // namespace zarvo
