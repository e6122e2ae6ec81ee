#pragma once

#include "sync/credential_store.h"

namespace zarvo {

// The device token in the operating system's secure storage (Credential Manager on Windows, the Secret
// Service on Linux), under the entry "vantrel.device_token" of the program's service. There is no fallback
// to a plain file: without secure storage every operation fails with CredentialStoreException.
class SecureCredentialStore : public CredentialStore {
public:
    static QString tokenKey() { return QStringLiteral("vantrel.device_token"); }
    static QString defaultService() { return QStringLiteral("Zarvo POS"); }

    explicit SecureCredentialStore(QString service = defaultService()) : m_service(std::move(service)) {}

    QCoro::Task<std::optional<QString>> readToken() override;
    QCoro::Task<> writeToken(QString token) override;
    QCoro::Task<> deleteToken() override;

private:
    QString m_service;
};

} // namespace zarvo
