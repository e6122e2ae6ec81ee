/*
 * Builds the sync errors and their text forms; ApiException makes its text once, at construction.
 */
#include "sync/api_exception.h"

namespace zarvo {

ApiException::ApiException(QString code, QString message, std::optional<int> status, std::optional<Json> data)
    : m_code(std::move(code)), m_message(std::move(message)), m_status(status), m_data(std::move(data))
{
    // Needs the members initialised above. The bytes are kept in the object because what() returns
    // a pointer into them.
    m_what = toString().toUtf8();
}

bool ApiException::isNetwork() const
{
    return m_code == QLatin1String("unreachable") || m_code == QLatin1String("timeout");
}

QString ApiException::toString() const
{
    // Without a status the text reads, for example, "ApiException(timeout, null): No answer".
    const QString status = m_status ? QString::number(*m_status) : QStringLiteral("null");
    return QStringLiteral("ApiException(") + m_code + QStringLiteral(", ") + status + QStringLiteral("): ") + m_message;
}

FormatException::FormatException(const QString &message) : std::runtime_error(message.toStdString()) {}

} // namespace zarvo
