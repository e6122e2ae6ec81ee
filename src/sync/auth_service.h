#pragma once

#include "base/date_time.h"
#include "sync/master_data_loader.h"
#include "sync/odoo_api.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zarvo {

class AppDatabase;
class CredentialStore;
struct WaitingUploads;

// Makes a client for a server address, with or without a device token.
using ApiFactory = std::function<OdooApi(const QString &address, std::optional<QString> token)>;
// Gives a signed-in client, or none while the till is signed out. Background services call it afresh for
// every pass, poll or edit, so they always use the current sign-in.
using ClientSource = std::function<QCoro::Task<std::optional<OdooApi>>()>;

// How a sign-in treats the records that wait for upload to the server the till used before.
struct SignInOptions {
    // Signing in to another server while records of the previous one wait for upload is refused, so they never
    // reach the wrong back office. When the previous server is gone for good, a manager confirms: the waiting
    // records are then marked dropped (kept in the store and in every report, never uploaded).
    bool dropRecordsOfPreviousServer = false;
};

// Signs the till in (user name and password, or a setup file), keeps the device token in the credential store
// and the account in the server profile, picks the till configuration, and makes the signed-in clients that
// every other service uses. The device token is only ever sent to the server that issued it.
class AuthService {
public:
    static QString deviceUidKey() { return QStringLiteral("device.uid"); }
    // The normalised address of the server that issued the stored token; "" while a new token is being stored.
    static QString tokenServerKey() { return QStringLiteral("device.token_server"); }
    // Code of the refusal to sign in to another server while records of the previous one wait for upload.
    static QString recordsWaitingCode() { return QStringLiteral("records_waiting"); }

    static OdooApi defaultApiFactory(const QString &address, std::optional<QString> token);
    static QString hostName();

    AuthService(AppDatabase &database, CredentialStore &credentials, ApiFactory apiFactory = &defaultApiFactory,
                QString deviceName = hostName(), MasterDataLoader::Clock clock = &MasterDataLoader::systemClock);

    // A random UUID made on first use and kept for good, so the back office knows this computer again.
    QString deviceUid();

    QCoro::Task<LoginResult> login(QString address, QString userName, QString password, SignInOptions options = {});
    // Parses the file, enrols with its one-time token and selects the configuration the answer or the file names.
    QCoro::Task<LoginResult> enrollFromFile(QString text, SignInOptions options = {});
    // Stores the chosen configuration; the last load is kept only when the configuration stays the same.
    void selectConfig(const PosConfigInfo &config);

    // A client for the stored server with the stored token; none when signed out, or when the token was issued
    // by another server than the profile names.
    QCoro::Task<std::optional<OdooApi>> authenticatedApi();
    ClientSource clientSource();
    QCoro::Task<std::optional<MasterDataLoader>> loader();
    // Deletes the token and then the profile; the device uid and all local data stay.
    QCoro::Task<> logout();

private:
    // Refuses, before anything is sent, a sign-in to another server while records of the previous one wait.
    void checkRecordsStayWithTheirServer(const QString &normalizedAddress, const SignInOptions &options);
    // Makes sure the secure storage answers before a server is asked for a token that could not be kept.
    QCoro::Task<> checkCredentialStore();
    QCoro::Task<> rememberAccount(const OdooApi &client, const LoginResult &result, const QString &login,
                                  const SignInOptions &options);
    std::optional<QString> previousServer();

    AppDatabase &m_database;
    CredentialStore &m_credentials;
    ApiFactory m_apiFactory;
    QString m_deviceName;
    MasterDataLoader::Clock m_clock;
};

} // namespace zarvo
