#include "printing/printer_transport.h"
#include "printing/sends_in_flight.h"
#include "support/fake_network_printer.h"
#include "support/run_task.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace zarvo;
using namespace zarvo::test;
using namespace std::chrono_literals;

namespace {

// Every byte value, then a raster-sized tail: what arrives must be exactly this.
QByteArray sampleStream(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        bytes.append(char((i * 7 + i / 256) & 0xFF));
    return bytes;
}

// The process's open file descriptors: a socket left open would show here.
int openDescriptors()
{
    return int(QDir(u"/proc/self/fd"_qs).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

QString sendFailure(const NetworkPrinter &printer, const QByteArray &bytes)
{
    return failureOf<NetworkPrintException>(printer.send(bytes)).message;
}

} // namespace

TEST(NetworkTransport, BytesArriveUnchangedAndTheConnectionIsClosed)
{
    FakeNetworkPrinter printer;
    const QByteArray small = QByteArray("\x1B\x40\x00\xFF\x0A\x1D\x56\x42\x00", 9);
    const QByteArray large = sampleStream(3 * 1024 * 1024);
    runTask(NetworkTransport(u"127.0.0.1"_qs, printer.port()).send(small));
    // The send ended once the printer's system had the bytes and the close: the job is there to read.
    EXPECT_EQ(printer.jobs().size(), 1u);
    runTask(NetworkTransport(u"localhost"_qs, printer.port()).send(large));
    // A job is complete only when the sender closed its connection.
    ASSERT_TRUE(printer.waitForJobs(2));
    EXPECT_EQ(printer.connections(), 2);
    EXPECT_EQ(printer.jobs()[0], small);
    EXPECT_TRUE(printer.jobs()[1] == large);
}

TEST(NetworkTransport, DefaultTimeoutIsFiveSeconds)
{
    EXPECT_EQ(NetworkPrinter(u"printer"_qs, 9100).timeout(), 5000ms);
}

TEST(NetworkTransport, RefusedOrUnreachableFailsAtConnect)
{
    FakeNetworkPrinter switchedOff;
    switchedOff.stop();
    const quint16 port = switchedOff.port();
    const QString refused = sendFailure(NetworkPrinter(u"127.0.0.1"_qs, port), "x");
    EXPECT_TRUE(refused.startsWith(u"Cannot connect to the printer at 127.0.0.1:%1: "_qs.arg(port)))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains(u"refused"_qs, Qt::CaseInsensitive)) << refused.toStdString();

    const QString noHost = sendFailure(NetworkPrinter(QString(), 9100), "x");
    EXPECT_TRUE(noHost.startsWith(u"Cannot connect to the printer at :9100: "_qs)) << noHost.toStdString();

    const auto badPort = failureOf<NetworkPrintException>(NetworkTransport(u"127.0.0.1"_qs, 70000).send("x"));
    EXPECT_EQ(badPort.message, u"The printer at 127.0.0.1 has no valid port (70000)."_qs);
}

// A printer that never answers the connection request: the attempt is given up at the time-out.
TEST(NetworkTransport, SilentPrinterTimesOutAtConnect)
{
    SilentHost host;
    const QString message = sendFailure(NetworkPrinter(u"127.0.0.1"_qs, host.port(), 300ms), "x");
    EXPECT_EQ(message, u"The printer at 127.0.0.1:%1 did not accept a connection within 0.3 s."_qs.arg(host.port()));
}

// A printer that takes the connection but never reads: the flush is given up at the time-out and the
// connection is closed all the same.
TEST(NetworkTransport, StalledPrinterTimesOutAtFlush)
{
    FakeNetworkPrinter printer(FakeNetworkPrinter::Mode::Stall);
    const int before = openDescriptors();
    const QString message =
        sendFailure(NetworkPrinter(u"127.0.0.1"_qs, printer.port(), 300ms), sampleStream(16 * 1024 * 1024));
    EXPECT_EQ(message, u"The printer at 127.0.0.1:%1 did not take the data within 0.3 s."_qs.arg(printer.port()));
    EXPECT_EQ(printer.connections(), 1);
    // The fake's own end of the connection stays open; the sender's is gone.
    EXPECT_EQ(openDescriptors(), before + 1);
}

// A printer that drops the connection part-way: the failure says so, well before any time-out.
TEST(NetworkTransport, DroppedConnectionFails)
{
    FakeNetworkPrinter printer(FakeNetworkPrinter::Mode::Drop);
    printer.setDropAfter(4096);
    const QString message =
        sendFailure(NetworkPrinter(u"127.0.0.1"_qs, printer.port(), 60s), sampleStream(16 * 1024 * 1024));
    EXPECT_EQ(message, u"The printer at 127.0.0.1:%1 dropped the connection."_qs.arg(printer.port()));
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs()[0], sampleStream(4096));
}

// A printer that takes the connection and resets it before it has acknowledged every byte has printed nothing,
// although the system took them all; one that closes as soon as it has the bytes, or after the sender's close, has
// printed. The fake's small receive buffer holds back the acknowledgement of all but the first few kilobytes.
TEST(NetworkTransport, ResetBeforeTheCloseCompletesIsAFailedSend)
{
    FakeNetworkPrinter printer(FakeNetworkPrinter::Mode::Reset);
    const QString dropped = u"The printer at 127.0.0.1:%1 dropped the connection."_qs.arg(printer.port());
    const int before = openDescriptors();
    for (const qsizetype size : {256 * 1024, 4 * 1024 * 1024})
        EXPECT_EQ(sendFailure(NetworkPrinter(u"127.0.0.1"_qs, printer.port(), 60s), sampleStream(size)), dropped);
    EXPECT_EQ(printer.connections(), 2);
    EXPECT_TRUE(printer.jobs().empty());
    EXPECT_EQ(openDescriptors(), before);

    printer.setMode(FakeNetworkPrinter::Mode::Drop);
    const QByteArray ticket = sampleStream(2000);
    printer.setDropAfter(ticket.size());
    runTask(NetworkPrinter(u"127.0.0.1"_qs, printer.port(), 60s).send(ticket));
    printer.setMode(FakeNetworkPrinter::Mode::Accept);
    runTask(NetworkPrinter(u"127.0.0.1"_qs, printer.port(), 60s).send(ticket));
    ASSERT_TRUE(printer.waitForJobs(2));
    EXPECT_EQ(printer.jobs()[0], ticket);
    EXPECT_EQ(printer.jobs()[1], ticket);
    EXPECT_EQ(openDescriptors(), before);
}

// A printer that reads everything and keeps its side open: the send ends once the printer has acknowledged every
// byte, long before the time-out (which runTask's own limit would not wait for), and the sender's side is closed.
TEST(NetworkTransport, PrinterThatKeepsItsSideOpenCompletesOnAcknowledgement)
{
    FakeNetworkPrinter printer(FakeNetworkPrinter::Mode::KeepOpen);
    const int before = openDescriptors();
    const QByteArray job = sampleStream(40 * 1024);
    runTask(NetworkPrinter(u"127.0.0.1"_qs, printer.port(), std::chrono::hours(1)).send(job));
    EXPECT_EQ(printerSendsInFlight(), 0);
    EXPECT_EQ(printer.connections(), 1);
    // Acknowledged means with the printer: it reads the rest without the sender.
    ASSERT_TRUE(waitUntil([&] { return printer.held().size() >= job.size(); }));
    EXPECT_TRUE(printer.held() == job);
    EXPECT_TRUE(printer.jobs().empty());
    // The printer's end of the connection stays open; the sender's is gone.
    EXPECT_EQ(openDescriptors(), before + 1);
}
