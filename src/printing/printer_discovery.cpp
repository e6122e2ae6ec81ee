/*
 * Turns network prefixes into host addresses, probes them a batch at a time and gathers the ones
 * that answered; a second look-up asks the spooler for its printers. Both are coroutines that use
 * the object's members while they run, so the object must outlive the task.
 */
#include "printing/printer_discovery.h"

#include "printing/socket_wake.h"

#include <QDebug>
#include <QNetworkInterface>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace zarvo {

namespace {

// Three dotted numbers of 0 to 255: anything else would make probes to addresses nobody meant.
bool isPrefix(const QString &prefix)
{
    const QStringList parts = prefix.split(u'.');
    if (parts.size() != 3)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        // The length limit refuses padded numbers such as "0010", which toInt would read as 10.
        if (!ok || value < 0 || value > 255 || part.size() > 3)
            return false;
    }
    return true;
}

// One batch: every probe started at once; done when the last one has finished.
QCoro::Task<std::vector<bool>> probeAll(const PrinterDiscovery::Probe &probe, QStringList candidates, quint16 port,
                                        std::chrono::milliseconds timeout)
{
    std::vector<QCoro::Task<bool>> running;
    running.reserve(size_t(candidates.size()));
    // A QCoro task runs at its call up to its first suspension, so this loop puts the whole batch
    // in flight. Awaiting the tasks one by one below then takes about one time-out, not one per
    // address.
    for (const QString &candidate : candidates)
        running.push_back(probe(candidate, port, timeout));
    std::vector<bool> found;
    found.reserve(running.size());
    for (QCoro::Task<bool> &task : running) {
        bool ok = false;
        try {
            ok = co_await task;
        } catch (...) {
            // A probe that fails finds nothing.
        }
        // One entry per candidate, failed probes included: scanNetwork matches results to
        // addresses by position.
        found.push_back(ok);
    }
    co_return found;
}

} // namespace

QStringList PrinterDiscovery::prefixesOf(const QList<QHostAddress> &addresses)
{
    QStringList prefixes;
    for (const QHostAddress &address : addresses) {
        if (address.isLoopback() || address.isLinkLocal() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const QStringList parts = address.toString().split(u'.');
        if (parts.size() != 4)
            continue;
        const QString prefix = parts.mid(0, 3).join(u'.');
        if (!prefixes.contains(prefix))
            prefixes << prefix;
    }
    return prefixes;
}

QStringList PrinterDiscovery::localPrefixes()
{
    QList<QHostAddress> addresses;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            addresses << entry.ip();
    }
    return prefixesOf(addresses);
}

QCoro::Task<bool> PrinterDiscovery::connects(QString address, quint16 port, std::chrono::milliseconds timeout)
{
    QTcpSocket socket;
    SocketWake wake(socket);
    wake.startDeadline(timeout);
    socket.connectToHost(address, port);
    // A refused connection goes back to the unconnected state and ends the wait early, while a
    // silent address holds it until the deadline. The state is read again after each wake.
    while (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState &&
           !wake.expired())
        co_await wake.next();
    // Read before the abort, which resets the state.
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    co_return connected;
}

QCoro::Task<QStringList> PrinterDiscovery::scanNetwork(quint16 port, std::optional<QStringList> subnets,
                                                       std::chrono::milliseconds timeout) const
{
    // An empty list from the caller counts as given and scans nothing; only an absent one falls
    // back to the prefix source.
    const QStringList prefixes = subnets ? *subnets : m_prefixes();
    QStringList found;
    for (const QString &prefix : prefixes) {
        if (!isPrefix(prefix)) {
            qDebug().noquote() << "Printer scan: skipping" << prefix << "(not a network prefix)";
            continue;
        }
        // Hosts 1-64, 65-128, 129-192 and 193-254 of the prefix.
        for (int first = 1; first <= 254; first += batchSize) {
            QStringList batch;
            // The last batch starts at 193 and stops at 254, so it holds 62 hosts instead of 64.
            for (int host = first; host < first + batchSize && host <= 254; ++host)
                batch << prefix + u'.' + QString::number(host);
            auto probing = probeAll(m_probe, batch, port, timeout);
            const std::vector<bool> answered = co_await probing;
            for (qsizetype i = 0; i < batch.size(); ++i) {
                if (answered[size_t(i)])
                    found << batch[i];
            }
        }
    }
    co_return found;
}

QCoro::Task<QStringList> PrinterDiscovery::windowsPrinters() const
{
    // The await has to stay inside the try, because a failure of the background listing surfaces
    // there. To the caller a failed listing looks the same as having no printers.
    try {
        auto listing = m_spooler.printersInBackground();
        co_return co_await std::move(listing);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Printer list:" << e.what();
    }
    co_return QStringList();
}

} // namespace zarvo
