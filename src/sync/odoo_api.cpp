/*
 * Talks HTTP with the back office: a public call builds a JSON body, `request` sends it through
 * `send`, decodes the text and turns error answers into ApiException, and small readers then take
 * the needed members out of the value. Long answers are decoded on a worker so that the event loop
 * stays free. `load` has its own path, because its records are held apart from the decoded value
 * and its answer has no size bound. The state sits in one shared, constant Transport; a variant of
 * a client gets a changed copy, so requests already running keep the settings they began with.
 */
#include "sync/odoo_api.h"

#include "net/http_client.h"

#include <QCoroFuture>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace zarvo {

// Filled in while its maker still holds it as mutable, then stored behind a pointer to const and
// shared by copies of the client and by running requests. Changing a setting therefore means
// copying the whole struct, as `observed` does.
struct OdooApi::Transport {
    QString baseUrl;
    std::optional<QString> token;
    Timeouts timeouts;
    ReachObserver observer;
    qint64 answerBound = maxAnswerBytes;
};

namespace {

const QString apiRoot = QStringLiteral("/vantrel/v1");

// Being [[noreturn]], it lets the require functions use the pointer right after their check.
// `what` is read as Latin-1, so pass a member name or a plain literal.
[[noreturn]] void formatFailure(const char *what)
{
    throw FormatException(QStringLiteral("Invalid back-office answer: ") + QLatin1String(what));
}

// Gives a pointer into `object`, valid only while that value lives and is not changed. A value
// that is not an object gives null, so callers can look into a nested value without testing it
// first. A member holding JSON null is still found.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json &requireObject(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_object())
        formatFailure(key);
    return *value;
}

// Only whole JSON numbers pass: 5 is taken, while 5.0 and "5" are format failures.
std::int64_t requireInt(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_number_integer())
        formatFailure(key);
    return value->get<std::int64_t>();
}

QString requireText(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        formatFailure(key);
    return value->get<QString>();
}

// Optional members of the wrong type count as absent: only the members the till cannot do without fail a call.
std::optional<QString> optionalText(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<QString>();
}

std::optional<std::int64_t> optionalInt(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<std::int64_t>();
}

// Only a JSON true counts: 1, "true" and an absent member all give false.
bool isTrue(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// A member of the server's error object "as text": texts as they are, other values in their JSON form.
std::optional<QString> errorText(const Json &error, const char *key)
{
    const Json *value = member(error, key);
    // JSON null counts as absent, so the caller's default text applies.
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return value->get<QString>();
    // A numeric code such as 500 becomes the text "500" rather than being lost.
    return QString::fromStdString(value->dump());
}

// The decoded value, none for text that is not JSON; an answer nested deeper than the till reads is a format failure.
std::optional<Json> parse(QByteArray text)
{
    // The two bad outcomes stay apart on purpose: no value lets acceptAnswer judge the answer by
    // its HTTP status, while too deep a nesting ends the call whatever the status was.
    try {
        return parseJson(QByteArrayView(text));
    } catch (const JsonDepthError &e) {
        formatFailure(e.what());
    }
}

// What the worker hands back: the value, or the format failure it met.
struct Decoded {
    // With both members empty, the text was not JSON. The failure travels as data, and `decode`
    // throws it on the side that awaits.
    std::optional<Json> value;
    std::optional<FormatException> failure;
};

// The value comes back behind a pointer: a future hands out copies, and copying megabytes of JSON on the event loop
// would undo the point of decoding elsewhere. The text is freed on the worker too. (A plain function: lambdas
// capturing a coroutine's parameters are not safe with every compiler.)
QFuture<std::shared_ptr<Decoded>> parseInBackground(QByteArray text)
{
    return QtConcurrent::run([text = std::move(text)]() mutable {
        auto decoded = std::make_shared<Decoded>();
        try {
            // The exchange empties the captured text, so the bytes live only in the argument and
            // go as soon as parsing ends, not when the lambda is destroyed.
            decoded->value = parse(std::exchange(text, {}));
        } catch (const FormatException &e) {
            decoded->failure = e;
        }
        return decoded;
    });
}

// Takes an optional sign followed by digits only: "+12" gives 12, while "", "-" and "12a" give
// none. The digits are checked by hand because toLongLong would also accept surrounding blanks.
std::optional<std::int64_t> parseDecimal(const std::string &text)
{
    std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 number = QByteArray::fromStdString(text).toLongLong(&ok);
    // A number too big for 64 bits clears `ok` and gives none instead of a wrapped value.
    return ok ? std::optional<std::int64_t>(number) : std::nullopt;
}

// A master-data answer decoded with its records held apart.
struct DecodedLoad {
    // `records` is filled by parseLoadAnswer through a reference while the rest of the answer
    // comes back as `value`. No value and no failure again means text that was not JSON.
    std::optional<Json> value;
    HeldRecords records;
    std::optional<FormatException> failure;
};

DecodedLoad parseLoad(QByteArray text)
{
    DecodedLoad decoded;
    try {
        decoded.value = parseLoadAnswer(std::move(text), decoded.records);
    } catch (const JsonDepthError &e) {
        // Same wording as formatFailure, but stored instead of thrown, so that `load` checks one
        // field whether the decoding ran inline or on a worker.
        decoded.failure = FormatException(QStringLiteral("Invalid back-office answer: ") + QLatin1String(e.what()));
    }
    return decoded;
}

// Like parseInBackground; the answer's text goes with the records read from it, or is freed on the worker.
QFuture<std::shared_ptr<DecodedLoad>> parseLoadInBackground(QByteArray text)
{
    return QtConcurrent::run([text = std::move(text)]() mutable {
        return std::make_shared<DecodedLoad>(parseLoad(std::exchange(text, {})));
    });
}

// The answer's value for a successful status, else the ApiException it stands for. A large value that is not
// given back is freed on a worker.
Json acceptAnswer(int status, std::optional<Json> value, bool large)
{
    if (value && value->is_object()) {
        // An error object wins over the status: an answer with status 200 that carries one still
        // throws. An "error" that is null or a text is not taken for one, and the status decides.
        if (const Json *errorObject = member(*value, "error"); errorObject && errorObject->is_object()) {
            std::optional<Json> data;
            if (const Json *d = member(*errorObject, "data"); d && d->is_object())
                data = *d;
            // Built before the value is released, because `errorObject` points into it; the texts
            // and `data` are copies that outlive it.
            ApiException failure(errorText(*errorObject, "code").value_or(QStringLiteral("server_error")),
                                 errorText(*errorObject, "message").value_or(QStringLiteral("Server error")), status,
                                 std::move(data));
            if (large)
                releaseInBackground(std::move(*value));
            throw failure;
        }
        // Success needs both an object and a 2xx status. An array or plain text with status 200
        // ends below as "Unexpected response (HTTP 200)".
        if (status >= 200 && status <= 299)
            return std::move(*value);
    }
    if (value && large)
        releaseInBackground(std::move(*value));
    // Reached only without an error object: a 404 that carries one has already been thrown with
    // the server's own code.
    if (status == 404) {
        throw ApiException(QStringLiteral("not_vantrel"),
                           QStringLiteral("The vantrel_sync module is not installed on this server."), 404);
    }
    throw ApiException(QStringLiteral("server_error"),
                       QStringLiteral("Unexpected response (HTTP ") + QString::number(status) + QLatin1Char(')'),
                       status);
}

// Moves the member out, leaving an emptied one behind in `answer`. The check comes first because
// operator[] would add a missing key instead of failing; it also refuses arrays and texts, so the
// member has to be an object.
Json takeRequired(Json &answer, const char *key)
{
    requireObject(answer, key);
    return std::move(answer[key]);
}

} // namespace

PosConfigInfo PosConfigInfo::fromJson(const Json &json)
{
    if (!json.is_object())
        formatFailure("configs");
    PosConfigInfo info;
    info.id = requireInt(json, "id");
    const auto name = optionalText(json, "name");
    // Without a text name the id stands in, so id 7 shows as "#7". A name made of blanks is
    // trimmed to an empty one.
    info.name = name ? name->trimmed() : QStringLiteral("#") + QString::number(info.id);
    const auto mode = optionalText(json, "mode");
    // A text `mode` decides alone: any value but "restaurant" gives false even if the module flag
    // is true. The flag counts only when `mode` is absent or not a text.
    info.isRestaurant = mode ? *mode == QLatin1String("restaurant") : isTrue(json, "module_pos_restaurant");
    info.hasActiveSession = isTrue(json, "has_active_session");
    return info;
}

// The token, the user object and the user's id are required; the other members of the answer fall
// back to empty or none.
LoginResult LoginResult::fromJson(const Json &json)
{
    LoginResult result;
    result.token = requireText(json, "token");
    const Json &user = requireObject(json, "user");
    result.userId = requireInt(user, "id");
    result.userName = optionalText(user, "name").value_or(QString());
    result.login = optionalText(user, "login").value_or(QString());
    // No object check is needed here, since optionalText gives none for a company of another type.
    if (const Json *company = member(json, "company"))
        result.companyName = optionalText(*company, "name").value_or(QString());
    result.serverVersion = optionalText(json, "server_version").value_or(QString());
    // A missing or mistyped list leaves `configs` empty, but one broken entry inside a proper list
    // throws and fails the whole sign-in.
    if (const Json *configs = member(json, "configs"); configs && configs->is_array()) {
        for (const Json &config : *configs)
            result.configs.push_back(PosConfigInfo::fromJson(config));
    }
    if (const Json *device = member(json, "device"); device && device->is_object())
        result.deviceId = optionalInt(*device, "id");
    result.configId = optionalInt(json, "config_id");
    return result;
}

// The required members are checked before `records` is moved from. A format failure therefore
// leaves the caller's records whole, and `load` relies on that to release them on a worker. Keep
// new required members above that move.
LoadResult LoadResult::fromAnswer(Json &&json, HeldRecords &&records)
{
    LoadResult result;
    result.configId = requireInt(json, "config_id");
    result.sessionId = requireInt(json, "session_id");
    result.data.models = takeRequired(json, "data");
    result.data.records = std::move(records);
    result.mode = optionalText(json, "mode");
    if (const Json *settings = member(json, "settings"); settings && settings->is_object())
        result.settings = std::move(json["settings"]);
    if (const Json *recipes = member(json, "recipes"); recipes && recipes->is_object())
        result.recipes = std::move(json["recipes"]);
    result.companyLogo = optionalText(json, "company_logo");
    return result;
}

OdooApi::OdooApi(const QString &serverAddress, std::optional<QString> token, Timeouts timeouts)
{
    auto transport = std::make_shared<Transport>();
    transport->baseUrl = normalizeBaseUrl(serverAddress);
    transport->token = std::move(token);
    transport->timeouts = timeouts;
    m_transport = std::move(transport);
}

QString OdooApi::normalizeBaseUrl(const QString &address)
{
    QString url = address.trimmed();
    if (url.isEmpty())
        return url;
    if (!url.contains(QLatin1String("://")))
        url.prepend(QLatin1String("https://"));
    // Done before the endings are compared, as "/web/" would not match "/web".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    // Each ending is tried once, in this order, on what the previous step left: "host/odoo/web"
    // loses "/web" and then "/odoo".
    for (const QLatin1String ending : {QLatin1String("/web/login"), QLatin1String("/web"), QLatin1String("/odoo")}) {
        if (url.endsWith(ending))
            url.chop(ending.size());
    }
    return url;
}

// The reference points into the shared transport, so it holds only while some client or request
// keeps that transport alive.
const QString &OdooApi::baseUrl() const
{
    return m_transport->baseUrl;
}

const std::optional<QString> &OdooApi::token() const
{
    return m_transport->token;
}

OdooApi OdooApi::observed(ReachObserver observer) const
{
    // A private copy, so this client and its running requests go on with their own observer.
    auto transport = std::make_shared<Transport>(*m_transport);
    transport->observer = std::move(observer);
    OdooApi copy = *this;
    copy.m_transport = std::move(transport);
    return copy;
}

OdooApi OdooApi::withAnswerBound(qint64 bytes) const
{
    auto transport = std::make_shared<Transport>(*m_transport);
    // Do not pass 0 to mean "nothing": `send` uses 0 for an answer without a bound.
    transport->answerBound = bytes;
    OdooApi copy = *this;
    copy.m_transport = std::move(transport);
    return copy;
}

// Two cheap size tests settle most lengths, and the characters are counted only between 65537 and
// 196608 bytes. For example, 100000 bytes of two-byte letters are 50000 characters and stay
// inline, while 100000 ASCII bytes go to the worker.
bool OdooApi::decodesInBackground(const QByteArray &text)
{
    if (text.size() <= inlineDecodeLimit)
        return false;
    // Every character takes at most three bytes (four for a pair of UTF-16 characters).
    if (text.size() > 3 * inlineDecodeLimit)
        return true;
    qsizetype characters = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) are skipped, so each character counts at its lead byte. A
        // lead byte from 0xF0 up starts a four-byte character, which takes two UTF-16 units.
        if ((byte & 0xC0) != 0x80)
            characters += byte >= 0xF0 ? 2 : 1;
    }
    return characters > inlineDecodeLimit;
}

QCoro::Task<std::optional<Json>> OdooApi::decode(QByteArray text)
{
    if (!decodesInBackground(text))
        co_return parse(std::move(text));
    QFuture<std::shared_ptr<Decoded>> decoding = parseInBackground(std::move(text));
    const std::shared_ptr<Decoded> decoded = co_await decoding;
    // Thrown here so that a caller sees the same exception from the worker as from the inline
    // path.
    if (decoded->failure)
        throw *decoded->failure;
    co_return std::move(decoded->value);
}

QCoro::Task<HttpClientAnswer> OdooApi::send(QByteArray method, QString path, std::optional<Json> body,
                                            ProgressCallback onProgress, bool bounded) const
{
    // Taken before the first suspension, while the client surely exists. After a co_await `this`
    // may be gone, so the code below reads this local and no member.
    const std::shared_ptr<const Transport> transport = m_transport;
    if (transport->baseUrl.isEmpty())
        throw ApiException(QStringLiteral("bad_url"), QStringLiteral("Server URL is empty"));

    HttpClientRequest outgoing;
    outgoing.method = std::move(method);
    outgoing.url = QUrl(transport->baseUrl + apiRoot + path);
    outgoing.headers.emplace_back("Content-Type", "application/json");
    if (transport->token)
        outgoing.headers.emplace_back("Authorization", "Bearer " + transport->token->toUtf8());
    if (body)
        outgoing.body = toJsonBytes(*body);
    outgoing.connectTimeout = transport->timeouts.connect;
    outgoing.receiveTimeout = transport->timeouts.receive;
    outgoing.onProgress = std::move(onProgress);
    // 0 means no bound; `load` asks for that.
    outgoing.maxBodySize = bounded ? transport->answerBound : 0;

    // Sent once: a connection lost before the answer fails the call, and retrying is the caller's decision.
    HttpClientAnswer answer;
    // Set in the handler and thrown after it, once the observer has heard of the failure.
    std::optional<ApiException> transportFailure;
    try {
        QCoro::Task<HttpClientAnswer> sending = sendHttpRequest(std::move(outgoing));
        answer = co_await std::move(sending);
    } catch (const HttpClientError &e) {
        // The code for any kind of failure not singled out below.
        QString code = QStringLiteral("unreachable");
        if (e.kind() == HttpClientError::Kind::Timeout)
            code = QStringLiteral("timeout");
        else if (e.kind() == HttpClientError::Kind::Certificate)
            code = QStringLiteral("bad_certificate");
        else if (e.kind() == HttpClientError::Kind::TooLarge)
            code = tooLargeCode();
        transportFailure.emplace(code, e.message().isEmpty() ? QStringLiteral("Network error") : e.message());
        // A refused certificate, or an answer too large to take, tells nothing of whether the server is there.
        if (transport->observer && e.kind() != HttpClientError::Kind::Certificate &&
            e.kind() != HttpClientError::Kind::TooLarge)
            transport->observer(transport->baseUrl, false);
    }
    if (transportFailure)
        throw *transportFailure;
    if (transport->observer) {
        // Gateway errors count as not reached although something answered. Below 500 all but 404
        // count as reached, so a 401 does too; 404, 500, 501 and anything above 504 leave the
        // observer untold.
        if (answer.status >= 502 && answer.status <= 504)
            transport->observer(transport->baseUrl, false);
        else if (answer.status < 500 && answer.status != 404)
            transport->observer(transport->baseUrl, true);
    }
    co_return answer;
}

QCoro::Task<Json> OdooApi::request(QByteArray method, QString path, std::optional<Json> body,
                                   ProgressCallback onProgress) const
{
    // `send` runs up to its first suspension inside this call, which is the last use of `this`.
    // The helpers used after the wait are static or free functions, so the client may be destroyed
    // meanwhile.
    QCoro::Task<HttpClientAnswer> sending =
        send(std::move(method), std::move(path), std::move(body), std::move(onProgress));
    HttpClientAnswer answer = co_await std::move(sending);
    // Measured before the body is moved away; acceptAnswer needs it to know whether a dropped
    // value is worth freeing on a worker.
    const bool large = decodesInBackground(answer.body);
    QCoro::Task<std::optional<Json>> decoding = decode(std::move(answer.body));
    std::optional<Json> value = co_await std::move(decoding);
    co_return acceptAnswer(answer.status, std::move(value), large);
}

QCoro::Task<Json> OdooApi::ping() const
{
    return request("GET", QStringLiteral("/ping"));
}

// The token comes back in the result and is not adopted by this client, which cannot change. Later
// calls need a client built with it.
QCoro::Task<LoginResult> OdooApi::login(QString deviceName, QString deviceUid, QString login, QString password) const
{
    Json body = {{"login", login}, {"password", password}, {"device_uid", deviceUid}, {"device_name", deviceName}};
    const Json answer = co_await request("POST", QStringLiteral("/login"), std::move(body));
    co_return LoginResult::fromJson(answer);
}

// Gives the same kind of answer as `login`, with a setup token in place of a user's name and
// password.
QCoro::Task<LoginResult> OdooApi::enroll(QString deviceName, QString deviceUid, QString setupToken) const
{
    Json body = {{"setup_token", setupToken}, {"device_uid", deviceUid}, {"device_name", deviceName}};
    const Json answer = co_await request("POST", QStringLiteral("/enroll"), std::move(body));
    co_return LoginResult::fromJson(answer);
}

// Hands the answer on unread; only an error object, a status outside 2xx or a malformed answer
// throws.
QCoro::Task<Json> OdooApi::verifyPassword(QString login, QString password) const
{
    return request("POST", QStringLiteral("/auth/verify"), Json{{"login", login}, {"password", password}});
}

QCoro::Task<LoadResult> OdooApi::load(std::int64_t configId, ProgressCallback onProgress) const
{
    Json body = {{"config_id", configId}};
    // However large the shop's master data, only the receive time-out ends the wait for it.
    QCoro::Task<HttpClientAnswer> sending =
        send("POST", QStringLiteral("/load"), std::move(body), std::move(onProgress), false);
    HttpClientAnswer answer = co_await std::move(sending);
    // The records are held as the parts of the answer's text they were read from: the decoded answer of a large
    // catalogue would otherwise take several times the memory of its text.
    const bool large = decodesInBackground(answer.body);
    std::shared_ptr<DecodedLoad> decoded;
    if (large) {
        QFuture<std::shared_ptr<DecodedLoad>> decoding = parseLoadInBackground(std::move(answer.body));
        decoded = co_await decoding;
    } else {
        decoded = std::make_shared<DecodedLoad>(parseLoad(std::exchange(answer.body, {})));
    }
    // Checked before the status, so an answer nested too deep is a format failure even when it
    // came with an error status.
    if (decoded->failure)
        throw *decoded->failure;
    // Owns the records while the answer is judged, so that the handler below can still reach them
    // when acceptAnswer or fromAnswer throws.
    MasterSnapshot held{Json::object(), std::move(decoded->records)};
    std::optional<LoadResult> result;
    try {
        Json value = acceptAnswer(answer.status, std::move(decoded->value), large);
        result = LoadResult::fromAnswer(std::move(value), std::move(held.records));
    } catch (...) {
        // Freeing a large catalogue here would hold up the event loop.
        if (large)
            releaseInBackground(std::move(held));
        throw;
    }
    co_return std::move(*result);
}

// Products whose image is not a text, such as null or false, are left out of the map, so a caller
// must expect fewer entries than ids. One unreadable key or image fails the whole call.
QCoro::Task<std::map<std::int64_t, QByteArray>> OdooApi::images(std::vector<std::int64_t> productIds) const
{
    Json body = {{"model", "product.product"}, {"ids", productIds}, {"field", "image_128"}};
    const Json answer = co_await request("POST", QStringLiteral("/images"), std::move(body));
    const Json &images = requireObject(answer, "images");
    std::map<std::int64_t, QByteArray> result;
    for (const auto &[key, value] : images.items()) {
        if (!value.is_string())
            continue;
        const auto id = parseDecimal(key);
        if (!id)
            formatFailure("images");
        const std::string &text = value.get_ref<const std::string &>();
        // The abort option makes a stray character an error; by default Qt would skip it and give
        // damaged bytes.
        auto decoded =
            QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            formatFailure("images");
        result[*id] = std::move(*decoded);
    }
    co_return result;
}

// Wraps the records as the single member `key` and gives back the "results" object. `key` is a
// bare pointer, but it is read before the first suspension.
QCoro::Task<Json> OdooApi::upload(QString path, const char *key, Json records) const
{
    Json body = Json::object();
    body[key] = std::move(records);
    Json answer = co_await request("POST", path, std::move(body));
    co_return takeRequired(answer, "results");
}

QCoro::Task<Json> OdooApi::pushOrders(Json orders) const
{
    return upload(QStringLiteral("/orders"), "orders", std::move(orders));
}

QCoro::Task<Json> OdooApi::pushCashMoves(Json moves) const
{
    return upload(QStringLiteral("/cash_moves"), "moves", std::move(moves));
}

QCoro::Task<Json> OdooApi::pushKitchenVoids(Json voids) const
{
    return upload(QStringLiteral("/kitchen_voids"), "voids", std::move(voids));
}

QCoro::Task<Json> OdooApi::pushApprovals(Json approvals) const
{
    return upload(QStringLiteral("/approvals"), "approvals", std::move(approvals));
}

// Here "results" names both the member sent and the member read from the answer.
QCoro::Task<Json> OdooApi::ackRemoteOrders(Json acknowledgements) const
{
    return upload(QStringLiteral("/remote_orders/ack"), "results", std::move(acknowledgements));
}

QCoro::Task<Json> OdooApi::channel(bool acceptOrders, std::int64_t controlVersion, int hold, std::optional<Json> info,
                                   QString noticesHash) const
{
    Json body = {{"control_version", controlVersion},
                 {"accept_orders", acceptOrders},
                 {"hold", hold},
                 {"notices_hash", noticesHash}};
    // Left out altogether when absent, rather than sent as null.
    if (info)
        body["info"] = std::move(*info);
    return request("POST", QStringLiteral("/channel"), std::move(body));
}

QCoro::Task<Json> OdooApi::saveMaster(QString model, Json values, std::optional<QString> baseWriteDate,
                                      std::optional<std::int64_t> id) const
{
    // The id alone picks the operation: with id 42 the body holds "write" and that id, without one
    // it holds "create" and no id member.
    Json body = {{"op", id ? std::string("write") : std::string("create")}};
    if (id)
        body["id"] = *id;
    body["values"] = std::move(values);
    // Sent only when the caller gives one, for a create as well as a write.
    if (baseWriteDate)
        body["base_write_date"] = *baseWriteDate;
    Json answer = co_await request("POST", QStringLiteral("/master/") + model, std::move(body));
    co_return takeRequired(answer, "record");
}

QCoro::Task<Json> OdooApi::saveEmployee(Json values, std::optional<std::int64_t> id) const
{
    // Same choice by id as in saveMaster, but there is no base write date and the saved record
    // comes back under "employee".
    Json body = {{"op", id ? std::string("write") : std::string("create")}};
    if (id)
        body["id"] = *id;
    body["values"] = std::move(values);
    Json answer = co_await request("POST", QStringLiteral("/employees"), std::move(body));
    co_return takeRequired(answer, "employee");
}

} // namespace zarvo
