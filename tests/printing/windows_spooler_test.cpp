/*
 * Sends raw receipt bytes, printer listings and failures through WindowsSpooler into a
 * ScriptedSpooler, which fails on demand and records its calls as text. The first tests compare
 * those records with an exact list, so both the order of calls and the cleanup after a failure are
 * pinned. Later ones check which transport a LocalPrinter's connection picks and that a spooler
 * transport ends in the same calls. The last test blocks a write inside HeldSpooler while it turns
 * the event loop itself, then reads the flags that the worker thread left behind.
 */
#include "printing/printer_discovery.h"
#include "printing/printer_transport.h"
#include "printing/windows_spooler.h"
#include "support/run_task.h"
#include "support/scripted_spooler.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>

using namespace zarvo;
using namespace zarvo::test;

namespace {

// The length is given because the data ends in a zero byte: counting up to the terminator would
// give 11 bytes, and the 12 expected in the calls and messages below would no longer match.
const QByteArray receiptBytes("\x1B\x40hello\x0A\x1D\x56\x42\x00", 12);

// Returns the message of the exception, or a null string when the send went through, so a case
// that succeeds by mistake shows up as a mismatch with its expected message.
QString spoolerFailure(ScriptedSpooler &api, const QString &printer, const QByteArray &bytes = receiptBytes)
{
    try {
        WindowsSpooler(api).sendRaw(printer, bytes);
    } catch (const WindowsPrintException &e) {
        EXPECT_EQ(e.toString(), e.message);
        return e.message;
    }
    return QString();
}

} // namespace

TEST(WindowsSpooler, SendsOneRawDocumentAndCleansUp)
{
    ScriptedSpooler api;
    WindowsSpooler(api).sendRaw(u"Receipt"_qs, receiptBytes);
    EXPECT_EQ(api.written, receiptBytes);
    // The page lies inside the document and the document inside the open handle, so they are ended
    // in the reverse order of their start.
    EXPECT_EQ(api.calls, QStringList({u"OpenPrinterW(Receipt)"_qs, u"StartDocPrinterW(1, Zarvo POS, RAW)"_qs,
                                      u"StartPagePrinter"_qs, u"WritePrinter(12)"_qs, u"EndPagePrinter"_qs,
                                      u"EndDocPrinter"_qs, u"ClosePrinter"_qs}));
}

// Each failure gives its message and undoes exactly what was done before it.
TEST(WindowsSpooler, FailuresGiveTheirMessageAndUndoWhatWasDone)
{
    struct Case {
        const char *name;
        std::function<void(ScriptedSpooler &)> script;
        QString printer;
        QString message;
        QStringList calls;
    };
    // Message and call list belong together: a step that itself failed gets no matching end call.
    // With the page refused, EndDocPrinter and ClosePrinter run but EndPagePrinter does not, and a
    // refused open leaves nothing to close. A short or failed write still ends the page, the
    // document and the handle.
    const std::vector<Case> cases = {
        {"no such printer",
         [](ScriptedSpooler &api) { api.openError = 1801; },
         u"Kitchen"_qs,
         u"Printer \"Kitchen\" not found (error 1801)."_qs,
         {u"OpenPrinterW(Kitchen)"_qs}},
        {"no printer name",
         [](ScriptedSpooler &api) { api.openError = 1801; },
         QString(),
         u"Printer \"\" not found (error 1801)."_qs,
         {u"OpenPrinterW()"_qs}},
        {"access denied",
         [](ScriptedSpooler &api) { api.openError = 5; },
         u"Bar"_qs,
         u"Printer \"Bar\" not found (error 5)."_qs,
         {u"OpenPrinterW(Bar)"_qs}},
        {"document refused",
         [](ScriptedSpooler &api) { api.startDocFails = true; },
         u"Receipt"_qs,
         u"StartDocPrinter failed for \"Receipt\"."_qs,
         {u"OpenPrinterW(Receipt)"_qs, u"StartDocPrinterW(1, Zarvo POS, RAW)"_qs, u"ClosePrinter"_qs}},
        {"page refused",
         [](ScriptedSpooler &api) { api.startPageFails = true; },
         u"Receipt"_qs,
         u"StartPagePrinter failed for \"Receipt\"."_qs,
         {u"OpenPrinterW(Receipt)"_qs, u"StartDocPrinterW(1, Zarvo POS, RAW)"_qs, u"StartPagePrinter"_qs,
          u"EndDocPrinter"_qs, u"ClosePrinter"_qs}},
        {"short write",
         [](ScriptedSpooler &api) { api.writeReports = 5; },
         u"Receipt"_qs,
         u"Only 5 of 12 bytes reached \"Receipt\"."_qs,
         {u"OpenPrinterW(Receipt)"_qs, u"StartDocPrinterW(1, Zarvo POS, RAW)"_qs, u"StartPagePrinter"_qs,
          u"WritePrinter(12)"_qs, u"EndPagePrinter"_qs, u"EndDocPrinter"_qs, u"ClosePrinter"_qs}},
        {"write failed",
         [](ScriptedSpooler &api) { api.writeFails = true; },
         u"Receipt"_qs,
         u"Only 0 of 12 bytes reached \"Receipt\"."_qs,
         {u"OpenPrinterW(Receipt)"_qs, u"StartDocPrinterW(1, Zarvo POS, RAW)"_qs, u"StartPagePrinter"_qs,
          u"WritePrinter(12)"_qs, u"EndPagePrinter"_qs, u"EndDocPrinter"_qs, u"ClosePrinter"_qs}},
        {"write failed but counted all",
         [](ScriptedSpooler &api) {
             // The count alone does not prove success: all 12 bytes are reported here while the
             // call itself returns failure, so the send must still throw, with "12 of 12" in its
             // message.
             api.writeFails = true;
             api.writeReports = 12;
         },
         u"Receipt"_qs,
         u"Only 12 of 12 bytes reached \"Receipt\"."_qs,
         {u"OpenPrinterW(Receipt)"_qs, u"StartDocPrinterW(1, Zarvo POS, RAW)"_qs, u"StartPagePrinter"_qs,
          u"WritePrinter(12)"_qs, u"EndPagePrinter"_qs, u"EndDocPrinter"_qs, u"ClosePrinter"_qs}},
    };
    for (const Case &c : cases) {
        // A new spooler for each case keeps the recorded calls and scripted errors of one case out
        // of the next.
        ScriptedSpooler api;
        c.script(api);
        EXPECT_EQ(spoolerFailure(api, c.printer), c.message) << c.name;
        EXPECT_EQ(api.calls, c.calls) << c.name;
    }
}

TEST(WindowsSpooler, ListsPrintersInTheSpoolersOrder)
{
    ScriptedSpooler api;
    // Kitchen before Bar is not alphabetical, so a listing that sorted the names would fail.
    api.printers = {u"Kitchen"_qs, u"Bar"_qs, u"\\\\server\\Receipt"_qs};
    EXPECT_EQ(WindowsSpooler(api).printers(), api.printers);
    ASSERT_EQ(api.calls.size(), 2);
    EXPECT_EQ(api.calls[0], u"EnumPrintersW(6, 4, 0)"_qs);
    // The listing takes two steps: a call with size 0 learns how much room is needed, and a second
    // call passes a real size. That size is not fixed here; the test only asks that it is no
    // longer 0.
    EXPECT_TRUE(api.calls[1].startsWith(u"EnumPrintersW(6, 4, "_qs));
    EXPECT_NE(api.calls[1], api.calls[0]);
}

TEST(WindowsSpooler, NoPrintersNeedNoSecondEnumeration)
{
    ScriptedSpooler api;
    api.printers.clear();
    EXPECT_EQ(WindowsSpooler(api).printers(), QStringList());
    EXPECT_EQ(api.calls, QStringList{u"EnumPrintersW(6, 4, 0)"_qs});
}

TEST(WindowsSpooler, FailedListingGivesItsMessageAndDiscoveryNothing)
{
    ScriptedSpooler api;
    api.enumFails = true;
    api.enumError = 1722;
    try {
        WindowsSpooler(api).printers();
        // FAIL returns from the test at once, so the discovery checks below run only after the
        // listing has thrown.
        FAIL() << "listing did not fail";
    } catch (const WindowsPrintException &e) {
        EXPECT_EQ(e.message, u"EnumPrinters failed (error 1722)"_qs);
    }
    // Discovery turns the exception that WindowsSpooler throws into an empty list.
    const PrinterDiscovery discovery({}, {}, WindowsSpooler(api));
    EXPECT_EQ(runTask(discovery.windowsPrinters()), QStringList());

    // An empty list alone would also come from a discovery that never asked the spooler; a working
    // spooler rules that out.
    ScriptedSpooler working;
    working.printers = {u"Kitchen"_qs};
    EXPECT_EQ(runTask(PrinterDiscovery({}, {}, WindowsSpooler(working)).windowsPrinters()), working.printers);
}

// "windows" takes the spooler; any other connection, none included, raw TCP.
TEST(PrinterTransport, ChosenByConnection)
{
    // Spooler name and network address are both filled in, so the choice can rest only on the
    // connection text.
    LocalPrinter printer;
    printer.connection = u"windows"_qs;
    printer.windowsPrinterName = u"Receipt"_qs;
    printer.host = u"10.0.0.5"_qs;
    printer.port = 9100;
    auto spooled = transportFor(printer);
    // The pointer cast comes first because it gives null on a wrong type and stops the test
    // cleanly, where the reference cast after it would throw std::bad_cast.
    ASSERT_NE(dynamic_cast<WindowsTransport *>(spooled.get()), nullptr);
    EXPECT_EQ(dynamic_cast<WindowsTransport &>(*spooled).printerName(), u"Receipt"_qs);

    printer.windowsPrinterName.reset();
    EXPECT_EQ(dynamic_cast<WindowsTransport &>(*transportFor(printer)).printerName(), QString());

    // The match is exact: "Windows" with a capital goes to the network like an unknown text.
    for (const QString &connection : {u"network"_qs, u"Windows"_qs, u"usb"_qs, QString()}) {
        printer.connection = connection;
        auto network = transportFor(printer);
        ASSERT_NE(dynamic_cast<NetworkTransport *>(network.get()), nullptr) << connection.toStdString();
        EXPECT_EQ(dynamic_cast<NetworkTransport &>(*network).host(), u"10.0.0.5"_qs);
        EXPECT_EQ(dynamic_cast<NetworkTransport &>(*network).port(), 9100);
    }
    // The printer still has the null connection of the loop's last round, so this is a network
    // transport again, and an unset host reads as an empty string.
    printer.host.reset();
    EXPECT_EQ(dynamic_cast<NetworkTransport &>(*transportFor(printer)).host(), QString());
}

// A spooler printer without a name fails with the spooler's not-found message and its code.
TEST(PrinterTransport, SpoolerTransportSendsThroughTheSpooler)
{
    ScriptedSpooler api;
    LocalPrinter printer;
    printer.connection = u"windows"_qs;
    printer.windowsPrinterName = u"Receipt"_qs;
    // The transport is a temporary that lives to the end of this statement, so runTask has to
    // finish the send before it returns.
    runTask(transportFor(printer, WindowsSpooler(api))->send(receiptBytes));
    EXPECT_EQ(api.written, receiptBytes);

    // No openError is set in this test, unlike in the failure table, so the 1801 expected below is
    // the scripted spooler's own answer to an empty name.
    printer.windowsPrinterName.reset();
    const auto failure =
        failureOf<WindowsPrintException>(transportFor(printer, WindowsSpooler(api))->send(receiptBytes));
    EXPECT_EQ(failure.message, u"Printer \"\" not found (error 1801)."_qs);
}

namespace {

// A spooler whose write holds until the test lets it go, and which notes the thread of every call.
class HeldSpooler : public ScriptedSpooler {
public:
    // Announces the write, blocks on the semaphore, then passes the call on to ScriptedSpooler,
    // even after a timeout, so the bytes are recorded as usual. Each atomic flag is set before the
    // event loop is woken: the woken test checks the flag at once and would otherwise go back to
    // waiting.
    bool writePrinter(Handle handle, const void *data, std::uint32_t size, std::uint32_t *count) override
    {
        note();
        writing = true;
        wakeTheEventLoop();
        // Bounded, so a write that holds the test's own thread ends the test with a failure, not a hang.
        released = release.try_acquire_for(std::chrono::seconds(60));
        const bool wrote = ScriptedSpooler::writePrinter(handle, data, size, count);
        writeDone = true;
        wakeTheEventLoop();
        return wrote;
    }
    bool enumPrinters(std::uint32_t flags, std::uint32_t level, std::uint32_t bufferSize,
                      std::vector<std::u16string> *names, std::uint32_t *needed, std::uint32_t *returned) override
    {
        note();
        return ScriptedSpooler::enumPrinters(flags, level, bufferSize, names, needed, returned);
    }
    // The test waits on the event loop, which a flag set here would not wake.
    static void wakeTheEventLoop()
    {
        // Queued, so that an event is posted whichever thread calls; a direct call would run the
        // empty lambda and post nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    }
    // Only ever sets the flag, so a single call on the application's thread is remembered to the
    // end of the test.
    void note()
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            onEventLoopThread = true;
    }

    // Atomic because the worker sets these flags while the test's thread polls them.
    std::atomic<bool> writing = false;
    std::atomic<bool> writeDone = false;
    std::atomic<bool> onEventLoopThread = false;
    // Starts at zero, so a write blocks until someone calls release.
    std::binary_semaphore release{0};
    // Stays false after a timeout, which tells a real release from the 60-second limit running
    // out.
    bool released = false;
};

} // namespace

// A slow spooler holds its worker, never the event loop: the loop turns while the write waits, and the failures
// still reach the caller.
TEST(PrinterTransport, SpoolerCallsRunOffTheEventLoop)
{
    HeldSpooler api;
    // Lets a held write go whatever happens below, before the spooler goes.
    bool letGo = false;
    const auto cleanup = qScopeGuard([&] {
        // A binary semaphore holds at most one release, and a second one before the first is taken
        // would break its precondition; letGo keeps the two release calls apart.
        if (!letGo)
            api.release.release();
        waitUntil([&] { return !api.writing || api.writeDone; });
    });
    LocalPrinter printer;
    printer.connection = u"windows"_qs;
    printer.windowsPrinterName = u"Receipt"_qs;
    auto transport = transportFor(printer, WindowsSpooler(api));
    QCoro::Task<> sending = transport->send(receiptBytes);
    bool done = false;
    // The lambda captures nothing because its closure is gone after this statement while the
    // coroutine may still be suspended. Parameters live in the coroutine's own frame: the task is
    // moved in, and done refers to the test's variable.
    auto finishing = [](QCoro::Task<> task, bool &done) -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    }(std::move(sending), done);
    ASSERT_TRUE(waitUntil([&] { return api.writing.load(); }));
    // The event loop ran the wait above while the spooler held its write.
    EXPECT_FALSE(done);
    letGo = true;
    api.release.release();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(api.released);
    EXPECT_EQ(api.written, receiptBytes);

    // The same spooler now lists printers, so the thread check that follows covers the enumeration
    // as well as the write.
    EXPECT_EQ(runTask(PrinterDiscovery({}, {}, WindowsSpooler(api)).windowsPrinters()), api.printers);
    EXPECT_FALSE(api.onEventLoopThread);

    // Opening now fails, and the exception has to travel back through the task to the awaiting
    // caller.
    api.openError = 1801;
    printer.windowsPrinterName = u"Nowhere"_qs;
    const auto failure = failureOf<WindowsPrintException>(transportFor(printer, WindowsSpooler(api))->send("x"));
    EXPECT_EQ(failure.message, u"Printer \"Nowhere\" not found (error 1801)."_qs);
}
