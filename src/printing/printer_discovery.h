#pragma once

#include "printing/windows_spooler.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace zarvo {

// Finds printers for a manager who sets one up: devices on the local network that accept connections
// on the raw printing port, and the printers the computer's spooler knows.
class PrinterDiscovery {
public:
    static constexpr quint16 defaultPort = 9100;
    static constexpr std::chrono::milliseconds defaultTimeout{400};
    static constexpr int batchSize = 64;

    // Whether a TCP connection to the address and port opens within the time-out.
    using Probe = std::function<QCoro::Task<bool>(QString address, quint16 port, std::chrono::milliseconds timeout)>;
    // The "a.b.c" prefixes of the networks to scan when the caller names none.
    using PrefixSource = std::function<QStringList()>;

    explicit PrinterDiscovery(PrefixSource prefixes = &PrinterDiscovery::localPrefixes,
                              Probe probe = &PrinterDiscovery::connects, WindowsSpooler spooler = WindowsSpooler())
        : m_prefixes(std::move(prefixes)), m_probe(std::move(probe)), m_spooler(spooler)
    {
    }

    // Probes hosts 1 to 254 of every prefix (the given subnets, else the local ones) in batches of 64,
    // each batch finished before the next starts. Gives the addresses that answered, by prefix and host.
    QCoro::Task<QStringList> scanNetwork(quint16 port = defaultPort, std::optional<QStringList> subnets = std::nullopt,
                                         std::chrono::milliseconds timeout = defaultTimeout) const;
    // The spooler's printers; nothing when the listing fails.
    QCoro::Task<QStringList> windowsPrinters() const;

    // The prefixes of the computer's IPv4 addresses, loopback and link-local ones left out, each once.
    static QStringList localPrefixes();
    static QStringList prefixesOf(const QList<QHostAddress> &addresses);
    // Connects and at once lets go.
    static QCoro::Task<bool> connects(QString address, quint16 port, std::chrono::milliseconds timeout);

private:
    PrefixSource m_prefixes;
    Probe m_probe;
    WindowsSpooler m_spooler;
};

} // namespace zarvo
