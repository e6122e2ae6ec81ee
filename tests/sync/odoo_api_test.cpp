/*
 * Runs the OdooApi client against a fake back office and pins both sides of the exchange: the
 * exact path, headers and body of what is sent, and the result or exception made from what comes
 * back. A typical test sets a canned answer, runs the returned task to its end, then looks at the
 * last request the fake recorded. Failures fall into two kinds that callers must tell apart:
 * ApiException for refused or unusable answers, and FormatException for a JSON object that lacks a
 * required member or holds one of the wrong type.
 */
#include "sync/odoo_api.h"

#include "support/fake_back_office.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zarvo {
namespace {

using test::FakeBackOffice;
using test::RecordedRequest;
using test::runTask;

// The task is taken by value and moved on because a QCoro task cannot be copied. Fixing the
// exception type here lets callers leave the template argument to be deduced.
template <typename T> ApiException apiFailure(QCoro::Task<T> task)
{
    return test::failureOf<ApiException>(std::move(task));
}

TEST(NormalizeBaseUrl, AddsASchemeAndCutsKnownEndings)
{
    const std::pair<const char *, const char *> cases[] = {
        {"10.1.2.3", "https://10.1.2.3"},
        {"  erp.example.com:8069/  ", "https://erp.example.com:8069"},
        {"http://10.1.2.3:8069///", "http://10.1.2.3:8069"},
        {"HTTP://Shop.example", "HTTP://Shop.example"},
        {"https://erp.example.com/web/login", "https://erp.example.com"},
        {"https://erp.example.com/web/login/", "https://erp.example.com"},
        {"erp.example.com/odoo/", "https://erp.example.com"},
        {"erp.example.com/odoo/web", "https://erp.example.com"},
        {"erp.example.com/odoo/web/", "https://erp.example.com"},
        // Each ending is cut once, in a fixed order, and slashes are not cut again afterwards.
        {"erp.example.com/web/odoo", "https://erp.example.com/web"},
        {"erp.example.com/x/odoo", "https://erp.example.com/x"},
        {"erp.example.com/web//odoo", "https://erp.example.com/web/"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(OdooApi::normalizeBaseUrl(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
}

TEST(ApiExceptionText, ShowsCodeStatusAndMessage)
{
    // Without an HTTP status, the text shows null in its place.
    EXPECT_EQ(ApiException("timeout", "Slow").toString(), QStringLiteral("ApiException(timeout, null): Slow"));
    const ApiException withStatus("server_error", "Unexpected response (HTTP 500)", 500);
    EXPECT_EQ(withStatus.toString(), QStringLiteral("ApiException(server_error, 500): Unexpected response (HTTP 500)"));
    // what() gives a C string, so the text has to be compared, not the pointer.
    EXPECT_STREQ(withStatus.what(), "ApiException(server_error, 500): Unexpected response (HTTP 500)");
    // Only these two codes count as network trouble. A bad certificate does not, although it too
    // stops the call before any answer arrives.
    for (const char *code : {"unreachable", "timeout"})
        EXPECT_TRUE(ApiException(code, "").isNetwork()) << code;
    for (const char *code : {"bad_certificate", "bad_url", "server_error", "not_vantrel", "invalid_token"})
        EXPECT_FALSE(ApiException(code, "").isNetwork()) << code;
}

class OdooApiTest : public ::testing::Test {
protected:
    OdooApi signedIn() { return OdooApi(fake.address(), fake.credentials().deviceToken); }
    OdooApi anonymous() const { return OdooApi(fake.address()); }

    FakeBackOffice fake;
};

TEST_F(OdooApiTest, EmptyAddressFailsBeforeSending)
{
    // Blank text normalizes to an empty address. Constructing the client still succeeds; the
    // failure comes out of the call's task, and has no status because there was no HTTP answer.
    const OdooApi api(QStringLiteral("   "), QStringLiteral("t"));
    EXPECT_TRUE(api.baseUrl().isEmpty());
    const ApiException e = apiFailure(api.ping());
    EXPECT_EQ(e.code(), QStringLiteral("bad_url"));
    EXPECT_EQ(e.message(), QStringLiteral("Server URL is empty"));
    EXPECT_EQ(e.status(), std::nullopt);
}

TEST_F(OdooApiTest, AuthorizationHeaderOnlyWithAToken)
{
    // lastRequest() moves on with each call, so the anonymous request is checked before the
    // signed-in one is sent.
    runTask(anonymous().ping());
    EXPECT_FALSE(fake.lastRequest().hasHeader("authorization"));
    EXPECT_EQ(fake.lastRequest().path, QStringLiteral("/vantrel/v1/ping"));
    EXPECT_EQ(fake.lastRequest().method, "GET");

    runTask(signedIn().ping());
    EXPECT_EQ(fake.lastRequest().header("authorization"), "Bearer device-token-1");
    EXPECT_EQ(fake.lastRequest().header("content-type"), "application/json");
    EXPECT_FALSE(fake.lastRequest().hasHeader("cookie"));
}

TEST_F(OdooApiTest, AServerWithoutTheModuleIsNotVantrel)
{
    // "/shop" is not one of the endings that normalizing cuts, so it stays in front of the API
    // path.
    const ApiException e = apiFailure(OdooApi(fake.address() + QStringLiteral("/shop")).ping());
    EXPECT_EQ(fake.lastRequest().path, QStringLiteral("/shop/vantrel/v1/ping"));
    EXPECT_EQ(e.code(), QStringLiteral("not_vantrel"));
    EXPECT_EQ(e.status(), 404);
}

TEST_F(OdooApiTest, ErrorObjectFailsWhateverTheStatus)
{
    // An error object makes the call fail even under HTTP 200, and the exception still carries
    // that 200.
    fake.answerError("/ping", "invalid_credentials", "Wrong login");
    ApiException e = apiFailure(anonymous().ping());
    EXPECT_EQ(e.code(), QStringLiteral("invalid_credentials"));
    EXPECT_EQ(e.message(), QStringLiteral("Wrong login"));
    EXPECT_EQ(e.status(), 200);
    EXPECT_EQ(e.data(), std::nullopt);

    // This error object has neither code nor message, so both take their defaults, while its data
    // is handed on unchanged.
    fake.answer("/ping", 409, Json{{"error", {{"data", {{"order", "A-1"}}}}}});
    e = apiFailure(anonymous().ping());
    EXPECT_EQ(e.code(), QStringLiteral("server_error"));
    EXPECT_EQ(e.message(), QStringLiteral("Server error"));
    EXPECT_EQ(e.status(), 409);
    EXPECT_EQ(e.data(), Json({{"order", "A-1"}}));

    // A 404 alone means that the module is missing, but an error object goes first: its own code
    // is kept instead of "not_vantrel".
    fake.answer("/ping", 404, Json{{"error", {{"code", "unknown_config"}, {"message", "No such till"}}}});
    e = apiFailure(anonymous().ping());
    EXPECT_EQ(e.code(), QStringLiteral("unknown_config"));
    EXPECT_EQ(e.status(), 404);
}

TEST_F(OdooApiTest, AnswersThatAreNotJsonObjects)
{
    struct Case {
        int status;
        QByteArray body;
        const char *code;
        const char *message;
    };
    // Two rules decide these. A 404 without an error object is "not_vantrel", even when its body
    // is a JSON object such as "{}". Anything else that is not a JSON object under a success
    // status is "server_error", so {"ok": true} does not rescue a 503. An "error" member that is
    // text does not count as an error object, which is why the 400 gets the general message.
    const Case cases[] = {
        {404, "<html><body>Not Found</body></html>", "not_vantrel",
         "The vantrel_sync module is not installed on this server."},
        {404, "{}", "not_vantrel", "The vantrel_sync module is not installed on this server."},
        {500, "Internal Server Error", "server_error", "Unexpected response (HTTP 500)"},
        {503, R"({"ok": true})", "server_error", "Unexpected response (HTTP 503)"},
        {200, "", "server_error", "Unexpected response (HTTP 200)"},
        {200, "[1, 2]", "server_error", "Unexpected response (HTTP 200)"},
        {200, "42", "server_error", "Unexpected response (HTTP 200)"},
        {200, R"({"error": "text, not an object")", "server_error", "Unexpected response (HTTP 200)"},
        {400, R"({"error": "text"})", "server_error", "Unexpected response (HTTP 400)"},
    };
    for (const Case &c : cases) {
        fake.answerRaw("/ping", c.status, c.body);
        const ApiException e = apiFailure(anonymous().ping());
        EXPECT_EQ(e.code(), QLatin1String(c.code)) << c.status << " " << c.body.constData();
        EXPECT_EQ(e.message(), QLatin1String(c.message)) << c.status << " " << c.body.constData();
        EXPECT_EQ(e.status(), c.status);
    }
    // Success is not tied to 200: an object under 201 is returned as it is.
    fake.answer("/ping", 201, Json{{"created", true}});
    EXPECT_EQ(runTask(anonymous().ping()), Json({{"created", true}}));
}

// A JSON object of exactly `characters` UTF-16 characters, padded with `pad` (one or two characters each).
QByteArray objectOfLength(qsizetype characters, const QString &pad)
{
    // The head is 8 characters and the tail 10, so 18 of the requested length are not padding.
    const QString head = QStringLiteral("{\"pad\":\"");
    const QString tail = QStringLiteral("\",\"n\":5.0}");
    QString text = head;
    // Padding is added while it fits, and a single "x" fills a gap too small for it. With the
    // two-character emoji, 65537 leaves 65519 characters to fill: 32759 emoji and one "x".
    while (text.size() + tail.size() < characters)
        text += text.size() + tail.size() + pad.size() <= characters ? pad : QStringLiteral("x");
    return (text + tail).toUtf8();
}

// The limit counts UTF-16 characters, not bytes. At 65536 characters the Arabic and the emoji text
// each take 131054 bytes, yet are still decoded inline; one character more moves the work to the
// background.
TEST(OdooApiDecode, DecodesOffTheEventLoopOnlyPastTheLimit)
{
    const QString arabic = QStringLiteral("ب");                  // two bytes, one character
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8D\x95"); // four bytes, two characters
    for (const QString &pad : {QStringLiteral("x"), arabic, emoji}) {
        const QByteArray atLimit = objectOfLength(65536, pad);
        const QByteArray pastLimit = objectOfLength(65537, pad);
        ASSERT_EQ(QString::fromUtf8(atLimit).size(), 65536);
        ASSERT_EQ(QString::fromUtf8(pastLimit).size(), 65537);
        EXPECT_FALSE(OdooApi::decodesInBackground(atLimit));
        EXPECT_TRUE(OdooApi::decodesInBackground(pastLimit));
        const auto inline_ = runTask(OdooApi::decode(atLimit));
        const auto background = runTask(OdooApi::decode(pastLimit));
        ASSERT_TRUE(inline_ && background);
        // 5.0 must stay a floating-point number on the background path too, not turn into the
        // integer 5.
        EXPECT_TRUE((*background)["n"].is_number_float());
        EXPECT_EQ(Json::parse(pastLimit.toStdString()), *background);
    }
    // Past the limit, so this fails on the background path; the empty text below fails inline.
    // Both give no value instead of throwing. The second brace is already a syntax error, since an
    // object needs a key there, so this is unreadable text and not deep nesting.
    EXPECT_EQ(runTask(OdooApi::decode(QByteArray(70000, '{'))), std::nullopt);
    EXPECT_EQ(runTask(OdooApi::decode("")), std::nullopt);
}

TEST_F(OdooApiTest, AnswersAtAndPastTheInlineLimitGiveTheSameValue)
{
    for (const qsizetype length : {65536, 65537}) {
        fake.answerRaw("/ping", 200, objectOfLength(length, QStringLiteral("y")), "application/json");
        const Json answer = runTask(anonymous().ping());
        // 18 is what objectOfLength puts around the padding, so a length of 65536 leaves 65518 "y"
        // characters.
        EXPECT_EQ(answer["pad"].get<std::string>().size(), static_cast<std::size_t>(length - 18));
        EXPECT_TRUE(answer["n"].is_number_float());
    }
}

TEST_F(OdooApiTest, LoginSendsItsFieldsInOrderAndReadsTheAnswer)
{
    // The call takes the device name and uid first, while the body has them last. All four
    // arguments are texts, so swapping two would still compile; comparing the raw body catches
    // that, as well as a change in member order.
    const LoginResult result = runTask(anonymous().login("Till 1", "uid-1", "admin", "secret"));
    const RecordedRequest &request = fake.lastRequest();
    EXPECT_EQ(request.path, QStringLiteral("/vantrel/v1/login"));
    EXPECT_EQ(request.body, R"({"login":"admin","password":"secret","device_uid":"uid-1","device_name":"Till 1"})");

    EXPECT_EQ(result.token, QStringLiteral("device-token-1"));
    EXPECT_EQ(result.userId, 2);
    EXPECT_EQ(result.userName, QStringLiteral("Administrator"));
    EXPECT_EQ(result.login, QStringLiteral("admin"));
    EXPECT_EQ(result.companyName, QStringLiteral("Demo Company"));
    EXPECT_EQ(result.serverVersion, QStringLiteral("17.0"));
    ASSERT_EQ(result.configs.size(), 2u);
    EXPECT_EQ(result.configs[0], (PosConfigInfo{1, "Restaurant", true, false}));
    EXPECT_EQ(result.configs[1], (PosConfigInfo{2, "Shop", false, true}));
    EXPECT_EQ(result.deviceId, 7);
    EXPECT_EQ(result.configId, std::nullopt);

    // The refusal arrives as an error object under HTTP 200, so the status alone does not tell a
    // failed login from a good one.
    const ApiException refused = apiFailure(anonymous().login("Till 1", "uid-1", "admin", "wrong"));
    EXPECT_EQ(refused.code(), QStringLiteral("invalid_credentials"));
    EXPECT_EQ(refused.status(), 200);
}

TEST_F(OdooApiTest, EnrollSendsTheSetupToken)
{
    const LoginResult result = runTask(anonymous().enroll("Till 1", "uid-1", "setup-token-1"));
    EXPECT_EQ(fake.lastRequest().body,
              R"({"setup_token":"setup-token-1","device_uid":"uid-1","device_name":"Till 1"})");
    // Enrolling names the configuration the device was set up for; the plain login above leaves it
    // unset.
    EXPECT_EQ(result.configId, 1);
}

TEST_F(OdooApiTest, MinimalSignInAnswerTakesDefaults)
{
    // Only the token and the user's id are required. "device" and "company" are present but are
    // not objects, and are treated as missing instead of failing the sign-in.
    fake.answer("/login", 200, Json{{"token", "t"}, {"user", {{"id", 5}}}, {"device", 3}, {"company", "x"}});
    const LoginResult result = runTask(anonymous().login("d", "u", "l", "p"));
    EXPECT_EQ(result.token, QStringLiteral("t"));
    EXPECT_EQ(result.userId, 5);
    EXPECT_EQ(result.userName, QString());
    EXPECT_EQ(result.login, QString());
    EXPECT_EQ(result.companyName, QString());
    EXPECT_EQ(result.serverVersion, QString());
    EXPECT_TRUE(result.configs.empty());
    EXPECT_EQ(result.deviceId, std::nullopt);
}

TEST_F(OdooApiTest, ConfigurationNamesAndModes)
{
    // A name is trimmed, and a missing one becomes "#" and the id. For the restaurant flag, "mode"
    // wins over "module_pos_restaurant": 11 is retail despite true, and 13 is a restaurant despite
    // false. Only 12, which has no mode, falls back to the module flag. The active-session flag
    // needs a real true, so the text "yes" counts as false.
    const Json configs = Json::array({
        Json{{"id", 9}},
        Json{{"id", 10}, {"name", "  Bar  "}, {"has_active_session", "yes"}},
        Json{{"id", 11}, {"mode", "retail"}, {"module_pos_restaurant", true}},
        Json{{"id", 12}, {"module_pos_restaurant", true}, {"has_active_session", true}},
        Json{{"id", 13}, {"mode", "restaurant"}, {"module_pos_restaurant", false}},
    });
    fake.answer("/login", 200, Json{{"token", "t"}, {"user", {{"id", 1}}}, {"configs", configs}});
    const LoginResult result = runTask(anonymous().login("d", "u", "l", "p"));
    ASSERT_EQ(result.configs.size(), 5u);
    EXPECT_EQ(result.configs[0], (PosConfigInfo{9, "#9", false, false}));
    EXPECT_EQ(result.configs[1], (PosConfigInfo{10, "Bar", false, false}));
    EXPECT_EQ(result.configs[2], (PosConfigInfo{11, "#11", false, false}));
    EXPECT_EQ(result.configs[3], (PosConfigInfo{12, "#12", true, true}));
    EXPECT_EQ(result.configs[4], (PosConfigInfo{13, "#13", true, false}));
}

TEST_F(OdooApiTest, MissingRequiredMembersAreFormatFailuresNotApiExceptions)
{
    // Types are strict: a token that is a number, an id that is text and even an id of 1.0 are
    // refused. One configuration without an id fails the whole sign-in, although a missing name
    // would not.
    const Json badSignIns[] = {
        Json{{"user", {{"id", 1}}}},
        Json{{"token", 5}, {"user", {{"id", 1}}}},
        Json{{"token", "t"}},
        Json{{"token", "t"}, {"user", {{"id", "1"}}}},
        Json{{"token", "t"}, {"user", {{"id", 1.0}}}},
        Json{{"token", "t"}, {"user", {{"id", 1}}}, {"configs", {{{"name", "no id"}}}}},
    };
    for (const Json &answer : badSignIns) {
        fake.answer("/login", 200, answer);
        EXPECT_THROW(runTask(anonymous().login("d", "u", "l", "p")), FormatException) << answer.dump();
    }
    const OdooApi api = signedIn();
    // Each answer below is a JSON object under 200, so it passes the general checks and fails only
    // when its call looks for its own member: "data", "results", a "record" that is not null, and
    // "images" as an object instead of an array.
    fake.answer("/load", 200, Json{{"config_id", 1}, {"session_id", 2}});
    EXPECT_THROW(runTask(api.load(1)), FormatException);
    fake.answer("/orders", 200, Json{{"ok", true}});
    EXPECT_THROW(runTask(api.pushOrders(Json::array())), FormatException);
    fake.answer("/master/product.product", 200, Json{{"record", nullptr}});
    EXPECT_THROW(runTask(api.saveMaster("product.product", Json::object())), FormatException);
    fake.answer("/employees", 200, Json::object());
    EXPECT_THROW(runTask(api.saveEmployee(Json::object())), FormatException);
    fake.answer("/images", 200, Json{{"images", Json::array()}});
    EXPECT_THROW(runTask(api.images({1})), FormatException);
}

TEST_F(OdooApiTest, LoadReadsTheMasterDataAndReportsProgress)
{
    fake.setLoadProducts(3);
    std::vector<std::pair<qint64, qint64>> progress;
    const LoadResult result =
        runTask(signedIn().load(4, [&](qint64 received, qint64 total) { progress.emplace_back(received, total); }));
    EXPECT_EQ(fake.lastRequest().body, R"({"config_id":4})");
    EXPECT_EQ(result.configId, 4);
    EXPECT_EQ(result.sessionId, 1);
    EXPECT_EQ(result.mode, QStringLiteral("restaurant"));
    EXPECT_EQ(result.settings, Json({{"max_offline_days", 0}}));
    EXPECT_EQ(result.recipes, Json::object());
    EXPECT_TRUE(result.companyLogo && !result.companyLogo->isEmpty());
    EXPECT_EQ(result.data.recordCount("product.product"), 3u);
    ASSERT_FALSE(progress.empty());
    // The last report must have received equal to total, so a progress display can reach its end.
    EXPECT_EQ(progress.back().first, progress.back().second);
    EXPECT_GT(progress.back().first, 0);

    // A null mode reads the same as a missing one, and the other optional parts are left unset
    // instead of becoming empty objects.
    fake.answer("/load", 200, Json{{"config_id", 4}, {"session_id", 1}, {"data", Json::object()}, {"mode", nullptr}});
    const LoadResult bare = runTask(signedIn().load(4));
    EXPECT_EQ(bare.mode, std::nullopt);
    EXPECT_EQ(bare.settings, std::nullopt);
    EXPECT_EQ(bare.recipes, std::nullopt);
    EXPECT_EQ(bare.companyLogo, std::nullopt);
}

TEST_F(OdooApiTest, ImagesSkipValuesThatAreNotTexts)
{
    // The false for product 13 is skipped without an error, so callers may get fewer images than
    // they asked for.
    fake.answer("/images", 200,
                Json{{"images", {{"12", QByteArray("png-bytes").toBase64().toStdString()}, {"13", false}}}});
    const auto images = runTask(signedIn().images({12, 13}));
    EXPECT_EQ(fake.lastRequest().body, R"({"model":"product.product","ids":[12,13],"field":"image_128"})");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.at(12), "png-bytes");

    // A key that is not a number, or text that is not base64, is stricter than a value that is not
    // text: it fails the whole call instead of dropping one image.
    for (const Json &bad : {Json{{"x1", "AAAA"}}, Json{{"12", "not base64!"}}}) {
        fake.answer("/images", 200, Json{{"images", bad}});
        EXPECT_THROW(runTask(signedIn().images({12})), FormatException) << bad.dump();
    }
}

TEST_F(OdooApiTest, SaveMasterSendsOpIdAndBaseWriteDateOnlyWhenKnown)
{
    // The id alone picks the operation: without one the body says "create", with one it says
    // "write" and carries the id. An unknown base write date is left out altogether, not sent as
    // null.
    const OdooApi api = signedIn();
    const Json created = runTask(api.saveMaster("product.product", Json{{"name", "Tea"}}));
    EXPECT_EQ(fake.lastRequest().path, QStringLiteral("/vantrel/v1/master/product.product"));
    EXPECT_EQ(fake.lastRequest().body, R"({"op":"create","values":{"name":"Tea"}})");
    EXPECT_EQ(created["name"], "Tea");

    runTask(api.saveMaster("pos.category", Json{{"name", "Hot"}}, QStringLiteral("2026-01-02 10:00:00"), 7));
    EXPECT_EQ(fake.lastRequest().path, QStringLiteral("/vantrel/v1/master/pos.category"));
    EXPECT_EQ(fake.lastRequest().body,
              R"({"op":"write","id":7,"values":{"name":"Hot"},"base_write_date":"2026-01-02 10:00:00"})");

    runTask(api.saveMaster("res.partner", Json{{"name", "Ali"}}, std::nullopt, 8));
    EXPECT_EQ(fake.lastRequest().body, R"({"op":"write","id":8,"values":{"name":"Ali"}})");

    const Json employee = runTask(api.saveEmployee(Json{{"name", "Sara"}}, 3));
    EXPECT_EQ(fake.lastRequest().path, QStringLiteral("/vantrel/v1/employees"));
    EXPECT_EQ(fake.lastRequest().body, R"({"op":"write","id":3,"values":{"name":"Sara"}})");
    EXPECT_EQ(employee["id"], 3);
    runTask(api.saveEmployee(Json{{"name", "Omar"}}));
    EXPECT_EQ(fake.lastRequest().body, R"({"op":"create","values":{"name":"Omar"}})");
}

TEST_F(OdooApiTest, UploadsSendTheirEnvelopeAndGiveTheResults)
{
    const OdooApi api = signedIn();
    // One refused record does not fail the upload. The call returns normally with a result for
    // each uuid, so callers have to look at every entry: "o1" has ok set to true, while "o2" has
    // only a code and a message.
    fake.refuseRecord("o2", "bad_order", "Unknown product");
    const Json orders = Json::array({Json{{"uuid", "o1"}}, Json{{"uuid", "o2"}}});
    const Json results = runTask(api.pushOrders(orders));
    EXPECT_EQ(fake.lastRequest().body, R"({"orders":[{"uuid":"o1"},{"uuid":"o2"}]})");
    EXPECT_EQ(results["o1"]["ok"], true);
    EXPECT_TRUE(results["o1"]["id"].is_number_integer());
    EXPECT_EQ(results["o2"], Json({{"code", "bad_order"}, {"message", "Unknown product"}}));

    const Json one = Json::array({Json{{"uuid", "r1"}}});
    struct Upload {
        // The four calls share one signature, so a member pointer lets a single loop cover them.
        // They take their Json by value, which leaves "one" intact for the next round.
        QCoro::Task<Json> (OdooApi::*call)(Json) const;
        const char *path;
        const char *key;
    };
    // The envelope key does not always follow from the path: acknowledgements go out under
    // "results".
    for (const Upload &u : {Upload{&OdooApi::pushCashMoves, "/cash_moves", "moves"},
                            Upload{&OdooApi::pushKitchenVoids, "/kitchen_voids", "voids"},
                            Upload{&OdooApi::pushApprovals, "/approvals", "approvals"},
                            Upload{&OdooApi::ackRemoteOrders, "/remote_orders/ack", "results"}}) {
        const Json answer = runTask((api.*u.call)(one));
        EXPECT_EQ(fake.lastRequest().path, QStringLiteral("/vantrel/v1") + QLatin1String(u.path));
        EXPECT_EQ(fake.lastRequest().json(), Json({{u.key, one}}));
        EXPECT_EQ(answer, Json({{"r1", {{"ok", true}}}}));
    }
}

TEST_F(OdooApiTest, ChannelSendsInfoOnlyWhenGiven)
{
    const OdooApi api = signedIn();
    // Without info the member is left out of the body, whereas an empty notices hash is still
    // sent, as "". The first argument, accept_orders, comes second in the body.
    runTask(api.channel(true, 3, 25, std::nullopt, "h1"));
    EXPECT_EQ(fake.lastRequest().body, R"({"control_version":3,"accept_orders":true,"hold":25,"notices_hash":"h1"})");
    const Json answer = runTask(api.channel(false, 0, 0, Json{{"ack", Json::array()}}, ""));
    EXPECT_EQ(fake.lastRequest().body,
              R"({"control_version":0,"accept_orders":false,"hold":0,"notices_hash":"","info":{"ack":[]}})");
    EXPECT_EQ(answer["poll_after"], 5);
}

TEST_F(OdooApiTest, RequestRoutineAndVerifyPassword)
{
    const OdooApi api = signedIn();
    // The body must keep the members in the order given and write 100.0 with its decimal, so an
    // amount does not turn into an integer on the way.
    const Json opened = runTask(api.request(
        "POST", "/session/open",
        Json{{"local_uuid", "s1"}, {"opening_cash", 100.0}, {"notes", ""}, {"opened_at", "2026-01-01T08:00:00.000Z"}}));
    EXPECT_EQ(fake.lastRequest().body,
              R"({"local_uuid":"s1","opening_cash":100.0,"notes":"","opened_at":"2026-01-01T08:00:00.000Z"})");
    EXPECT_TRUE(opened["session_id"].is_number_integer());

    const Json verified = runTask(api.verifyPassword("admin", "secret"));
    EXPECT_EQ(fake.lastRequest().body, R"({"login":"admin","password":"secret"})");
    EXPECT_EQ(verified["is_manager"], true);

    // The token "old" is not one the fake knows. The error object's own code comes through
    // together with the 401.
    const ApiException revoked = apiFailure(OdooApi(fake.address(), QStringLiteral("old")).verifyPassword("a", "b"));
    EXPECT_EQ(revoked.code(), QStringLiteral("invalid_token"));
    EXPECT_EQ(revoked.status(), 401);
}

TEST_F(OdooApiTest, ARequestOutlivesItsClient)
{
    // The client is gone at the end of the statement; the request reaches the fake only when the task runs.
    auto task = OdooApi(fake.address()).ping();
    EXPECT_EQ(runTask(std::move(task))["ok"], true);
}

TEST_F(OdooApiTest, NothingSentOrReceivedReachesTheLog)
{
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture anything
    // and needs a static list to write to. The list outlives the test, hence the clear before use.
    static QStringList logged;
    logged.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { logged << message; });
    const OdooApi api = signedIn();
    runTask(anonymous().login("Till", "uid", "admin", "secret"));
    runTask(anonymous().enroll("Till", "uid", "setup-token-1"));
    runTask(api.verifyPassword("admin", "secret"));
    // The failing answer repeats all three secrets, so a client that logged the body of an
    // unexpected response would be caught as well.
    fake.answerRaw("/ping", 500, "secret setup-token-1 device-token-1");
    apiFailure(api.ping());
    // The previous handler goes back before the checks. Left in place, this one would swallow the
    // messages of every later test in the process.
    qInstallMessageHandler(previous);
    for (const QString &line : logged) {
        for (const char *secret : {"secret", "setup-token-1", "device-token-1"})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
    }
}

} // namespace
} // namespace zarvo
