/*
 * Gives each scope one replaceable pair of printer look-ups, kept in a child object that is found
 * again by its name.
 */
#include "printing/printer_discovery_provider.h"

#include "printing/printer_discovery.h"

#include <memory>
#include <stdexcept>

namespace zarvo {

namespace {

const QString kObjectName = QStringLiteral("printers.discovery");

// The discovery object lives in the coroutine's frame for as long as the look-up runs.
QCoro::Task<QStringList> scan(std::shared_ptr<const PrinterDiscovery> discovery)
{
    co_return co_await discovery->scanNetwork();
}

QCoro::Task<QStringList> listSpooler(std::shared_ptr<const PrinterDiscovery> discovery)
{
    co_return co_await discovery->windowsPrinters();
}

QCoro::Task<QStringList> refuse()
{
    // The co_return below is never reached but makes this a coroutine, so the exception surfaces
    // when the task is awaited, not at the call.
    throw std::logic_error("The real printer search does not run under the test harness");
    co_return QStringList();
}

bool underTestHarness()
{
    return !qEnvironmentVariableIsEmpty("ZARVO_TEST_HARNESS");
}

} // namespace

PrinterDiscoveryFunctions PrinterDiscoveryFunctions::system()
{
    if (underTestHarness())
        return {&refuse, &refuse};
    // Both look-ups share this object, and it lives until the last copy of either and the last
    // running task are gone.
    auto discovery = std::make_shared<const PrinterDiscovery>();
    return {[discovery] { return scan(discovery); }, [discovery] { return listSpooler(discovery); }};
}

PrinterDiscoveryProvider::PrinterDiscoveryProvider(QObject &scope)
    : QObject(&scope), m_functions(PrinterDiscoveryFunctions::system())
{
    // Without this name the search in printerDiscoveryProvider would miss the object and make
    // another at each call.
    setObjectName(kObjectName);
}

PrinterDiscoveryProvider &printerDiscoveryProvider(QObject &scope)
{
    if (auto *existing = scope.findChild<PrinterDiscoveryProvider *>(kObjectName, Qt::FindDirectChildrenOnly))
        return *existing;
    return *new PrinterDiscoveryProvider(scope);
}

} // namespace zarvo
