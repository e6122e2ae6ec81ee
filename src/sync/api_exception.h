#pragma once

#include "base/json.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace zarvo {

// A failure of the back office or of the way to it. Codes are the system's own; screens turn them into sentences.
class ApiException : public std::exception {
public:
    ApiException(QString code, QString message, std::optional<int> status = std::nullopt,
                 std::optional<Json> data = std::nullopt);

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    std::optional<int> status() const { return m_status; }
    const std::optional<Json> &data() const { return m_data; }
    // The failures a caller may retry once the network is back.
    bool isNetwork() const;

    // The form background loops log: ApiException(code, status): message.
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    std::optional<int> m_status;
    std::optional<Json> m_data;
    QByteArray m_what;
};

// An answer that lacks a member the till needs, or has one of the wrong type. Deliberately not an ApiException:
// callers that handle only back-office failures let it pass on to the general error text.
class FormatException : public std::runtime_error {
public:
    explicit FormatException(const QString &message);

    QString message() const { return QString::fromUtf8(what()); }
    QString toString() const { return QStringLiteral("FormatException: ") + message(); }
};

} // namespace zarvo
