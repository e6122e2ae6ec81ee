/*
 * Signs the till in by password or setup file and hands out clients for the account it stored.
 * Both ways in run the same course: check the waiting records and the credential store, ask the
 * server, then let rememberAccount() store token and profile. The token lives in the credential
 * store and its server's address in the database, so the two cannot change in one step; the
 * address is blanked while the token is replaced, and authenticatedApi() gives no client unless
 * that address equals the profile's. previousServer() relies on the same address once the profile
 * is gone.
 */
#include "sync/auth_service.h"

#include "data/app_database.h"
#include "sync/credential_store.h"
#include "sync/setup_file.h"
#include "sync/waiting_uploads.h"

#include <QDebug>
#include <QSysInfo>
#include <QUuid>

namespace zarvo {

OdooApi AuthService::defaultApiFactory(const QString &address, std::optional<QString> token)
{
    return OdooApi(address, std::move(token));
}

QString AuthService::hostName()
{
    return QSysInfo::machineHostName();
}

AuthService::AuthService(AppDatabase &database, CredentialStore &credentials, ApiFactory apiFactory, QString deviceName,
                         MasterDataLoader::Clock clock)
    : m_database(database), m_credentials(credentials), m_apiFactory(std::move(apiFactory)),
      m_deviceName(std::move(deviceName)), m_clock(std::move(clock))
{
}

QString AuthService::deviceUid()
{
    if (const std::optional<QString> stored = m_database.getValue(deviceUidKey()))
        return *stored;
    const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Stored before it is returned, so later sign-ins send the same uid.
    m_database.setValue(deviceUidKey(), uid);
    return uid;
}

std::optional<QString> AuthService::previousServer()
{
    if (const std::optional<ServerProfile> profile = m_database.getProfile())
        return profile->baseUrl;
    // Signed out: the records still belong to the server of the last token.
    const std::optional<QString> server = m_database.getValue(tokenServerKey());
    // An empty value is what rememberAccount() leaves while it replaces the token, and it counts
    // as no server.
    if (server && !server->isEmpty())
        return server;
    return std::nullopt;
}

void AuthService::checkRecordsStayWithTheirServer(const QString &normalizedAddress, const SignInOptions &options)
{
    const std::optional<QString> previous = previousServer();
    // The comparison is exact, so callers pass the client's baseUrl() and not the address as
    // typed; another spelling of the same server would otherwise look like a different one.
    if (!previous || *previous == normalizedAddress || options.dropRecordsOfPreviousServer)
        return;
    const int waiting = WaitingUploads::count(m_database).total();
    if (waiting == 0)
        return;
    // Count and server also travel as data, so a caller can use them without taking the message
    // apart.
    Json data = {{"count", waiting}, {"server", previous->toStdString()}};
    throw ApiException(recordsWaitingCode(),
                       QStringLiteral("%1 records made for %2 still wait for upload. Sign in to %2 again to upload "
                                      "them, or confirm that they are never to be uploaded.")
                           .arg(waiting)
                           .arg(*previous),
                       std::nullopt, std::move(data));
}

QCoro::Task<> AuthService::checkCredentialStore()
{
    // The token read is thrown away. What matters is that an exception from the store comes out of
    // the co_await and ends the sign-in before the server is asked.
    QCoro::Task<std::optional<QString>> probe = m_credentials.readToken();
    co_await std::move(probe);
}

// The arguments are taken by value because the coroutine suspends and a reference to a caller's
// temporary could dangle by the time it resumes.
QCoro::Task<LoginResult> AuthService::login(QString address, QString userName, QString password, SignInOptions options)
{
    const OdooApi client = m_apiFactory(address, std::nullopt);
    // An empty address fails in the client before anything is sent.
    if (!client.baseUrl().isEmpty()) {
        checkRecordsStayWithTheirServer(client.baseUrl(), options);
        QCoro::Task<> storeCheck = checkCredentialStore();
        co_await std::move(storeCheck);
    }
    const QString uid = deviceUid();
    QCoro::Task<LoginResult> signingIn = client.login(m_deviceName, uid, userName, password);
    // If the server refuses, the exception leaves from here and the earlier token, profile and
    // waiting records stay as they were.
    LoginResult result = co_await std::move(signingIn);
    QCoro::Task<> remembering = rememberAccount(client, result, userName, options);
    co_await std::move(remembering);
    co_return result;
}

QCoro::Task<LoginResult> AuthService::enrollFromFile(QString text, SignInOptions options)
{
    const SetupFile file = SetupFile::parse(text);
    const OdooApi client = m_apiFactory(file.server, std::nullopt);
    // Checked before the one-time token is spent.
    if (!client.baseUrl().isEmpty()) {
        checkRecordsStayWithTheirServer(client.baseUrl(), options);
        QCoro::Task<> storeCheck = checkCredentialStore();
        co_await std::move(storeCheck);
    }
    const QString uid = deviceUid();
    QCoro::Task<LoginResult> enrolling = client.enroll(m_deviceName, uid, file.token);
    LoginResult result = co_await std::move(enrolling);
    // The profile needs a login name, and a setup file sign-in has none typed by a user, so the
    // display name stands in when the answer gives no login.
    const QString login = result.login.isEmpty() ? result.userName : result.login;
    QCoro::Task<> remembering = rememberAccount(client, result, login, options);
    co_await std::move(remembering);

    // The answer's choice wins over the file's: with 4 in the answer and 7 in the file, 4 is
    // wanted. An id that is not among result.configs selects nothing. This has to follow
    // rememberAccount(), since selectConfig() does nothing without a stored profile.
    const std::optional<std::int64_t> wanted = result.configId ? result.configId : file.configId;
    if (wanted) {
        for (const PosConfigInfo &config : result.configs) {
            if (config.id == *wanted) {
                selectConfig(config);
                break;
            }
        }
    }
    co_return result;
}

QCoro::Task<> AuthService::rememberAccount(const OdooApi &client, const LoginResult &result, const QString &login,
                                           const SignInOptions &options)
{
    const QString server = client.baseUrl();
    // Has to be read before the token server is blanked and the profile saved below, as both are
    // what previousServer() looks at.
    const std::optional<QString> previous = previousServer();
    if (options.dropRecordsOfPreviousServer && previous && *previous != server) {
        // Runs after the server has accepted the sign-in, so a failed attempt drops no records
        // even when the user confirmed it.
        const WaitingUploads dropped = WaitingUploads::drop(m_database);
        if (dropped.total() > 0) {
            qWarning().noquote() << QStringLiteral(
                                        "Sign-in to %1 confirmed while records of %2 waited for upload: %3 records "
                                        "marked dropped (%4 sessions, %5 orders, %6 cash moves, %7 kitchen "
                                        "cancellations, %8 approvals); they stay in the store and are never uploaded")
                                        .arg(server, *previous)
                                        .arg(dropped.total())
                                        .arg(dropped.sessions)
                                        .arg(dropped.orders)
                                        .arg(dropped.cashMoves)
                                        .arg(dropped.kitchenVoids)
                                        .arg(dropped.approvals);
        }
    }

    // While the token is replaced, no client is made with it: the address it belongs to is recorded only once
    // it is stored, and a client is made only when that address is the profile's.
    m_database.setValue(tokenServerKey(), QString());
    // If the write throws, the address stays blank and authenticatedApi() gives no client until a
    // sign-in succeeds.
    QCoro::Task<> writing = m_credentials.writeToken(result.token);
    co_await std::move(writing);
    m_database.setValue(tokenServerKey(), server);

    const std::optional<ServerProfile> stored = m_database.getProfile();
    // Both server and user must match, as user ids are counted by each server on its own: user 2
    // here is not user 2 there.
    const bool sameAccount = stored && stored->baseUrl == server && stored->userId == result.userId;
    ServerProfilesCompanion profile = ServerProfilesCompanion::insert(server, login, result.userId, result.userName,
                                                                      result.companyName, result.serverVersion);
    profile.deviceId = result.deviceId;
    // For the same account these four members are left unassigned in the companion.
    if (!sameAccount) {
        // A new server or a new user goes through the configuration choice and a full load again.
        profile.configId = std::optional<std::int64_t>();
        profile.configName = std::optional<QString>();
        profile.sessionId = std::optional<std::int64_t>();
        profile.lastLoadAt = std::optional<DateTime>();
    }
    m_database.saveProfile(profile);
}

void AuthService::selectConfig(const PosConfigInfo &config)
{
    const std::optional<ServerProfile> stored = m_database.getProfile();
    if (!stored)
        return;
    ServerProfilesCompanion change = stored->toCompanion(false);
    change.configId = std::optional<std::int64_t>(config.id);
    change.configName = std::optional<QString>(config.name);
    // An empty stored configId compares unequal to any id, so a first choice clears the last load
    // just as a change from 4 to 7 does. Choosing 4 again leaves it alone.
    if (stored->configId != config.id)
        change.lastLoadAt = std::optional<DateTime>();
    m_database.saveProfile(change);
}

QCoro::Task<std::optional<OdooApi>> AuthService::authenticatedApi()
{
    const std::optional<ServerProfile> profile = m_database.getProfile();
    const std::optional<QString> server = m_database.getValue(tokenServerKey());
    // Covers a till that is signed out, a token being replaced (blank address) and a token issued
    // by another server than the profile's.
    if (!profile || !server || server->isEmpty() || profile->baseUrl != *server)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> reading = m_credentials.readToken();
    std::optional<QString> token = co_await std::move(reading);
    if (!token)
        co_return std::nullopt;
    // A sign-in may have replaced the token while it was read: then the pair is not to be trusted.
    const std::optional<ServerProfile> after = m_database.getProfile();
    // Both addresses are read again because the co_await let other code run. A sign-in that
    // blanked or changed the token server, or a logout that cleared the profile, ends here with no
    // client instead of sending a token to the wrong server.
    if (!after || after->baseUrl != *server || m_database.getValue(tokenServerKey()) != server)
        co_return std::nullopt;
    co_return m_apiFactory(after->baseUrl, std::move(token));
}

ClientSource AuthService::clientSource()
{
    // Captures this, so the service must outlive each source it hands out. Every call checks the
    // sign-in afresh.
    return [this] { return authenticatedApi(); };
}

QCoro::Task<std::optional<MasterDataLoader>> AuthService::loader()
{
    QCoro::Task<std::optional<OdooApi>> signingIn = authenticatedApi();
    std::optional<OdooApi> api = co_await std::move(signingIn);
    if (!api)
        co_return std::nullopt;
    // The loader takes over the client it was given, and with it the token of this moment; a later
    // sign-in does not reach a loader already made.
    co_return MasterDataLoader(std::move(*api), m_database, m_clock);
}

QCoro::Task<> AuthService::logout()
{
    // The token goes first: if the store throws, the profile is still there and the logout can be
    // repeated. The token server key is not touched here, so previousServer() can still tell whose
    // records are waiting.
    QCoro::Task<> deleting = m_credentials.deleteToken();
    co_await std::move(deleting);
    m_database.clearProfile();
}

} // namespace zarvo
