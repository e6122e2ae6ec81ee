#pragma once

#include "sync/api_exception.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zarvo {

// Where the device token is kept. The token is a secret: an implementation keeps it only in storage that the
// operating system protects, never in a file or the store.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // None when no token is stored.
    virtual QCoro::Task<std::optional<QString>> readToken() = 0;
    // Replaces any earlier token.
    virtual QCoro::Task<> writeToken(QString token) = 0;
    // Removing a token that is not there is no failure.
    virtual QCoro::Task<> deleteToken() = 0;
};

// The secure storage is missing, locked or refused the operation. It reaches the sign-in screen like a
// back-office failure, with a sentence that names the storage as the cause.
class CredentialStoreException : public ApiException {
public:
    static QString codeText() { return QStringLiteral("secure_storage_unavailable"); }

    explicit CredentialStoreException(const QString &detail);
};

} // namespace zarvo
