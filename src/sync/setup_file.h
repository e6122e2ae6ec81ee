#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

namespace zarvo {

// The chosen file is not a setup file.
class SetupFileException : public std::exception {
public:
    QString toString() const { return QStringLiteral("SetupFileException: not a Zarvo POS setup file"); }
    const char *what() const noexcept override { return "SetupFileException: not a Zarvo POS setup file"; }
};

// The enrolment file a manager hands out: a JSON object of type "zarvo-pos-setup" with the server address, a
// one-time setup token and optionally the till configuration to select.
struct SetupFile {
    static QString type() { return QStringLiteral("zarvo-pos-setup"); }

    QString server;
    QString token;
    std::optional<std::int64_t> configId;

    bool operator==(const SetupFile &) const = default;

    // Takes nothing from a file that is not well-formed: throws SetupFileException. Values are kept as they are.
    static SetupFile parse(const QString &text);
};

} // namespace zarvo
