/*
 * Tests signing in, enrolling from a setup file, choosing a configuration and signing out against
 * a fake back office, with a temporary database and a clock moved by hand. The token lives in the
 * credential store and the profile in the database, so several cases break or delay one of the two
 * writes and check that no client pairs a token with the wrong server. Others check what happens
 * to sales records waiting for one server when the till turns to another. The last test runs a
 * full load of master data.
 */
#include "sync/auth_service.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "data/sales_tables.h"
#include "sync/credential_store.h"
#include "sync/setup_file.h"
#include "sync/stale_sync_tracker.h"
#include "sync/waiting_uploads.h"

#include "support/fake_back_office.h"
#include "support/fake_credential_store.h"
#include "support/manual_clock.h"
#include "support/run_task.h"
#include "support/temp_store.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zarvo {
namespace {

using test::FakeBackOffice;
using test::runTask;

// The fixture's clock starts here, and a load that finishes before the clock is advanced is
// stamped with this same instant.
const DateTime kNow = DateTime::fromStoredText(QStringLiteral("2026-03-10T12:00:00.000Z"));

QString setupFileFor(const FakeBackOffice &fake, const QString &token, std::optional<std::int64_t> configId = {})
{
    Json file = {{"type", "zarvo-pos-setup"}, {"server", fake.address().toStdString()}, {"token", token}};
    // Left out when there is none, because the parser refuses a `config_id` of null.
    if (configId)
        file["config_id"] = *configId;
    return QString::fromStdString(file.dump());
}

// Builds the service over a new store, back office and credential store for each test. The helpers
// run its tasks to their end, so a test can check the state on the next line.
class AuthServiceTest : public ::testing::Test {
protected:
    AuthServiceTest() : m_auth(db(), m_credentials, &AuthService::defaultApiFactory, "till-1", m_clock.function()) {}

    AppDatabase &db() { return m_store.db(); }
    // The profile stores addresses in normalized form, so expectations compare with this and not
    // with the fake's raw address.
    QString server() const { return OdooApi::normalizeBaseUrl(m_fake.address()); }
    LoginResult signIn(const QString &address, SignInOptions options = {})
    {
        return runTask(m_auth.login(address, "admin", "secret", options));
    }
    LoginResult signIn() { return signIn(m_fake.address()); }

public:
    // Makes the back office answer sign-ins as the user with this id.
    static void answerAsUser(FakeBackOffice &fake, std::int64_t userId)
    {
        // The id is captured by value, since the handler runs after this function has returned.
        // The token is the same as in the other sign-ins, so the user id is what tells the two
        // accounts apart.
        fake.on("/login", [userId](const test::RecordedRequest &) {
            return HttpResponse::json(200, Json{{"token", "device-token-1"},
                                                {"user", {{"id", userId}, {"name", "Mona"}, {"login", "mona"}}},
                                                {"configs", Json::array()}});
        });
    }

protected:
    // Brings the till to the state after a finished set-up: signed in, configuration 1 chosen,
    // session 4 open and a load done. The sign-in must come first, because choosing a
    // configuration while signed out stores nothing and there would be no profile to read. Session
    // and load time are written straight into the profile, which spares these tests a real load.
    void completeSetUp()
    {
        signIn();
        m_auth.selectConfig(PosConfigInfo{1, "Restaurant", true, false});
        ServerProfilesCompanion loaded = db().getProfile()->toCompanion(false);
        loaded.sessionId = std::optional<std::int64_t>(4);
        loaded.lastLoadAt = std::optional<DateTime>(kNow);
        db().saveProfile(loaded);
    }
    // Empty unless a token and a profile are both there and known to belong together, which makes
    // it the probe for mismatched pairs.
    std::optional<OdooApi> client() { return runTask(m_auth.authenticatedApi()); }
    // One record of each kind that waits for upload.
    void recordSales()
    {
        // Five records count as waiting: the session, the paid order, the cash move, the kitchen
        // void and the approval. The cash move counts although its state is `error`, so a failed
        // upload is still owed to the server.
        const DateTime at = kNow;
        db().insert(LocalSessionsCompanion::insert("s-1", 1, at));
        db().insert(LocalOrdersCompanion::insert("o-1", "s-1", "Order 1", 1, at, {}, {}, {}, {}, {},
                                                 QStringLiteral("paid"), std::optional(at), 10.0, 0.0, 10.0, 0.0,
                                                 QStringLiteral("pending")));
        db().insert(LocalOrdersCompanion::insert("o-2", "s-1", "Order 2", 2, at)); // a draft waits for nothing
        db().insert(LocalCashMovesCompanion::insert("m-1", "s-1", "in", 5.0, "Float", at, {}, QStringLiteral("error")));
        db().insert(KitchenVoidsCompanion::insert("v-1", "s-1", "o-1", 10, "Coffee", 1.0, at));
        db().insert(ApprovalLogsCompanion::insert("a-1", "discount", at));
    }

    // The order of these members matters: the service is built last because it takes the database,
    // the credentials and the clock's function, and it is destroyed first for the same reason.
    test::TempStore m_store;
    FakeBackOffice m_fake;
    test::FakeCredentialStore m_credentials;
    test::ManualClock m_clock{kNow.microsSinceEpoch()};
    AuthService m_auth;
};

TEST_F(AuthServiceTest, SignInRemembersTheAccountAndTheDeviceUidLastsForGood)
{
    // The address carries a page path, as one copied from a browser would; the stored base URL
    // must come out the same as for the bare address.
    const LoginResult result = signIn(m_fake.address() + "/web/login");
    EXPECT_EQ(result.configs.size(), 2u);
    EXPECT_EQ(m_credentials.token, QStringLiteral("device-token-1"));
    const ServerProfile profile = *db().getProfile();
    EXPECT_EQ(profile.baseUrl, server());
    EXPECT_EQ(profile.login, QStringLiteral("admin"));
    EXPECT_EQ(profile.userId, 2);
    EXPECT_EQ(profile.userName, QStringLiteral("Administrator"));
    EXPECT_EQ(profile.companyName, QStringLiteral("Demo Company"));
    EXPECT_EQ(profile.serverVersion, QStringLiteral("17.0"));
    EXPECT_EQ(profile.deviceId, 7);
    EXPECT_EQ(profile.configId, std::nullopt);
    EXPECT_EQ(profile.lastLoadAt, std::nullopt);

    // The uid is read from the database before signing out, so the last sign-in can show that the
    // same value is sent again and not a new random one.
    const QString uid = *db().getValue("device.uid");
    EXPECT_EQ(QUuid(uid).version(), QUuid::Random);
    const Json sent = m_fake.requestsTo("/login").front().json();
    EXPECT_EQ(sent, (Json{{"login", "admin"}, {"password", "secret"}, {"device_uid", uid}, {"device_name", "till-1"}}));

    runTask(m_auth.logout());
    // Signing out removes the token and the profile together; the uid is kept outside both.
    EXPECT_EQ(m_credentials.token, std::nullopt);
    EXPECT_FALSE(db().getProfile().has_value());
    EXPECT_EQ(client(), std::nullopt);
    signIn();
    EXPECT_EQ(m_fake.requestsTo("/login").back().json()["device_uid"], uid.toStdString());
}

TEST_F(AuthServiceTest, ASignInAgainKeepsTheConfigurationOnlyForTheSameAccount)
{
    struct Case {
        const char *name;
        // Runs after the first set-up, so whatever it changes in the back office affects the
        // second sign-in alone.
        std::function<QString(FakeBackOffice &, AuthServiceTest &)> arrange; // gives the address to sign in to
        bool kept;
    };
    const std::vector<Case> cases = {
        {"same address and user", [](FakeBackOffice &f, AuthServiceTest &) -> QString { return f.address() + "/"; },
         true},
        {"another user",
         [](FakeBackOffice &f, AuthServiceTest &) -> QString {
             answerAsUser(f, 3);
             return f.address();
         },
         false},
        {"same server, another scheme",
         [](FakeBackOffice &f, AuthServiceTest &) -> QString {
             // The request still reaches the same fake, but the address is written differently,
             // and that is enough for the till to treat it as a new account and forget the
             // configuration.
             return QString(f.address()).replace("http://", "HTTP://");
         },
         false},
    };
    for (const Case &c : cases) {
        // Without these two resets a case would start from the previous one's answers and profile:
        // after the second case, for instance, the set-up itself would sign in as user 3.
        m_fake.clearOverrides();
        db().clearProfile();
        completeSetUp();
        const QString address = c.arrange(m_fake, *this);
        signIn(address);
        const ServerProfile profile = *db().getProfile();
        // Configuration, session and load time stand or fall together; a session kept without its
        // configuration would point into another account.
        EXPECT_EQ(profile.configId.has_value(), c.kept) << c.name;
        EXPECT_EQ(profile.configName.has_value(), c.kept) << c.name;
        EXPECT_EQ(profile.sessionId.has_value(), c.kept) << c.name;
        EXPECT_EQ(profile.lastLoadAt.has_value(), c.kept) << c.name;
        EXPECT_EQ(profile.baseUrl, OdooApi::normalizeBaseUrl(address)) << c.name;
    }
}

TEST_F(AuthServiceTest, AFailedSignInKeepsTheEarlierTokenAndProfile)
{
    completeSetUp();
    const ServerProfile before = *db().getProfile();
    const ApiException e = test::failureOf<ApiException>(m_auth.login(m_fake.address(), "admin", "wrong"));
    EXPECT_EQ(e.code(), QStringLiteral("invalid_credentials"));
    EXPECT_EQ(db().getProfile(), before);
    EXPECT_EQ(m_credentials.token, QStringLiteral("device-token-1"));
    // The single write is the one from the set-up, so the refused sign-in did not even rewrite the
    // old token.
    EXPECT_EQ(m_credentials.writes, 1);
}

TEST_F(AuthServiceTest, SelectConfigKeepsTheLastLoadOnlyForTheSameConfiguration)
{
    m_auth.selectConfig(PosConfigInfo{1, "Restaurant", true, false}); // signed out: nothing to store
    EXPECT_FALSE(db().getProfile().has_value());

    completeSetUp();
    // The id decides, not the name: configuration 1 under a new name keeps its load time, and the
    // new name is stored.
    m_auth.selectConfig(PosConfigInfo{1, "Restaurant (renamed)", true, false});
    EXPECT_EQ(db().getProfile()->lastLoadAt, kNow);
    EXPECT_EQ(db().getProfile()->configName, QStringLiteral("Restaurant (renamed)"));
    // Moving from configuration 1 to 2 clears the load time, so the master data counts as not
    // loaded for the new one. Session 4 and the user's details are untouched by this step.
    m_auth.selectConfig(PosConfigInfo{2, "Shop", false, true});
    const ServerProfile profile = *db().getProfile();
    EXPECT_EQ(profile.configId, 2);
    EXPECT_EQ(profile.configName, QStringLiteral("Shop"));
    EXPECT_EQ(profile.lastLoadAt, std::nullopt);
    EXPECT_EQ(profile.sessionId, 4);
    EXPECT_EQ(profile.userName, QStringLiteral("Administrator"));
}

TEST_F(AuthServiceTest, SignedInClientsAndLoaders)
{
    EXPECT_EQ(client(), std::nullopt);
    EXPECT_FALSE(runTask(m_auth.loader()).has_value());
    signIn();
    const std::optional<OdooApi> api = client();
    ASSERT_TRUE(api.has_value());
    EXPECT_EQ(api->baseUrl(), server());
    EXPECT_EQ(api->token(), QStringLiteral("device-token-1"));
    // Being signed in is enough for a loader; no configuration has been selected at this point.
    ASSERT_TRUE(runTask(m_auth.loader()).has_value());

    // The profile stays in the database while the token disappears, and the profile alone must not
    // yield a client.
    m_credentials.token.reset();
    EXPECT_EQ(client(), std::nullopt);
}

TEST_F(AuthServiceTest, LogoutKeepsTheDeviceUidAndAllLocalData)
{
    completeSetUp();
    recordSales();
    db().insert(ProductsCompanion::insert(1, "Coffee", 3.5, std::int64_t(5)));
    const QString uid = m_auth.deviceUid();
    runTask(m_auth.logout());
    EXPECT_EQ(m_auth.deviceUid(), uid);
    EXPECT_EQ(db().select<Product>().size(), 1u);
    // All five records are still waiting, so the upload can go on after the next sign-in to the
    // same server.
    EXPECT_EQ(WaitingUploads::count(db()).total(), 5);
    EXPECT_FALSE(runTask(m_auth.loader()).has_value());
}

TEST(SetupFile, Parsing)
{
    // The server text comes back with its spaces: parsing checks the shape of the file and leaves
    // cleaning the address to later steps.
    EXPECT_EQ(SetupFile::parse(R"({"type":"zarvo-pos-setup","server":" pos.example.com ","token":"t-1"})"),
              (SetupFile{" pos.example.com ", "t-1", std::nullopt}));
    // Extra fields such as `other` are accepted, and `config_name` is checked but does not appear
    // in the result.
    EXPECT_EQ(SetupFile::parse(R"({"type":"zarvo-pos-setup","server":"s","token":"t","config_id":4,)"
                               R"("config_name":"Bar","other":[1]})"),
              (SetupFile{"s", "t", 4}));
    // Type, server and token are required and must be text. The optional fields may be missing,
    // but when present they must have the right type: a `config_id` of "4", 4.5 or null is refused
    // just as a numeric `config_name` is.
    const std::vector<const char *> bad = {
        "",
        "not json",
        R"(["zarvo-pos-setup"])",
        R"({"type":"zarvo-pos-setup","server":"s","token":"t")",
        R"({"type":"other","server":"s","token":"t"})",
        R"({"server":"s","token":"t"})",
        R"({"type":"zarvo-pos-setup","server":5,"token":"t"})",
        R"({"type":"zarvo-pos-setup","server":"s"})",
        R"({"type":"zarvo-pos-setup","server":"s","token":"t","config_id":"4"})",
        R"({"type":"zarvo-pos-setup","server":"s","token":"t","config_id":4.5})",
        R"({"type":"zarvo-pos-setup","server":"s","token":"t","config_id":null})",
        R"({"type":"zarvo-pos-setup","server":"s","token":"t","config_name":12})",
    };
    for (const char *text : bad)
        EXPECT_THROW(SetupFile::parse(QString::fromUtf8(text)), SetupFileException) << text;
    // A file nested deeper than the till decodes is no setup file either.
    const QString deep = QStringLiteral(R"({"type":"zarvo-pos-setup","server":"s","token":"t","x":)") +
                         QString(300, u'[') + QString(300, u']') + u'}';
    // The brackets balance, so this is well-formed JSON of 301 levels, and its depth is the one
    // thing that can make it fail.
    EXPECT_THROW(SetupFile::parse(deep), SetupFileException);
    EXPECT_EQ(SetupFileException().toString(), QStringLiteral("SetupFileException: not a Zarvo POS setup file"));
}

TEST_F(AuthServiceTest, EnrolmentFromAGoodFileSelectsTheConfigurationAndTheTokenWorksOnce)
{
    // The file asks for configuration 2 while the back office answers with 1, so the two sources
    // can be told apart below.
    const QString file = setupFileFor(m_fake, "setup-token-1", 2);
    runTask(m_auth.enrollFromFile(file));
    const Json sent = m_fake.requestsTo("/enroll").front().json();
    EXPECT_EQ(sent,
              (Json{{"setup_token", "setup-token-1"}, {"device_uid", m_auth.deviceUid()}, {"device_name", "till-1"}}));
    const ServerProfile profile = *db().getProfile();
    EXPECT_EQ(profile.configId, 1); // the answer's choice wins over the file's
    EXPECT_EQ(profile.configName, QStringLiteral("Restaurant"));
    EXPECT_EQ(profile.login, QStringLiteral("admin"));
    EXPECT_TRUE(client().has_value());

    // The file still parses; it is the back office that refuses the spent token, hence an
    // `ApiException` and not a `SetupFileException`. The profile of the first enrolment must
    // survive the refusal.
    const ApiException used = test::failureOf<ApiException>(m_auth.enrollFromFile(file));
    EXPECT_EQ(used.code(), QStringLiteral("invalid_setup_file"));
    EXPECT_EQ(db().getProfile(), profile);
}

TEST_F(AuthServiceTest, EnrolmentSelectsWhatTheAnswerOrTheFileNames)
{
    struct Case {
        const char *name;
        Json answerConfigId; // null: the answer names none
        std::optional<std::int64_t> fileConfigId;
        std::optional<std::int64_t> selected;
    };
    // The answer's choice comes first and the file's is used when the answer names none. In the
    // second case the answer names 9, which is not offered, and nothing is selected: the till does
    // not fall back to the file's 2 although that one is on offer.
    const std::vector<Case> cases = {
        {"answer names an offered one", 2, 1, 2},
        {"answer names one not offered", 9, 2, std::nullopt},
        {"answer names none, file does", nullptr, 2, 2},
        {"neither names one", nullptr, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // Every case enrols as user 2 of the same server, so a configuration left from the case
        // before could be kept and hide a missing choice.
        db().clearProfile();
        // Capturing the case by reference is fine here because the enrolment that calls the
        // handler finishes within the same turn of the loop.
        m_fake.on("/enroll", [&c](const test::RecordedRequest &) {
            Json answer = {{"token", "device-token-1"},
                           {"user", {{"id", 2}, {"name", "Administrator"}, {"login", ""}}},
                           {"configs", {{{"id", 1}, {"name", "Restaurant"}}, {{"id", 2}, {"name", " Shop "}}}}};
            if (!c.answerConfigId.is_null())
                answer["config_id"] = c.answerConfigId;
            return HttpResponse::json(200, answer);
        });
        runTask(m_auth.enrollFromFile(setupFileFor(m_fake, "any", c.fileConfigId)));
        const ServerProfile profile = *db().getProfile();
        EXPECT_EQ(profile.configId, c.selected) << c.name;
        // The back office sends the name as " Shop ", so this also shows that names are trimmed
        // before they are stored.
        if (c.selected == 2) {
            EXPECT_EQ(profile.configName, QStringLiteral("Shop")) << c.name;
        }
        EXPECT_EQ(profile.login, QStringLiteral("Administrator")) << c.name; // empty login: the user's name
    }
}

TEST_F(AuthServiceTest, ABadSetupFileSendsNothing)
{
    for (const QString &file : {QStringLiteral("{}"), QStringLiteral("PK\x03\x04 zip"),
                                QStringLiteral(R"({"type":"zarvo-pos-setup","server":"x","token":7})")}) {
        EXPECT_THROW(runTask(m_auth.enrollFromFile(file)), SetupFileException);
    }
    EXPECT_TRUE(m_fake.requests().empty());
    // Parsing comes before any look at the credential store, so a wrong file causes neither a read
    // nor a write there.
    EXPECT_EQ(m_credentials.reads + m_credentials.writes, 0);
}

// Without secure storage the till must not ask a server for a token it cannot keep, nor write it anywhere else.
TEST_F(AuthServiceTest, WithoutSecureStorageSignInFailsBeforeAnythingIsSent)
{
    m_credentials.unavailable = true;
    const ApiException login = test::failureOf<ApiException>(m_auth.login(m_fake.address(), "admin", "secret"));
    EXPECT_EQ(login.code(), QStringLiteral("secure_storage_unavailable"));
    EXPECT_TRUE(login.message().contains("secure storage"));
    const ApiException enrol =
        test::failureOf<ApiException>(m_auth.enrollFromFile(setupFileFor(m_fake, "setup-token-1")));
    // Enrolment must stop this early too, because a setup token that reached the server would be
    // spent with nothing to show for it.
    EXPECT_EQ(enrol.code(), QStringLiteral("secure_storage_unavailable"));
    EXPECT_TRUE(m_fake.requests().empty());
    EXPECT_FALSE(db().getProfile().has_value());
    // The database holds no trace of the attempt either, under the profile or under this key.
    EXPECT_EQ(db().getValue(AuthService::tokenServerKey()), std::nullopt);
}

// The token may land in the storage before the write reports back; a poll that starts then must not pair the new
// token with the old server.
TEST_F(AuthServiceTest, APollDuringASignInElsewhereGetsNoClient)
{
    completeSetUp();
    FakeBackOffice other;
    other.credentials().deviceToken = "token-of-other";
    // From here a token write stores its value and then does not report back until released, which
    // freezes the sign-in between the new token and the new profile.
    m_credentials.holdWrites();
    auto signingIn = std::make_shared<bool>(false);
    // The lambda captures nothing and takes its arguments as parameters, because parameters are
    // kept in the coroutine while captures would die with the lambda object. The address and the
    // flag are copied; the service is a reference to the fixture's member, which outlives the
    // task.
    auto drive = [](AuthService &auth, QString address, std::shared_ptr<bool> done) -> QCoro::Task<> {
        QCoro::Task<LoginResult> login = auth.login(address, "admin", "secret");
        co_await std::move(login);
        *done = true;
    };
    QCoro::Task<> running = drive(m_auth, other.address(), signingIn);
    // The check is only meaningful once the write is held: earlier, the old token and the old
    // profile would still match and give a client.
    ASSERT_TRUE(test::waitUntil([this] { return m_credentials.writeHeld(); }));
    EXPECT_EQ(m_credentials.token, QStringLiteral("token-of-other"));
    // The store already has the other server's token while the profile still names the first
    // server, so no client may be given out.
    EXPECT_EQ(client(), std::nullopt);

    m_credentials.releaseWrites();
    runTask(std::move(running));
    // The task has no result of its own; the flag shows that the sign-in ran past its wait instead
    // of ending in an exception.
    ASSERT_TRUE(*signingIn);
    const std::optional<OdooApi> api = client();
    ASSERT_TRUE(api.has_value());
    EXPECT_EQ(api->baseUrl(), OdooApi::normalizeBaseUrl(other.address()));
    EXPECT_EQ(api->token(), QStringLiteral("token-of-other"));
}

TEST_F(AuthServiceTest, AProfileThatCannotBeStoredLeavesNoClientForTheOldServer)
{
    completeSetUp();
    FakeBackOffice other;
    other.credentials().deviceToken = "token-of-other";
    // Makes every update of the profile row fail inside SQLite. The token is written before the
    // profile, so the sign-in breaks with the new token stored and the old profile still in place.
    db().rawStatement("CREATE TRIGGER refuse BEFORE UPDATE ON server_profiles BEGIN SELECT RAISE(FAIL, 'disk'); END");
    EXPECT_ANY_THROW(signIn(other.address()));
    EXPECT_EQ(m_credentials.token, QStringLiteral("token-of-other"));
    EXPECT_EQ(db().getProfile()->baseUrl, server());
    EXPECT_EQ(client(), std::nullopt);

    // A failed token write leaves the old token, but still no pair that is not known to match.
    db().rawStatement("DROP TRIGGER refuse");
    // This puts a matching token and profile back, so the missing client at the end is due to the
    // failed write and not left over from the step above.
    signIn();
    m_credentials.failWrites = true;
    EXPECT_THROW(signIn(), CredentialStoreException);
    EXPECT_EQ(client(), std::nullopt);
}

TEST_F(AuthServiceTest, RecordsWaitingForOneServerNeverReachAnother)
{
    completeSetUp();
    recordSales();
    // A second server with its own address and request log, so anything sent to it by mistake
    // would show up there.
    FakeBackOffice other;
    const ApiException login = test::failureOf<ApiException>(m_auth.login(other.address(), "admin", "secret"));
    EXPECT_EQ(login.code(), AuthService::recordsWaitingCode());
    EXPECT_TRUE(login.message().startsWith("5 records made for " + server())) << login.message().toStdString();
    // The count also travels as data, so a caller can use the number without picking it out of the
    // message.
    EXPECT_EQ((*login.data())["count"], 5);
    const ApiException enrol =
        test::failureOf<ApiException>(m_auth.enrollFromFile(setupFileFor(other, "setup-token-1")));
    EXPECT_EQ(enrol.code(), AuthService::recordsWaitingCode());
    EXPECT_TRUE(other.requests().empty()); // the one-time setup token is not spent
    EXPECT_EQ(db().getProfile()->baseUrl, server());
    // Still the one write from the set-up: both refusals came before any token was stored.
    EXPECT_EQ(m_credentials.writes, 1);

    // Signed out, the till still knows whose records they are.
    runTask(m_auth.logout());
    // The profile is gone by now, so the owner of the records must be remembered apart from it.
    EXPECT_EQ(test::failureOf<ApiException>(m_auth.login(other.address(), "admin", "secret")).code(),
              AuthService::recordsWaitingCode());

    // Another user of the same server is no concern.
    answerAsUser(m_fake, 3);
    // The check compares servers and not users, so user 3 gets in and the five records stay
    // waiting for the same back office.
    signIn();
    EXPECT_EQ(db().getProfile()->userId, 3);
    EXPECT_EQ(WaitingUploads::count(db()).total(), 5);
}

TEST_F(AuthServiceTest, AConfirmedSignInElsewhereDropsTheWaitingRecordsAndKeepsThem)
{
    completeSetUp();
    recordSales();
    FakeBackOffice other;
    other.answerError("/login", "invalid_credentials", "Wrong login or password");
    // Agreeing to drop the records takes effect after the server has accepted the sign-in; a wrong
    // password must not cost any sales.
    EXPECT_THROW(signIn(other.address(), {.dropRecordsOfPreviousServer = true}), ApiException);
    EXPECT_EQ(WaitingUploads::count(db()).total(), 5); // nothing dropped for a sign-in that failed

    other.clearOverrides();
    // Static because a Qt message handler is a plain function pointer: the lambda can have no
    // captures and reaches the list only this way. It is cleared since it would keep its lines if
    // the test ran again in the same process.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                warnings << text;
        });
    signIn(other.address(), {.dropRecordsOfPreviousServer = true});
    qInstallMessageHandler(previous);

    EXPECT_EQ(WaitingUploads::count(db()), WaitingUploads{});
    // The session keeps the `open` part in its new state, while the other kinds become plainly
    // `dropped`. The draft o-2 stays `local`, because it was not waiting for anything.
    EXPECT_EQ(db().selectSingle<LocalSession>().syncState, QStringLiteral("open_dropped"));
    EXPECT_EQ(db().selectSingle<LocalOrder>(Query().eq("uuid", "o-1")).syncState, QStringLiteral("dropped"));
    EXPECT_EQ(db().selectSingle<LocalOrder>(Query().eq("uuid", "o-2")).syncState, QStringLiteral("local"));
    EXPECT_EQ(db().selectSingle<LocalCashMove>().syncState, QStringLiteral("dropped"));
    EXPECT_EQ(db().selectSingle<KitchenVoid>().syncState, QStringLiteral("dropped"));
    EXPECT_EQ(db().selectSingle<ApprovalLog>().syncState, QStringLiteral("dropped"));
    // Both orders are still there: dropping changes a record's state and deletes no row.
    EXPECT_EQ(db().select<LocalOrder>().size(), 2u);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.front().contains("5 records marked dropped")) << warnings.front().toStdString();
    EXPECT_EQ(db().getProfile()->baseUrl, OdooApi::normalizeBaseUrl(other.address()));
}

TEST_F(AuthServiceTest, SignInSelectConfigAndAFullLoadOfTwentyThousandProducts)
{
    m_fake.setLoadProducts(20000);
    m_fake.setProductPictures(true);
    // A count above zero is stored first, so the zero after the load shows that the load reset it.
    db().setValue(StaleSyncState::ticksKey(), "300");
    const LoginResult result = signIn();
    // The second configuration offered is 2, "Shop", which is also the id passed to the run below.
    m_auth.selectConfig(result.configs.at(1));
    std::optional<MasterDataLoader> loader = runTask(m_auth.loader());
    ASSERT_TRUE(loader.has_value());

    std::vector<LoadProgress> seen;
    std::unique_ptr<LoadRun> run = loader->run(2);
    // The slot is attached after `run` returns, and `connecting` is still expected as the first
    // stage, so a run must not report progress before its caller has had the chance to connect.
    QObject::connect(run.get(), &LoadRun::progressed, [&seen](const LoadProgress &p) { seen.push_back(p); });
    runTask(run->ended(), 300s);
    ASSERT_EQ(run->outcome(), ProgressRun::Outcome::done);

    // Folds repeated reports into one entry for each stretch, so downloading, downloading, saving
    // becomes downloading, saving. A stage that came back later would be listed twice and fail the
    // comparison. The overall progress may stand still but must never go back.
    std::vector<LoadStage> stages;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (stages.empty() || stages.back() != seen[i].stage)
            stages.push_back(seen[i].stage);
        if (i > 0) {
            EXPECT_GE(seen[i].overall(), seen[i - 1].overall()) << i;
        }
    }
    EXPECT_EQ(stages, (std::vector{LoadStage::connecting, LoadStage::downloading, LoadStage::saving, LoadStage::images,
                                   LoadStage::done}));
    // 20000 pictures in 200 requests means 100 to a request; asking for them one by one would show
    // here.
    EXPECT_EQ(m_fake.requestsTo("/images").size(), 200u);
    EXPECT_EQ(db().select<Product>().size(), 20000u);
    EXPECT_EQ(db().rawSelect("SELECT COUNT(*) AS n FROM images").at(0).read<std::int64_t>("n"), 20000);
    const ServerProfile profile = *db().getProfile();
    EXPECT_EQ(profile.configId, 2);
    EXPECT_EQ(profile.configName, QStringLiteral("Shop"));
    EXPECT_EQ(profile.lastLoadAt, kNow);
    EXPECT_EQ(StaleSyncState::load(db()).ticks, 0min);

    // A second load cancelled midway leaves the first one's master data whole.
    m_fake.setLoadProducts(100);
    // If the cancelled load wrote its time, it would be 13:00 and not the 12:00 expected below.
    // The product counts differ for the same reason: 100 now against 20000 before.
    m_clock.advance(1h);
    run = loader->run(2);
    // Cancels from inside the progress signal while data is still arriving, before the saving
    // stage. `run` is captured by reference and outlives the wait, so the call reaches the new
    // run.
    QObject::connect(run.get(), &LoadRun::progressed, [&run](const LoadProgress &p) {
        if (p.stage == LoadStage::downloading)
            run->cancel();
    });
    runTask(run->ended(), 60s);
    EXPECT_EQ(run->outcome(), ProgressRun::Outcome::cancelled);
    EXPECT_EQ(db().select<Product>().size(), 20000u);
    EXPECT_EQ(db().getProfile()->lastLoadAt, kNow);
}

} // namespace
} // namespace zarvo
