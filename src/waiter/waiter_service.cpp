/*
 * Decides when the phone service runs and connects it to the till. Load state, settings and retail
 * mode all lead to reconsider(), which compares a snapshot of them with the last one applied and
 * calls rebuild() only when they differ. rebuild() stops the running server before it starts
 * another or leaves none, and setStatus() publishes the outcome. Kitchen sends use
 * sendOrderToKitchen(), which turns a failed print into a KitchenSendError, unless the options
 * bring their own sender.
 */
#include "waiter/waiter_service.h"

#include "data/app_database.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "printing/print_service.h"
#include "sell/sell_service.h"

#include <QDir>
#include <QFile>
#include <QNetworkInterface>

#include <exception>
#include <utility>

namespace zarvo {

// Keeps the input's order: given a loopback address, an IPv6 one and two LAN IPv4 ones, it returns
// the last two. The list is empty when nothing passes.
QStringList localIPv4Addresses(const QList<QHostAddress> &addresses)
{
    QStringList texts;
    for (const QHostAddress &address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() || address.isLinkLocal())
            continue;
        texts.push_back(address.toString());
    }
    return texts;
}

QStringList localIPv4Addresses()
{
    QList<QHostAddress> addresses;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            addresses.push_back(entry.ip());
    }
    return localIPv4Addresses(addresses);
}

// The strings are taken by value so that they live in the coroutine while it is suspended; `print`
// is only referenced and has to outlive the send.
QCoro::Task<> sendOrderToKitchen(PrintService &print, QString orderUuid, QString languageCode)
{
    PrintReport report;
    try {
        QCoro::Task<PrintReport> job = print.sendToKitchen(orderUuid, languageCode);
        report = co_await std::move(job);
    } catch (const NoPrinterException &) {
        // No kitchen printer at all: the print service has marked the lines as sent, and so do we.
        co_return;
    } catch (const KitchenNotSentException &failure) {
        // The store refused to record the send, so nothing printed: the phone hears why.
        throw KitchenSendError(errorText(AppLocalizationsEn(), failure).toStdString());
    } catch (const std::exception &failure) {
        // Any other failure in the till's sentence for it, never in a program's words.
        throw KitchenSendError(errorText(AppLocalizationsEn(), failure).toStdString());
    }
    // Failed printers come before notes: a report with both throws the failures alone. Returning
    // without a throw is what counts as sent.
    if (!report.failed.isEmpty())
        throw KitchenSendError(report.failed);
    if (const QString notes = kitchenNotesText(AppLocalizationsEn(), report); !notes.isEmpty())
        throw KitchenSendError(notes.toStdString());
}

WaiterService::WaiterService(AppDatabase &database, SellService &sell, PrintService &print,
                             WaiterSettingsNotifier &settings, Options options, QObject *parent)
    : QObject(parent), m_database(database), m_sell(sell), m_print(print), m_settings(settings),
      m_options(std::move(options)), m_status(std::make_shared<Live<WaiterStatus>>(std::in_place, WaiterStatus{}))
{
    AppDatabase *store = &m_database;
    // Built before the first reconsider(), because rebuild() hands the server a guarded pointer to
    // it; built later, that pointer would be null.
    m_owed = std::make_unique<OwedKitchenSends>(
        m_database, m_print, m_options.owedTicker ? m_options.owedTicker() : nullptr, kitchenSend(),
        [store] { return store->getValue(WaiterSettingsNotifier::autoKitchenKey()) == QStringLiteral("1"); });
    connect(&m_settings, &LiveBase::changed, this, &WaiterService::reconsider);
    reconsider();
}

WaiterService::~WaiterService()
{
    // Dropping the pointer is not enough: a request in progress shares the server, so only stop()
    // is sure to close the port now.
    if (m_server)
        m_server->stop();
}

void WaiterService::setLoadCompleted(bool completed)
{
    m_loadCompleted = completed;
    reconsider();
}

// None means not known yet, which inputs() counts as not retail, so it does not hold the service
// back.
void WaiterService::setRetailMode(std::optional<bool> retail)
{
    m_retail = retail;
    reconsider();
}

void WaiterService::followRetailMode(LivePtr<bool> retail)
{
    disconnect(m_retailConnection);
    m_retailLive = std::move(retail);
    if (!m_retailLive) {
        setRetailMode(std::nullopt);
        return;
    }
    // A live value in error counts as unknown, even if it had said retail before.
    auto apply = [this] { setRetailMode(m_retailLive->hasError() ? std::nullopt : m_retailLive->current()); };
    m_retailConnection = connect(m_retailLive.get(), &LiveBase::changed, this, apply);
    // The signal reports later changes only, so the present value is applied here.
    apply();
}

// A change in any of these restarts the server, which loses the sign-ins and PIN failures it
// holds. The automatic kitchen switch is left out: it is read from the store for each order.
WaiterService::Inputs WaiterService::inputs() const
{
    const WaiterSettings &settings = m_settings.state();
    return {m_loadCompleted, settings.loaded, settings.enabled, settings.port, m_retail.value_or(false)};
}

void WaiterService::reconsider()
{
    const Inputs now = inputs();
    if (m_applied && *m_applied == now)
        return;
    // Recorded before the rebuild and kept even if the start fails, so equal inputs do not try the
    // port again.
    m_applied = now;
    rebuild(now);
}

void WaiterService::rebuild(const Inputs &in)
{
    // The old server lets go of its port before a new one binds, so the same port can be taken again.
    if (std::shared_ptr<WaiterServer> old = std::exchange(m_server, nullptr))
        old->stop();
    if (!(in.loadCompleted && in.loaded && in.enabled && !in.retail)) {
        setStatus({});
        return;
    }

    WaiterServer::Collaborators with;
    // A request can keep the server alive after this object is gone: the page callback then throws
    // and events are dropped.
    QPointer<WaiterService> self(this);
    with.page = [self]() -> QByteArray {
        if (!self)
            throw std::runtime_error("The waiter service has ended");
        return self->page();
    };
    AppDatabase *database = &m_database;
    with.autoKitchen = [database] {
        return database->getValue(WaiterSettingsNotifier::autoKitchenKey()) == QStringLiteral("1");
    };
    // What a printer did not take of a phone order goes by itself once the printer answers again.
    with.kitchen = [owed = QPointer<OwedKitchenSends>(m_owed.get()), send = kitchenSend()](QString orderUuid) {
        return OwedKitchenSends::sendFollowing(owed, send, std::move(orderUuid));
    };
    with.events = [self](const WaiterOrderEvent &event) {
        if (self)
            Q_EMIT self->orderReceived(event);
    };
    with.frozen = m_options.frozen;
    with.clock = m_options.clock;
    with.random = m_options.random;
    with.wallClock = m_options.wallClock;
    with.kitchenWait = m_options.kitchenWait;

    std::shared_ptr<WaiterServer> server = WaiterServer::create(m_database, m_sell, std::move(with));
    try {
        server->start(in.port, m_options.address);
    } catch (const std::exception &e) {
        // Port taken, refused or out of range: the till goes on without the service until something it watches
        // changes. Other failures are reported the same way rather than thrown into whoever changed an input.
        setStatus({std::nullopt, QString::fromUtf8(e.what())});
        return;
    }
    // Stored only once started, so m_server is null whenever nothing is listening. The port is
    // asked of the server because a setting of 0 picks a free one.
    m_server = std::move(server);
    setStatus({m_server->port(), std::nullopt});
}

void WaiterService::setStatus(WaiterStatus status)
{
    if (status == *m_status->current())
        return;
    // Set before the signal, so a slot that reads the live value finds the new status.
    m_status->set(status);
    Q_EMIT statusChanged(status);
}

WaiterServer::KitchenSender WaiterService::kitchenSend() const
{
    if (m_options.kitchen)
        return m_options.kitchen;
    PrintService *print = &m_print;
    std::function<QString()> language = m_options.languageCode;
    // Captures no `this`, so it can still be called by a server that outlives the service. The
    // language is asked at each send, so a change applies from the next one.
    return [print, language](QString orderUuid) {
        return sendOrderToKitchen(*print, std::move(orderUuid), language ? language() : QStringLiteral("en"));
    };
}

// Read once and kept for the life of the service; a failed read is not kept, so the next call
// tries the file again.
QByteArray WaiterService::page()
{
    if (!m_page) {
        QFile file(QDir(m_options.assetDir).filePath(QStringLiteral("waiter/index.html")));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("The phone page cannot be read: " + file.errorString().toStdString());
        m_page = file.readAll();
    }
    return *m_page;
}

} // namespace zarvo
