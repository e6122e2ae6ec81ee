#include "printing/esc_pos.h"
#include "printing/printer_discovery.h"
#include "printing/printer_transport.h"
#include "printing/receipt_renderer.h"
#include "printing/template_repository.h"
#include "printing/template_samples.h"
#include "printing/windows_spooler.h"
#include "support/cups_scheduler.h"
#include "support/fake_network_printer.h"
#include "support/run_task.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdio>

using namespace zarvo;
using namespace zarvo::test;

namespace {

QByteArray receiptStream()
{
    const ReceiptTemplate receipt = ReceiptTemplate::parse(
        assetFileLoader(QStringLiteral(ZARVO_TEST_DATA_DIR))(TemplateRepository::assetPath(TemplateKind::receipt)));
    RenderedTicket ticket =
        ReceiptRenderer::forPaper(80, receipt.dir(), u"ar"_qs, QStringLiteral(ZARVO_TEST_DATA_DIR "/assets"))
            .renderNow(receipt.render(sampleReceipt(u"ar"_qs)));
    const QByteArray bytes = EscPos::ticketNow(ticket);
    ticket.dispose();
    return bytes;
}

// Shows the scheduler's log and its jobs when the test fails, however it ends.
struct ReportOnFailure {
    CupsScheduler &scheduler;
    ~ReportOnFailure()
    {
        if (::testing::Test::HasFailure())
            std::fprintf(stderr, "%s\n", qPrintable(scheduler.report()));
    }
};

} // namespace

// The system spooler on this platform, against a real scheduler: a raw queue whose device is a fake
// network printer gets a receipt's bytes unchanged, and the queue shows in the printer list.
TEST(CupsSpooler, RawJobReachesThePrinterUnchanged)
{
    CupsScheduler scheduler;
    if (!scheduler.start())
        GTEST_SKIP() << "No CUPS scheduler can run here: " << scheduler.why().toStdString();
    const ReportOnFailure report{scheduler};
    FakeNetworkPrinter printer;
    ASSERT_TRUE(scheduler.addRawQueue(u"Kitchen_Pass"_qs, u"socket://127.0.0.1:%1"_qs.arg(printer.port())))
        << scheduler.why().toStdString();

    const WindowsSpooler spooler;
    EXPECT_EQ(spooler.printers(), QStringList{u"Kitchen_Pass"_qs});
    EXPECT_EQ(runTask(PrinterDiscovery().windowsPrinters()), QStringList{u"Kitchen_Pass"_qs});

    const QByteArray bytes = receiptStream();
    ASSERT_GT(bytes.size(), 10000);
    LocalPrinter row;
    row.connection = u"windows"_qs;
    row.windowsPrinterName = u"Kitchen_Pass"_qs;
    runTask(transportFor(row)->send(bytes));
    ASSERT_TRUE(printer.waitForJobs(1, std::chrono::seconds(60)));
    EXPECT_TRUE(printer.jobs()[0] == bytes) << printer.jobs()[0].size() << " of " << bytes.size() << " bytes";

    // No such queue: the spooler's not-found message with the scheduler's status.
    try {
        spooler.sendRaw(u"Nowhere"_qs, bytes);
        FAIL() << "printing to a missing queue succeeded";
    } catch (const WindowsPrintException &e) {
        EXPECT_EQ(e.message, u"Printer \"Nowhere\" not found (error %1)."_qs.arg(int(IPP_STATUS_ERROR_NOT_FOUND)));
    }
    EXPECT_THROW(spooler.sendRaw(QString(), bytes), WindowsPrintException);
}
