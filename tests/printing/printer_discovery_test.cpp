#include "printing/printer_discovery.h"
#include "support/fake_network_printer.h"
#include "support/run_task.h"

#include <QCoroTimer>
#include <gtest/gtest.h>

using namespace zarvo;
using namespace zarvo::test;
using namespace std::chrono_literals;

TEST(PrinterDiscovery, LocalPrefixesComeFromIpv4AddressesOnly)
{
    const QList<QHostAddress> addresses = {
        QHostAddress(u"127.0.0.1"_qs),   QHostAddress(u"192.168.1.20"_qs), QHostAddress(u"fe80::1"_qs),
        QHostAddress(u"169.254.3.4"_qs), QHostAddress(u"10.0.5.7"_qs),     QHostAddress(u"192.168.1.30"_qs),
        QHostAddress(u"2001:db8::5"_qs),
    };
    EXPECT_EQ(PrinterDiscovery::prefixesOf(addresses), QStringList({u"192.168.1"_qs, u"10.0.5"_qs}));
    EXPECT_EQ(PrinterDiscovery::prefixesOf({QHostAddress(u"192.168.1.20"_qs), QHostAddress(u"192.168.1.30"_qs)}),
              QStringList{u"192.168.1"_qs});
}

// Hosts 1 to 254 of each prefix, in batches of 64 that each finish before the next one starts; the
// found addresses come back by prefix, then by host.
TEST(PrinterDiscovery, ProbesInBatchesOfSixtyFour)
{
    QStringList events;
    int running = 0;
    int most = 0;
    const PrinterDiscovery::Probe probe = [&](QString address, quint16 port,
                                              std::chrono::milliseconds timeout) -> QCoro::Task<bool> {
        EXPECT_EQ(port, 9100);
        EXPECT_EQ(timeout, 400ms);
        events << u"start "_qs + address;
        most = std::max(most, ++running);
        // Later hosts answer first, so the order of the result cannot come from the order of answers.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(std::chrono::milliseconds((255 - address.section(u'.', 3).toInt()) / 8));
        co_await timer;
        --running;
        events << u"end "_qs + address;
        co_return address.endsWith(u".7"_qs) || address.endsWith(u".200"_qs) || address.endsWith(u".254"_qs);
    };
    const PrinterDiscovery discovery([] { return QStringList{u"10.1.2"_qs, u"192.168.0"_qs}; }, probe);
    const QStringList found = runTask(discovery.scanNetwork());

    EXPECT_EQ(found, QStringList({u"10.1.2.7"_qs, u"10.1.2.200"_qs, u"10.1.2.254"_qs, u"192.168.0.7"_qs,
                                  u"192.168.0.200"_qs, u"192.168.0.254"_qs}));
    EXPECT_EQ(most, 64);
    ASSERT_EQ(events.size(), 2 * 2 * 254);
    // Batch boundaries: 64 starts, then 64 ends, ... the last batch of a prefix holds hosts 193-254.
    qsizetype at = 0;
    for (const QString &prefix : {u"10.1.2"_qs, u"192.168.0"_qs}) {
        for (const auto &[first, last] : std::vector<std::pair<int, int>>{{1, 64}, {65, 128}, {129, 192}, {193, 254}}) {
            for (int host = first; host <= last; ++host)
                EXPECT_EQ(events[at++], u"start %1.%2"_qs.arg(prefix).arg(host));
            for (int i = first; i <= last; ++i)
                EXPECT_TRUE(events[at++].startsWith(u"end "_qs + prefix + u'.'));
        }
    }
}

TEST(PrinterDiscovery, GivenSubnetsReplaceTheLocalOnesAndBadOnesAreSkipped)
{
    QStringList probed;
    const PrinterDiscovery::Probe probe = [&](QString address, quint16,
                                              std::chrono::milliseconds) -> QCoro::Task<bool> {
        probed << address;
        co_return false;
    };
    const PrinterDiscovery discovery([]() -> QStringList { throw std::logic_error("local prefixes were read"); },
                                     probe);
    runTask(discovery.scanNetwork(9100, QStringList{u"10.9.8.7"_qs, u"300.1.1"_qs, u"a.b.c"_qs, u"10.9.8"_qs}));
    ASSERT_EQ(probed.size(), 254);
    EXPECT_EQ(probed.front(), u"10.9.8.1"_qs);
    EXPECT_EQ(probed.back(), u"10.9.8.254"_qs);
}

// A real scan of 127.0.0.x: the printers listening there are found, in host order; a host that does not
// answer within the time-out and every other address are not.
TEST(PrinterDiscovery, ScanFindsThePrintersOnLoopback)
{
    const quint16 port = freePort(QHostAddress::AnyIPv4);
    FakeNetworkPrinter high(FakeNetworkPrinter::Mode::Accept, QHostAddress(u"127.0.0.200"_qs), port);
    FakeNetworkPrinter low(FakeNetworkPrinter::Mode::Accept, QHostAddress(u"127.0.0.7"_qs), port);
    FakeNetworkPrinter stalled(FakeNetworkPrinter::Mode::Stall, QHostAddress(u"127.0.0.65"_qs), port);
    SilentHost silent(QHostAddress(u"127.0.0.23"_qs), port);
    FakeNetworkPrinter otherPort(FakeNetworkPrinter::Mode::Accept, QHostAddress(u"127.0.0.9"_qs));

    const PrinterDiscovery discovery([] { return QStringList{u"127.0.0"_qs}; });
    const QStringList found = runTask(discovery.scanNetwork(port));
    EXPECT_EQ(found, QStringList({u"127.0.0.7"_qs, u"127.0.0.65"_qs, u"127.0.0.200"_qs}));
    // Each probe lets go at once: the printers see a connection and no data.
    ASSERT_TRUE(low.waitForJobs(1));
    EXPECT_EQ(low.jobs(), std::vector<QByteArray>{QByteArray()});
    EXPECT_EQ(otherPort.connections(), 0);
}
