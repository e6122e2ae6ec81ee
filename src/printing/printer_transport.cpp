#include "printing/printer_transport.h"

#include "printing/raw_connection.h"
#include "printing/sends_in_flight.h"
#include "printing/socket_wake.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace zarvo {

namespace {

QString seconds(std::chrono::milliseconds timeout)
{
    return QString::number(double(timeout.count()) / 1000.0);
}

// How soon the count of bytes the printer has not acknowledged is looked at again, while it stands still.
constexpr std::chrono::milliseconds firstRecount{1};
constexpr std::chrono::milliseconds longestRecount{64};

int g_sendsInFlight = 0;

} // namespace

int printerSendsInFlight()
{
    return g_sendsInFlight;
}

CountedPrinterSend::CountedPrinterSend()
{
    ++g_sendsInFlight;
}

CountedPrinterSend::~CountedPrinterSend()
{
    --g_sendsInFlight;
}

QCoro::Task<> NetworkPrinter::send(QByteArray bytes) const
{
    const CountedPrinterSend counted;
    const QString where = m_host + u':' + QString::number(m_port);
    const QString dropped = u"The printer at "_qs + where + u" dropped the connection."_qs;
    QTcpSocket socket;
    SocketWake wake(socket);
    QString failure;
    // A printer that took the connection and ended it before we saw it open has dropped it.
    bool accepted = false;
    QObject::connect(&socket, &QAbstractSocket::connected, &socket, [&accepted] { accepted = true; });

    // Connect.
    wake.startDeadline(m_timeout);
    socket.connectToHost(m_host, m_port);
    while (socket.state() != QAbstractSocket::ConnectedState) {
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            failure =
                accepted ? dropped : u"Cannot connect to the printer at "_qs + where + u": "_qs + socket.errorString();
            break;
        }
        if (wake.expired()) {
            failure = u"The printer at "_qs + where + u" did not accept a connection within "_qs + seconds(m_timeout) +
                      u" s."_qs;
            break;
        }
        co_await wake.next();
    }

    // From here on the connection is ours alone: the socket would report a reset as an ordinary close.
    std::optional<RawConnection> connection;
    if (failure.isEmpty()) {
        connection.emplace(socket.socketDescriptor());
        if (!connection->valid())
            failure = u"Cannot send to the printer at "_qs + where + u"."_qs;
    }
    socket.abort();

    // Hand every byte to the operating system.
    if (failure.isEmpty()) {
        QSocketNotifier writable(connection->descriptor(), QSocketNotifier::Write);
        wake.watch(writable);
        wake.startDeadline(m_timeout);
        qint64 offset = 0;
        while (offset < bytes.size()) {
            const qint64 sent = connection->send(bytes.constData() + offset, bytes.size() - offset);
            if (sent < 0) {
                failure = dropped;
                break;
            }
            offset += sent;
            if (sent > 0)
                continue;
            if (wake.expired()) {
                failure = u"The printer at "_qs + where + u" did not take the data within "_qs + seconds(m_timeout) +
                          u" s."_qs;
                break;
            }
            co_await wake.next();
        }
        writable.setEnabled(false);
    }

    // End our direction and wait until the printer has acknowledged every byte and the end, or has closed its side:
    // bytes handed to the system are not delivered yet, and a printer that resets the connection before either has
    // thrown them away. No notification tells of an acknowledgement, so the count is looked at again after a pause
    // that starts short and doubles while the count stands still; where the system cannot count, the printer's
    // close ends the wait. A printer that keeps its side open past the time-out without acknowledging everything
    // has the rest with the system, which goes on delivering it, and nothing against it was heard.
    if (failure.isEmpty()) {
        if (!connection->finishSending()) {
            failure = dropped;
        } else {
            QSocketNotifier readable(connection->descriptor(), QSocketNotifier::Read);
            wake.watch(readable);
            QTimer recount;
            recount.setSingleShot(true);
            wake.watch(recount);
            std::chrono::milliseconds pause = firstRecount;
            std::optional<qint64> lastCount;
            wake.startDeadline(m_timeout);
            while (!wake.expired()) {
                const std::optional<qint64> count = connection->unacknowledged();
                // Read after the count, so that a reset which emptied the count before it was taken is seen here.
                const RawConnection::Peer peer = connection->poll();
                if (peer == RawConnection::Peer::lost) {
                    failure = dropped;
                    break;
                }
                if (peer == RawConnection::Peer::closed || count == 0)
                    break;
                if (count) {
                    pause = count == lastCount ? std::min(pause * 2, longestRecount) : firstRecount;
                    lastCount = count;
                    recount.start(pause);
                }
                co_await wake.next();
            }
            recount.stop();
            readable.setEnabled(false);
        }
    }
    connection.reset();

    if (!failure.isEmpty())
        throw NetworkPrintException(failure);
}

QCoro::Task<> NetworkTransport::send(QByteArray bytes)
{
    if (m_port < 1 || m_port > 65535) {
        throw NetworkPrintException(u"The printer at "_qs + m_host + u" has no valid port ("_qs +
                                    QString::number(m_port) + u")."_qs);
    }
    const NetworkPrinter printer(m_host, quint16(m_port));
    auto sending = printer.send(std::move(bytes));
    co_await sending;
}

QCoro::Task<> WindowsTransport::send(QByteArray bytes)
{
    const CountedPrinterSend counted;
    auto sending = m_spooler.sendRawInBackground(m_printerName, std::move(bytes));
    co_await std::move(sending);
}

std::unique_ptr<PrinterTransport> transportFor(const LocalPrinter &printer, WindowsSpooler spooler)
{
    if (printer.connection == u"windows")
        return std::make_unique<WindowsTransport>(printer.windowsPrinterName.value_or(QString()), spooler);
    return std::make_unique<NetworkTransport>(printer.host.value_or(QString()), printer.port);
}

} // namespace zarvo
