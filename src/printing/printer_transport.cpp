#include "printing/printer_transport.h"

#include "printing/socket_wake.h"

#include <QTcpSocket>

namespace zarvo {

namespace {

QString seconds(std::chrono::milliseconds timeout)
{
    return QString::number(double(timeout.count()) / 1000.0);
}

} // namespace

QCoro::Task<> NetworkPrinter::send(QByteArray bytes) const
{
    const QString where = m_host + u':' + QString::number(m_port);
    QTcpSocket socket;
    SocketWake wake(socket);
    QString failure;

    // Connect.
    wake.startDeadline(m_timeout);
    socket.connectToHost(m_host, m_port);
    while (socket.state() != QAbstractSocket::ConnectedState) {
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            failure = u"Cannot connect to the printer at "_qs + where + u": "_qs + socket.errorString();
            break;
        }
        if (wake.expired()) {
            failure = u"The printer at "_qs + where + u" did not accept a connection within "_qs + seconds(m_timeout) +
                      u" s."_qs;
            break;
        }
        co_await wake.next();
    }

    // Hand every byte to the operating system. Counted as the socket reports them written: a socket
    // that fails drops what it still holds, so an empty buffer alone proves nothing.
    if (failure.isEmpty()) {
        qint64 written = 0;
        QObject::connect(&socket, &QAbstractSocket::bytesWritten, &socket,
                         [&written](qint64 count) { written += count; });
        wake.startDeadline(m_timeout);
        if (socket.write(bytes) != bytes.size())
            failure = u"Cannot send to the printer at "_qs + where + u": "_qs + socket.errorString();
        while (failure.isEmpty() && written < bytes.size()) {
            if (socket.state() != QAbstractSocket::ConnectedState) {
                failure = u"The printer at "_qs + where + u" closed the connection before taking all the data: "_qs +
                          socket.errorString();
            } else if (wake.expired()) {
                failure = u"The printer at "_qs + where + u" did not take the data within "_qs + seconds(m_timeout) +
                          u" s."_qs;
            } else {
                co_await wake.next();
            }
        }
    }

    // Close, waiting for it when everything went out; on a failure nothing more can be delivered.
    if (failure.isEmpty() && socket.state() == QAbstractSocket::ConnectedState) {
        wake.startDeadline(m_timeout);
        socket.disconnectFromHost();
        while (socket.state() != QAbstractSocket::UnconnectedState && !wake.expired())
            co_await wake.next();
    }
    socket.abort();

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
    m_spooler.sendRaw(m_printerName, bytes);
    co_return;
}

std::unique_ptr<PrinterTransport> transportFor(const LocalPrinter &printer, WindowsSpooler spooler)
{
    if (printer.connection == u"windows")
        return std::make_unique<WindowsTransport>(printer.windowsPrinterName.value_or(QString()), spooler);
    return std::make_unique<NetworkTransport>(printer.host.value_or(QString()), printer.port);
}

} // namespace zarvo
