#pragma once

#include "data/device_tables.h"
#include "printing/windows_spooler.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>

namespace zarvo {

// A failure to deliver bytes to a network printer: it names the printer's address and the cause. The
// message is English and is also the text form.
class NetworkPrintException : public std::exception {
public:
    explicit NetworkPrintException(QString message) : message(std::move(message)), m_utf8(this->message.toUtf8()) {}
    const char *what() const noexcept override { return m_utf8.constData(); }
    QString toString() const { return message; }

    const QString message;

private:
    QByteArray m_utf8;
};

// Delivers one finished ESC/POS stream to one printer. Nothing is retried.
class PrinterTransport {
public:
    virtual ~PrinterTransport() = default;
    // Completes once the bytes are handed over; fails with NetworkPrintException or WindowsPrintException.
    virtual QCoro::Task<> send(QByteArray bytes) = 0;
};

// A one-shot raw TCP sender: connect, hand every byte to the operating system, end our direction and wait until the
// printer has acknowledged every byte or closed its side. A reset before that is a failed send: the printer has
// thrown the bytes away. Whatever the printer sends is read and dropped.
class NetworkPrinter {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{5000};

    NetworkPrinter(QString host, quint16 port, std::chrono::milliseconds timeout = defaultTimeout)
        : m_host(std::move(host)), m_port(port), m_timeout(timeout)
    {
    }

    // Gives up when the connection is not open within the time-out, or the bytes are not flushed within another
    // one; waits at most one more for the acknowledgement or the close. The connection is closed on every path
    // before the failure is passed on.
    QCoro::Task<> send(QByteArray bytes) const;

    const QString &host() const { return m_host; }
    quint16 port() const { return m_port; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

private:
    QString m_host;
    quint16 m_port;
    std::chrono::milliseconds m_timeout;
};

class NetworkTransport : public PrinterTransport {
public:
    NetworkTransport(QString host, std::int64_t port) : m_host(std::move(host)), m_port(port) {}
    QCoro::Task<> send(QByteArray bytes) override;

    const QString &host() const { return m_host; }
    std::int64_t port() const { return m_port; }

private:
    QString m_host;
    std::int64_t m_port;
};

// A RAW document through the computer's print spooler, on the spooler's worker thread.
class WindowsTransport : public PrinterTransport {
public:
    explicit WindowsTransport(QString printerName, WindowsSpooler spooler = WindowsSpooler())
        : m_printerName(std::move(printerName)), m_spooler(spooler)
    {
    }
    QCoro::Task<> send(QByteArray bytes) override;

    const QString &printerName() const { return m_printerName; }

private:
    QString m_printerName;
    WindowsSpooler m_spooler;
};

// A new transport for every job: the spooler for connection "windows", raw TCP for anything else.
std::unique_ptr<PrinterTransport> transportFor(const LocalPrinter &printer, WindowsSpooler spooler = WindowsSpooler());

} // namespace zarvo
