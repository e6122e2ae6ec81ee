#pragma once

#include "printing/spooler_api.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>

namespace zarvo {

// A failure of the print spooler. The message is English and is also the text form.
class WindowsPrintException : public std::exception {
public:
    explicit WindowsPrintException(QString message) : message(std::move(message)), m_utf8(this->message.toUtf8()) {}
    const char *what() const noexcept override { return m_utf8.constData(); }
    QString toString() const { return message; }

    const QString message;

private:
    QByteArray m_utf8;
};

// Raw documents and the printer list of the computer's print spooler. Stateless: it only holds the
// spooler calls it goes through. `sendRaw` and `printers` are synchronous and run on the calling thread; the
// program goes through their background forms, which run them on the spooler's own worker thread, one call after
// another, so a slow or offline queue never holds the event loop.
class WindowsSpooler {
public:
    static constexpr const char16_t *documentName = u"Zarvo POS";

    explicit WindowsSpooler(SpoolerApi &api = systemSpoolerApi()) : m_api(&api) {}

    // Prints the bytes as one RAW document. Every path closes the printer it opened and ends the
    // document it started.
    void sendRaw(const QString &printerName, const QByteArray &bytes) const;
    // The names of the printers the spooler knows, local ones and connections, in its order.
    QStringList printers() const;

    // The same two on the spooler's worker thread; the failure, if any, is thrown on the caller's thread.
    QCoro::Task<> sendRawInBackground(QString printerName, QByteArray bytes) const;
    QCoro::Task<QStringList> printersInBackground() const;

private:
    SpoolerApi *m_api;
};

} // namespace zarvo
