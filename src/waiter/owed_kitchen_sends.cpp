#include "waiter/owed_kitchen_sends.h"

#include "data/app_database.h"
#include "data/sales_tables.h"
#include "printing/print_service.h"
#include "printing/sends_in_flight.h"

#include <QCoroAbstractSocket>
#include <QLoggingCategory>
#include <QTcpSocket>

#include <exception>
#include <map>
#include <utility>
#include <vector>

namespace zarvo {

namespace {

Q_LOGGING_CATEGORY(lcOwed, "zarvo.waiter.kitchen")

} // namespace

OwedKitchenSends::OwedKitchenSends(AppDatabase &database, PrintService &print, std::unique_ptr<Ticker> ticker,
                                   Send send, std::function<bool()> autoKitchen, Probe probe, QObject *parent)
    : QObject(parent), m_database(database), m_print(print), m_ticker(std::move(ticker)), m_send(std::move(send)),
      m_autoKitchen(std::move(autoKitchen)),
      m_probe(probe ? std::move(probe) : Probe([](LocalPrinter printer) { return printerAnswers(std::move(printer)); }))
{
    if (m_ticker)
        m_ticker->start(kLookEvery, [this] {
            if (m_followed.empty())
                return;
            // It runs on by itself, and checks after each wait that this object is still there.
            QCoro::Task<> running = pass();
        });
}

OwedKitchenSends::~OwedKitchenSends()
{
    if (m_ticker)
        m_ticker->stop();
}

void OwedKitchenSends::follow(const QString &orderUuid)
{
    if (m_followed.insert(orderUuid).second)
        qCInfo(lcOwed).noquote() << "The kitchen did not get all of order" << orderUuid
                                 << "- it goes by itself once its printers answer again.";
}

QCoro::Task<> OwedKitchenSends::pass()
{
    if (m_passing)
        co_return;
    m_passing = true;
    const QPointer<OwedKitchenSends> self(this);
    const std::vector<QString> bills(m_followed.begin(), m_followed.end());
    // Each printer is asked once a pass, whatever the number of bills waiting for it.
    std::map<std::int64_t, bool> answered;
    for (const QString &bill : bills) {
        OwedKitchen owed;
        try {
            if (!m_autoKitchen())
                break;
            // A send of the bill under way has its dishes recorded as told until its printers answer: it says.
            if (m_print.kitchenBusy(bill))
                continue;
            const std::optional<LocalOrder> order =
                m_database.selectOptional<LocalOrder>(Query().eq(QStringLiteral("uuid"), bill));
            // Paid is no reason to stop: the guests paid for dishes the kitchen has still to make.
            if (order && (order->state == u"draft" || order->state == u"paid"))
                owed = m_print.owedToKitchen(bill);
            if (owed.empty()) {
                // Sent meanwhile, cancelled or gone: nothing is owed by this till's own doing any more.
                m_followed.erase(bill);
                continue;
            }
        } catch (const std::exception &failure) {
            qCWarning(lcOwed).noquote() << "Cannot read what the kitchen is owed of order" << bill << ":"
                                        << failure.what();
            continue;
        }
        bool answering = true;
        for (const LocalPrinter &printer : owed.printers) {
            auto known = answered.find(printer.id);
            if (known == answered.end()) {
                QCoro::Task<bool> asking = m_probe(printer);
                const bool answers = co_await std::move(asking);
                if (!self)
                    co_return;
                known = answered.emplace(printer.id, answers).first;
            }
            if (!known->second) {
                answering = false;
                break;
            }
        }
        if (!answering)
            continue;
        qCInfo(lcOwed).noquote() << "The printers of order" << bill
                                 << "answer again: what the kitchen did not get goes now.";
        bool sent = true;
        try {
            QCoro::Task<> sending = m_send(bill);
            co_await std::move(sending);
        } catch (const std::exception &failure) {
            sent = false;
            qCInfo(lcOwed).noquote() << "The kitchen send of order" << bill << "failed again:" << failure.what();
        }
        if (!self)
            co_return;
        try {
            if (sent && !m_print.kitchenBusy(bill) && m_print.owedToKitchen(bill).empty())
                m_followed.erase(bill);
        } catch (const std::exception &failure) {
            qCWarning(lcOwed).noquote() << "Cannot read what the kitchen is owed of order" << bill << ":"
                                        << failure.what();
        }
    }
    m_passing = false;
}

QCoro::Task<> OwedKitchenSends::sendFollowing(QPointer<OwedKitchenSends> owed, Send send, QString orderUuid)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<> sending = send(orderUuid);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (owed)
        owed->follow(orderUuid);
    std::rethrow_exception(failure);
}

QCoro::Task<bool> OwedKitchenSends::printerAnswers(LocalPrinter printer, std::chrono::milliseconds within)
{
    if (printer.connection == u"windows")
        co_return true;
    if (!printer.host || printer.host->isEmpty() || printer.port < 1 || printer.port > 65535)
        co_return false;
    // Counted like a send, so that nothing waits on this connection when the till's services end.
    const CountedPrinterSend counted;
    QTcpSocket socket;
    // Named locals: GCC 12 destroys temporaries of a co_await operand twice.
    auto awaitable = qCoro(socket);
    QCoro::Task<bool> connecting = awaitable.connectToHost(*printer.host, quint16(printer.port), QIODevice::ReadWrite,
                                                           QAbstractSocket::AnyIPProtocol, within);
    const bool connected = co_await std::move(connecting);
    socket.abort();
    co_return connected;
}

} // namespace zarvo
