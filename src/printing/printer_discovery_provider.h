#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>

namespace zarvo {

// The two look-ups of a printer search. Each takes no argument and gives a list of texts.
struct PrinterDiscoveryFunctions {
    using Lookup = std::function<QCoro::Task<QStringList>()>;

    // The addresses on the computer's own networks that accept a connection on the raw printing port.
    Lookup network;
    // The names of the printers the spooler lists.
    Lookup windows;

    // `PrinterDiscovery::scanNetwork` and `PrinterDiscovery::windowsPrinters` with their defaults. Under the test
    // harness both fail instead: the real scan knocks on every address of the machine's networks, so a test that
    // searches must put its own look-ups in place.
    static PrinterDiscoveryFunctions system();
};

// Where the printer dialog finds its search: one per scope, a child object of it, made at its first use with the
// system's look-ups. Tests replace them with `set`.
class PrinterDiscoveryProvider : public QObject {
    Q_OBJECT

public:
    explicit PrinterDiscoveryProvider(QObject &scope);

    const PrinterDiscoveryFunctions &functions() const { return m_functions; }
    void set(PrinterDiscoveryFunctions functions) { m_functions = std::move(functions); }

private:
    PrinterDiscoveryFunctions m_functions;
};

// The provider of the scope (the `AppScope` that owns the services).
PrinterDiscoveryProvider &printerDiscoveryProvider(QObject &scope);

} // namespace zarvo
