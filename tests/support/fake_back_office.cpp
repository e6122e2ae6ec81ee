/*
 * Plays the back office over HTTP or HTTPS on the local machine, so that tests can drive the
 * till's requests and inspect what arrived. A request is recorded first, may then be delayed or
 * held at a gate, and gets its answer last: a scripted failure, an override or the built-in
 * answer. Uploaded records are kept by path and uuid, and master records by model and id; loads
 * overlay the master records on generated data, so what was saved comes back. Requests run as
 * coroutines on shared members without a lock, so after each suspension they check that the fake
 * still exists.
 */
#include "support/fake_back_office.h"

#include "base/sha1.h"
#include "support/test_certificate.h"

#include <QCoroTimer>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace zarvo::test {

namespace {

// A 1x1 transparent PNG.
constexpr const char *tinyPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";

// Answers in HTML rather than with the JSON error object, so the caller gets a reply that isn't in
// the form of the API's own errors.
HttpResponse notFound()
{
    return HttpResponse::text(404, "<html><body><h1>404 Not Found</h1></body></html>", "text/html");
}

// The HTTP status and the error are independent: a refusal such as "conflict" travels with status
// 200 and is told apart only by the "error" object in the body. The "data" key is left out when
// there is nothing to carry.
HttpResponse errorAnswer(int status, const QString &code, const QString &message, const Json &data = nullptr)
{
    Json error = {{"code", code}, {"message", message}};
    if (!data.is_null())
        error["data"] = data;
    return HttpResponse::json(status, Json{{"error", error}});
}

// The form each model has in a load. withHeldRecords looks for the inner "data" array and passes
// over a model without one.
Json table(Json records, Json fields)
{
    return Json{
        {"data", std::move(records)}, {"fields", std::move(fields)}, {"relations", Json::object()}, {"error", nullptr}};
}

// A missing key, a value that isn't an array and a body that isn't an object all give an empty
// array, so the callers' loops run zero times instead of throwing.
Json listIn(const Json &body, const char *key)
{
    if (body.is_object() && body.contains(key) && body[key].is_array())
        return body[key];
    return Json::array();
}

} // namespace

// Returns the first match, comparing names without regard to case as HTTP requires. An absent
// header and one with an empty value look the same here; hasHeader() tells them apart.
QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &header : headers) {
        if (QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

Json RecordedRequest::json() const
{
    // The last argument turns parse exceptions off: a malformed body gives a discarded value,
    // which becomes null below. Callers can therefore test is_object() without catching anything.
    Json value = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    return value.is_discarded() ? Json() : value;
}

FakeBackOffice::FakeBackOffice(Scheme scheme, QObject *parent) : QObject(parent), m_scheme(scheme)
{
    m_configs = {
        Json{{"id", 1}, {"name", "Restaurant"}, {"mode", "restaurant"}, {"has_active_session", false}},
        Json{{"id", 2}, {"name", "Shop"}, {"mode", "retail"}, {"has_active_session", true}},
    };
    // The standing answer to "/channel", given whenever no answer is queued. restoreState()
    // insists on the "control" key, so a changed default should keep it.
    m_channelState = Json{{"control", {{"version", 0}, {"frozen", false}, {"message", ""}}},
                          {"notices", Json::array()},
                          {"notices_hash", ""},
                          {"poll_after", 5}};

    std::unique_ptr<QTcpServer> listener;
    if (scheme == Scheme::Https) {
        auto ssl = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(testCertificate().certificate);
        configuration.setPrivateKey(testCertificate().key);
        // The server asks the till for no certificate of its own; only the server presents one.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->setSslConfiguration(configuration);
        listener = std::move(ssl);
    } else {
        listener = std::make_unique<QTcpServer>();
    }
    // The handler is copied into every request's run, so it holds a guard rather than relying on `this`.
    HttpHandler handler = [self = QPointer<FakeBackOffice>(this)](HttpRequest request) -> QCoro::Task<HttpResponse> {
        if (!self)
            co_return HttpResponse::text(503, "Service Unavailable");
        co_return co_await self->handle(std::move(request));
    };
    m_server = std::make_unique<HttpServer>(std::move(handler), std::move(listener));
    m_server->setMaxBodySize(64 * 1024 * 1024);
    // Port 0 lets the system choose a free port, so several fakes can run side by side. Tests must
    // take the port from port() or address().
    m_server->listen(QHostAddress::LocalHost, 0);
}

FakeBackOffice::~FakeBackOffice()
{
    // Held requests wake, find the fake gone and give up.
    for (Gate *wake : m_heldAnswers)
        wake->open();
    for (Gate *wake : m_heldPolls)
        wake->open();
    for (const auto &held : m_heldPathAnswers)
        held.second->open();
    // Destroyed here, in the destructor's body, while the other members still exist; left to the
    // implicit destruction, its turn would depend on the order in which the members are declared.
    m_server.reset();
}

// Clears the flag first, so requests that arrive from now on aren't held, then wakes the waiting
// ones. Each woken run erases its own entry from m_heldAnswers, so the loop needs open() to return
// before a run resumes; otherwise the list would change while it is walked.
void FakeBackOffice::releaseAnswers()
{
    m_answersHeld = false;
    for (Gate *wake : m_heldAnswers)
        wake->open();
}

void FakeBackOffice::queueChannelAnswer(Json answer)
{
    queueChannelResponse(HttpResponse::json(200, answer));
}

void FakeBackOffice::queueChannelResponse(HttpResponse response)
{
    // Queued before the gates open, so that a woken poll finds it. Every held poll wakes, but one
    // queued answer serves one poll: with three polls held, the first to resume takes it and the
    // other two get the standing m_channelState.
    m_channelQueue.push_back(std::move(response));
    for (Gate *wake : m_heldPolls)
        wake->open();
}

// Lifts the hold for this path and wakes only its requests; those held on other paths, or by the
// general hold, keep waiting.
void FakeBackOffice::releaseAnswersTo(const QString &apiPath)
{
    m_heldPaths.erase(apiPath);
    for (const auto &[path, wake] : m_heldPathAnswers) {
        if (path == apiPath)
            wake->open();
    }
}

int FakeBackOffice::heldAnswersTo(const QString &apiPath) const
{
    // A released request stays in the list until its run resumes and erases it, so gates already
    // open are not counted. The number is therefore right straight after releaseAnswersTo().
    return int(std::ranges::count_if(
        m_heldPathAnswers, [&apiPath](const auto &held) { return held.first == apiPath && !held.second->isOpen(); }));
}

QString FakeBackOffice::address() const
{
    const QString scheme = m_scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http");
    return scheme + QStringLiteral("://127.0.0.1:") + QString::number(port());
}

quint16 FakeBackOffice::port() const
{
    return m_server->port();
}

// Takes the path without the API root and compares it whole, so "/orders" doesn't match
// "/remote_orders/ack". The result holds copies in order of arrival, unaffected by later requests.
std::vector<RecordedRequest> FakeBackOffice::requestsTo(const QString &apiPath) const
{
    std::vector<RecordedRequest> found;
    const QString path = QLatin1String(apiRoot) + apiPath;
    for (const RecordedRequest &request : m_requests) {
        if (request.path == path)
            found.push_back(request);
    }
    return found;
}

const RecordedRequest &FakeBackOffice::lastRequest() const
{
    // back() on an empty list is undefined, so a test that looks too early gets an exception with
    // a readable message instead.
    if (m_requests.empty())
        throw std::logic_error("the fake back office received no request");
    return m_requests.back();
}

// Replaces an earlier handler for the same path and stays until replaced itself. An override is
// consulted before the method and device token checks, so its handler also sees requests the
// built-in answers would turn away. An empty path sets the handler for requests that have no
// override of their own.
void FakeBackOffice::on(const QString &apiPath, Handler handler)
{
    m_overrides[apiPath] = std::move(handler);
}

// The response is built once and copied into the handler, so every request to the path gets the
// same answer.
void FakeBackOffice::answer(const QString &apiPath, int status, const Json &body)
{
    on(apiPath, [response = HttpResponse::json(status, body)](const RecordedRequest &) { return response; });
}

void FakeBackOffice::answerRaw(const QString &apiPath, int status, const QByteArray &body,
                               const QByteArray &contentType)
{
    on(apiPath,
       [response = HttpResponse::text(status, body, contentType)](const RecordedRequest &) { return response; });
}

void FakeBackOffice::answerError(const QString &apiPath, const QString &code, const QString &message, int status)
{
    on(apiPath, [response = errorAnswer(status, code, message)](const RecordedRequest &) { return response; });
}

// The refusal is looked up before hold() is called, so a refused record is neither kept nor
// counted by timesReceived(). A session's plain uuid refuses its opening; to refuse its closing,
// pass "close:" followed by the uuid.
void FakeBackOffice::refuseRecord(const QString &uuid, const QString &code, const QString &message)
{
    m_refusals[uuid] = {code, message};
}

// With a count of 2 the next two requests get the error and the third is answered as usual.
// Failures come before overrides, and a second call for the path replaces what was left of the
// first. Failed requests still appear among the recorded ones.
void FakeBackOffice::failRequests(const QString &apiPath, int count, const QString &code, const QString &message,
                                  int status)
{
    m_failures[apiPath] = Failure{count, status, code, message};
}

// Unlike failRequests(), the request is carried out in full and only its answer is lost. The fake
// has then kept a record that the till doesn't know was accepted, which is how a repeated upload
// can be tested.
void FakeBackOffice::dropAnswers(const QString &apiPath, int count)
{
    m_drops[apiPath] = count;
}

const std::map<QString, Json> &FakeBackOffice::held(const QString &apiPath) const
{
    // Static, so that the reference returned for a path with nothing held stays valid after the
    // call.
    static const std::map<QString, Json> none;
    const auto it = m_held.find(apiPath);
    return it == m_held.end() ? none : it->second;
}

int FakeBackOffice::timesReceived(const QString &apiPath, const QString &uuid) const
{
    const auto path = m_received.find(apiPath);
    if (path == m_received.end())
        return 0;
    const auto it = path->second.find(uuid);
    return it == path->second.end() ? 0 : it->second;
}

// Makes uploads idempotent: a uuid sent twice on one path is counted twice, but keeps the id and
// the content of its first arrival. The same uuid on another path is a separate record with its
// own id. New ids come from m_nextId, which master records and employees share.
std::int64_t FakeBackOffice::hold(const QString &apiPath, const QString &uuid, const Json &record)
{
    ++m_received[apiPath][uuid];
    auto &ids = m_heldIds[apiPath];
    if (const auto it = ids.find(uuid); it != ids.end())
        return it->second;
    m_held[apiPath].emplace(uuid, record);
    const std::int64_t id = m_nextId++;
    ids.emplace(uuid, id);
    return id;
}

// Recording and the observer come before any waiting, so a test can see a request whose answer is
// still held. The order after that is delay, general hold, path hold, channel hold, answer, and a
// request may wait at several of them in turn.
QCoro::Task<HttpResponse> FakeBackOffice::handle(HttpRequest request)
{
    RecordedRequest recorded{request.method, request.path, request.query, request.headers, request.body};
    m_requests.push_back(recorded);
    if (m_observer)
        m_observer(recorded);
    // The fake can be destroyed while this run is suspended. After each co_await, members may be
    // touched only once `self` has been checked; a run that finds it null answers 503 and leaves.
    QPointer<FakeBackOffice> self(this);
    if (m_delay.count() > 0) {
        co_await QCoro::sleepFor(m_delay);
        if (!self)
            co_return HttpResponse::text(503, "Service Unavailable");
    }
    if (m_answersHeld) {
        // The gate lives in this coroutine's frame while the list holds a bare pointer to it. The
        // pointer has to be erased before the block ends, or a later release would open a gate
        // that is gone.
        Gate wake;
        m_heldAnswers.push_back(&wake);
        auto woken = wake.passed();
        co_await woken;
        if (!self)
            co_return HttpResponse::text(503, "Service Unavailable");
        std::erase(m_heldAnswers, &wake);
    }
    const QString requestPath = recorded.path.mid(QLatin1String(apiRoot).size());
    if (m_heldPaths.count(requestPath) > 0) {
        Gate wake;
        m_heldPathAnswers.emplace_back(requestPath, &wake);
        auto woken = wake.passed();
        co_await woken;
        if (!self)
            co_return HttpResponse::text(503, "Service Unavailable");
        std::erase_if(m_heldPathAnswers, [&wake](const auto &held) { return held.second == &wake; });
    }
    if (recorded.path == QLatin1String(apiRoot) + QStringLiteral("/channel")) {
        const Json body = recorded.json();
        if (body.is_object() && body.contains("info") && body["info"].is_object() && body["info"].contains("ack") &&
            body["info"]["ack"].is_array()) {
            // Acknowledgements are gathered before the poll can be held below, so a test needn't
            // wait for the end of a long poll to see them.
            for (const Json &ack : body["info"]["ack"])
                m_channelAcks.push_back(ack);
        }
    }
    if (m_holdChannel && recorded.path == QLatin1String(apiRoot) + QStringLiteral("/channel")) {
        const Json body = recorded.json();
        // The poll names its longest wait in seconds. With "hold" set to 25 it waits up to 25
        // seconds for a queued answer; a missing or non-integer value counts as 0 and is answered
        // at once.
        const Json hold = body.is_object() ? body.value("hold", Json(0)) : Json(0);
        const auto limit = std::chrono::seconds(hold.is_number_integer() ? hold.get<int>() : 0);
        // Woken by the next queued answer, or by the poll's own limit.
        if (m_channelQueue.empty() && limit.count() > 0) {
            Gate wake;
            // Declared after the gate and so destroyed before it, which means the timer can't fire
            // into a gate that no longer exists.
            QTimer expiry;
            expiry.setSingleShot(true);
            QObject::connect(&expiry, &QTimer::timeout, &wake, [&wake] { wake.open(); });
            m_heldPolls.push_back(&wake);
            expiry.start(limit);
            auto woken = wake.passed();
            co_await woken;
            if (!self)
                co_return HttpResponse::text(503, "Service Unavailable");
            std::erase(m_heldPolls, &wake);
        }
    }
    // Answered before the drop is looked at, so the records of a dropped request are kept all the
    // same.
    HttpResponse response = respond(recorded);
    const QString apiPath = recorded.path.mid(QLatin1String(apiRoot).size());
    if (const auto drop = m_drops.find(apiPath); drop != m_drops.end() && drop->second > 0) {
        --drop->second;
        // Cut on the next turn of the event loop, outside the connection's own reading.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (self) {
            // Read before closing, because the server must come back on the same port: the till
            // goes on using the address it was given.
            const quint16 port = m_server->port();
            m_server->close();
            m_server->listen(QHostAddress::LocalHost, port);
        }
    }
    co_return response;
}

HttpResponse FakeBackOffice::respond(const RecordedRequest &request)
{
    const QString root = QLatin1String(apiRoot);
    QString apiPath = request.path;
    // Only a path below the root is shortened. One outside it keeps its full form, which the later
    // comparison with request.path uses to send it to notFound(), though an override may still
    // answer it first.
    if (apiPath.startsWith(root + QLatin1Char('/')))
        apiPath = apiPath.mid(root.size());
    if (const auto failure = m_failures.find(apiPath); failure != m_failures.end() && failure->second.count > 0) {
        --failure->second.count;
        return errorAnswer(failure->second.status, failure->second.code, failure->second.message);
    }
    if (const auto it = m_overrides.find(apiPath); it != m_overrides.end())
        return it->second(request);
    if (const auto it = m_overrides.find(QString()); it != m_overrides.end())
        return it->second(request);
    if (apiPath == request.path)
        return notFound();
    return defaultAnswer(apiPath, request);
}

HttpResponse FakeBackOffice::defaultAnswer(const QString &apiPath, const RecordedRequest &request)
{
    // value() throws on JSON that isn't an object, so a missing or malformed body is replaced by
    // an empty object and the lookups below fall back to their defaults.
    Json body = request.json();
    if (!body.is_object())
        body = Json::object();
    if (apiPath == QLatin1String("/ping") && request.method == "GET")
        return HttpResponse::json(200, Json{{"ok", true}, {"server_version", "17.0"}});
    if (request.method != "POST")
        return notFound();
    if (apiPath == QLatin1String("/login") || apiPath == QLatin1String("/enroll"))
        return signedIn(body, apiPath == QLatin1String("/enroll"));

    // Everything from here on needs the device token. Ping, login and enrolment are handled above
    // because a till has no token until one of the last two hands it out.
    if (request.header("authorization") != "Bearer " + m_credentials.deviceToken.toUtf8())
        return errorAnswer(401, QStringLiteral("invalid_token"), QStringLiteral("Invalid or revoked device token"));

    if (apiPath == QLatin1String("/auth/verify")) {
        if (body.value("login", "") != m_credentials.login.toStdString() ||
            body.value("password", "") != m_credentials.password.toStdString())
            return errorAnswer(200, QStringLiteral("invalid_credentials"), QStringLiteral("Wrong login or password"));
        return HttpResponse::json(
            200, Json{{"user", {{"id", 2}, {"name", "Administrator"}}}, {"is_manager", true}, {"employee_id", 1}});
    }
    if (apiPath == QLatin1String("/load"))
        return HttpResponse::json(200, generatedLoad(body.value("config_id", 1)));
    if (apiPath == QLatin1String("/images")) {
        Json images = Json::object();
        const Json ids = listIn(body, "ids");
        // JSON keys are strings, so dump() turns the number 12 into the key "12". Every id gets
        // the same picture, whether or not such a product exists.
        for (const Json &id : ids)
            images[id.dump()] = tinyPng;
        return HttpResponse::json(200, Json{{"images", images}});
    }
    if (apiPath == QLatin1String("/orders"))
        return uploadResults(apiPath, listIn(body, "orders"), true);
    if (apiPath == QLatin1String("/cash_moves"))
        return uploadResults(apiPath, listIn(body, "moves"), false);
    if (apiPath == QLatin1String("/kitchen_voids"))
        return uploadResults(apiPath, listIn(body, "voids"), false);
    if (apiPath == QLatin1String("/approvals"))
        return uploadResults(apiPath, listIn(body, "approvals"), false);
    if (apiPath == QLatin1String("/remote_orders/ack"))
        return uploadResults(apiPath, listIn(body, "results"), false);
    if (apiPath == QLatin1String("/session/open")) {
        const QString uuid = QString::fromStdString(body.value("local_uuid", ""));
        if (const auto it = m_refusals.find(uuid); it != m_refusals.end())
            return errorAnswer(200, it->second.first, it->second.second);
        const std::int64_t id = hold(apiPath, uuid, body);
        // Named in the order they were first opened; a session sent again keeps its name.
        const QString number = QString::number(m_sessionNames.size() + 1).rightJustified(5, u'0');
        const QString name = m_sessionNames.try_emplace(uuid, QStringLiteral("POS/") + number).first->second;
        return HttpResponse::json(200, Json{{"session_id", id}, {"name", name}});
    }
    if (apiPath == QLatin1String("/session/close")) {
        const QString uuid = QString::fromStdString(body.value("local_uuid", ""));
        if (const auto it = m_refusals.find(QStringLiteral("close:") + uuid); it != m_refusals.end())
            return errorAnswer(200, it->second.first, it->second.second);
        // Kept under the closing path, apart from the record of the opening with the same uuid, so
        // held() shows the two separately.
        hold(apiPath, uuid, body);
        return HttpResponse::json(200, Json{{"ok", true}});
    }
    if (apiPath == QLatin1String("/channel")) {
        if (m_channelQueue.empty())
            return HttpResponse::json(200, m_channelState);
        // Queued answers go out in the order they were queued, each once; after the last one the
        // standing state answers again.
        HttpResponse next = std::move(m_channelQueue.front());
        m_channelQueue.erase(m_channelQueue.begin());
        return next;
    }
    if (apiPath.startsWith(QLatin1String("/master/")))
        return savedMaster(apiPath, body);
    if (apiPath == QLatin1String("/employees"))
        return savedEmployee(body);
    return notFound();
}

HttpResponse FakeBackOffice::signedIn(const Json &body, bool enrolment)
{
    if (enrolment) {
        const QString token = QString::fromStdString(body.value("setup_token", ""));
        if (token != m_credentials.setupToken || m_usedSetupTokens.count(token) > 0)
            return errorAnswer(200, QStringLiteral("invalid_setup_file"),
                               QStringLiteral("This setup file is invalid, expired or already used"));
        // Marked only after the check succeeds, so a setup token works for one enrolment and is
        // refused the second time.
        m_usedSetupTokens.insert(token);
    } else if (body.value("login", "") != m_credentials.login.toStdString() ||
               body.value("password", "") != m_credentials.password.toStdString()) {
        return errorAnswer(200, QStringLiteral("invalid_credentials"), QStringLiteral("Wrong login or password"));
    }
    Json answer = {{"token", m_credentials.deviceToken},
                   {"user", {{"id", 2}, {"name", "Administrator"}, {"login", m_credentials.login}}},
                   {"company", {{"name", "Demo Company"}}},
                   {"server_version", "17.0"},
                   {"configs", m_configs},
                   {"device", {{"id", deviceIdFor(QString::fromStdString(body.value("device_uid", "")))}}}};
    if (enrolment && !m_configs.empty())
        answer["config_id"] = m_configs.front()["id"];
    return HttpResponse::json(200, answer);
}

std::int64_t FakeBackOffice::deviceIdFor(const QString &deviceUid)
{
    constexpr std::int64_t firstDeviceId = 7;
    // The first device gets 7, the next new uid 8, and a uid seen before keeps its number.
    // Counting from the map's size works because entries are only added or restored as a whole.
    return m_deviceIds.try_emplace(deviceUid, firstDeviceId + std::int64_t(m_deviceIds.size())).first->second;
}

// Holds what a later run needs to carry on: records, ids, names and the channel's standing state.
// Recorded requests, receipt counts, overrides, refusals and used setup tokens are not part of it.
Json FakeBackOffice::savedState() const
{
    Json masters = Json::array();
    for (const auto &[key, record] : m_masterRecords)
        masters.push_back(Json{{"model", key.first}, {"record", record}});
    return Json{{"next_id", m_nextId},       {"held", m_held},         {"held_ids", m_heldIds},
                {"master_records", masters}, {"devices", m_deviceIds}, {"sessions", m_sessionNames},
                {"channel", m_channelState}};
}

void FakeBackOffice::restoreState(const Json &state)
{
    // Read whole before anything is replaced, so that a state of another form leaves the office as it was.
    auto held = state.at("held").get<std::map<QString, std::map<QString, Json>>>();
    auto heldIds = state.at("held_ids").get<std::map<QString, std::map<QString, std::int64_t>>>();
    std::map<std::pair<QString, std::int64_t>, Json> masters;
    // The id is read from the record itself, as savedState() writes only the model beside it. A
    // missing key or wrong type throws here, before any member has changed.
    for (const Json &entry : state.at("master_records")) {
        const Json &record = entry.at("record");
        masters[{entry.at("model").get<QString>(), record.at("id").get<std::int64_t>()}] = record;
    }
    auto devices = state.at("devices").get<std::map<QString, std::int64_t>>();
    auto sessions = state.at("sessions").get<std::map<QString, QString>>();
    const std::int64_t nextId = state.at("next_id").get<std::int64_t>();
    Json channel = state.at("channel");
    if (!channel.is_object() || !channel.contains("control"))
        throw std::runtime_error("the control channel's state has no \"control\"");
    m_held = std::move(held);
    m_heldIds = std::move(heldIds);
    m_masterRecords = std::move(masters);
    m_deviceIds = std::move(devices);
    m_sessionNames = std::move(sessions);
    // Restored along with the records, so that new ids continue after those already given out.
    m_nextId = nextId;
    m_channelState = std::move(channel);
}

// Judges each record on its own: a refused one gets its code and message under its uuid while the
// rest are still held. The HTTP status is 200 either way, so the till has to read the result of
// each uuid.
HttpResponse FakeBackOffice::uploadResults(const QString &apiPath, const Json &records, bool withId)
{
    Json results = Json::object();
    for (const Json &record : records) {
        const QString uuid = record.is_object() ? record.value("uuid", Json("")).get<QString>() : QString();
        if (const auto it = m_refusals.find(uuid); it != m_refusals.end())
            results[uuid.toStdString()] = Json{{"code", it->second.first}, {"message", it->second.second}};
        else if (withId)
            results[uuid.toStdString()] = Json{{"ok", true}, {"id", hold(apiPath, uuid, record)}};
        else {
            hold(apiPath, uuid, record);
            results[uuid.toStdString()] = Json{{"ok", true}};
        }
    }
    return HttpResponse::json(200, Json{{"results", results}});
}

void FakeBackOffice::setMasterRecord(const QString &model, Json record)
{
    // Read before the record is moved away. at() throws when there is no id, as the record
    // couldn't be found again without one.
    const std::int64_t id = record.at("id").get<std::int64_t>();
    m_masterRecords[{model, id}] = std::move(record);
}

std::optional<Json> FakeBackOffice::masterRecord(const QString &model, std::int64_t id) const
{
    const auto it = m_masterRecords.find({model, id});
    if (it == m_masterRecords.end())
        return std::nullopt;
    // Built in place because Json converts implicitly from and to many types; this states plainly
    // that the record is the value inside the optional.
    return std::optional<Json>(std::in_place, it->second);
}

// Creates or edits one record: without an integer id it takes a new one, and with an id that isn't
// held it creates the record under that id. Only the fields in "values" change; the others keep
// their held value.
HttpResponse FakeBackOffice::savedMaster(const QString &apiPath, const Json &body)
{
    const QString model = apiPath.mid(QStringLiteral("/master/").size());
    const std::int64_t id =
        body.contains("id") && body["id"].is_number_integer() ? body["id"].get<std::int64_t>() : m_nextId++;
    Json record = Json::object();
    const auto held = m_masterRecords.find({model, id});
    if (held != m_masterRecords.end()) {
        record = held->second;
        // A till that sends no base date overwrites without a check. Saves all stamp the same
        // fixed write_date, so one save doesn't make the next conflict; a test gets a conflict by
        // seeding a record with another date through setMasterRecord(). The held record goes back
        // with the error.
        if (body.contains("base_write_date") && body["base_write_date"] != record.value("write_date", Json()))
            return errorAnswer(200, QStringLiteral("conflict"), QStringLiteral("The record was changed meanwhile"),
                               Json{{"record", record}});
    }
    record["id"] = id;
    const Json values = body.contains("values") ? body["values"] : Json::object();
    for (const auto &[key, value] : values.items())
        record[key] = value;
    // Like the back office: a picture given as "image_1920" is kept, and answered as its thumbnail "image_128"
    // (false once the picture is removed), which is the field the till reads.
    if (record.contains("image_1920")) {
        const bool kept = record["image_1920"].is_string();
        record.erase("image_1920");
        record["image_128"] = kept ? Json(tinyPng) : Json(false);
    }
    record["write_date"] = "2026-01-01 00:00:00";
    m_masterRecords[{model, id}] = record;
    return HttpResponse::json(200, Json{{"record", record}});
}

HttpResponse FakeBackOffice::savedEmployee(const Json &body)
{
    // Like the back office: it keeps the digests of the PIN and badge code it is sent, never the codes, and answers
    // with the whole stored employee (so an edit without a PIN keeps the current one).
    const std::int64_t id =
        body.contains("id") && body["id"].is_number_integer() ? body["id"].get<std::int64_t>() : m_nextId++;
    // Stored among the master records, so a load that has an "hr.employee" table shows the saved
    // employee through withHeldRecords().
    const QString model = QStringLiteral("hr.employee");
    const std::optional<Json> held = masterRecord(model, id);
    Json record = held ? *held : Json::object();
    record["id"] = id;
    const Json values = body.contains("values") ? body["values"] : Json::object();
    for (const auto &[key, value] : values.items()) {
        if (key == "pin" && value.is_string())
            record["_pin"] = sha1Hex(value.get<QString>());
        else if (key == "barcode" && value.is_string())
            record["_barcode"] = sha1Hex(value.get<QString>());
        else if (key == "role")
            record["_role"] = value;
        else
            record[key] = value;
    }
    record["write_date"] = "2026-01-01 00:00:00";
    m_masterRecords[{model, id}] = record;
    return HttpResponse::json(200, Json{{"employee", record}});
}

// A load leaves out what is archived, and a product taken off sale.
static bool offeredInLoad(const QString &model, const Json &record)
{
    // A record that lacks the field counts as active; only an explicit false hides it. The same
    // goes for "available_in_pos" below, which matters for products alone.
    if (record.value("active", Json(true)) == Json(false))
        return false;
    return model != QLatin1String("product.product") || record.value("available_in_pos", Json(true)) != Json(false);
}

// Overlays the saved records on a load, model by model. If the load has products 1, 2 and 3 while
// the office holds 2 as archived and a new 40, the result is 1, 3 and 40. Models without a table
// in the load are not added.
Json FakeBackOffice::withHeldRecords(Json load) const
{
    if (!load.is_object() || !load.contains("data") || !load["data"].is_object())
        return load;
    for (auto &[modelName, entry] : load["data"].items()) {
        if (!entry.is_object() || !entry.contains("data") || !entry["data"].is_array())
            continue;
        const QString model = QString::fromStdString(modelName);
        Json records = Json::array();
        std::set<std::int64_t> served;
        for (const Json &record : entry["data"]) {
            const Json id = record.is_object() ? record.value("id", Json()) : Json();
            // Without an integer id there is nothing to match a held record by, so the entry
            // passes through unchanged.
            if (!id.is_number_integer()) {
                records.push_back(record);
                continue;
            }
            // Noted even if the merged record is then left out. Otherwise the second loop could
            // bring it back, since a held record with only a few fields may not say that it is
            // archived.
            served.insert(id.get<std::int64_t>());
            if (const auto held = masterRecord(model, id.get<std::int64_t>())) {
                // The held record overlays the served one: what the till changed, and what the load adds.
                Json merged = record;
                for (const auto &[key, value] : held->items())
                    merged[key] = value;
                if (offeredInLoad(model, merged))
                    records.push_back(std::move(merged));
            } else {
                records.push_back(record);
            }
        }
        // Adds the records the load didn't have, such as those the till created.
        for (const auto &[key, record] : m_masterRecords) {
            if (key.first == model && served.count(key.second) == 0 && offeredInLoad(model, record))
                records.push_back(record);
        }
        entry["data"] = std::move(records);
    }
    return load;
}

Json FakeBackOffice::generatedLoad(std::int64_t configId) const
{
    Json answer = withHeldRecords(loadAnswer(configId, m_loadProducts));
    // Applied after the merge, so that it covers saved products too and replaces their own
    // write_date in the answer.
    if (m_productPictures || !m_productWriteDate.isEmpty()) {
        for (Json &product : answer["data"]["product.product"]["data"]) {
            if (m_productPictures)
                product["image_128"] = true;
            if (!m_productWriteDate.isEmpty())
                product["write_date"] = m_productWriteDate;
        }
    }
    return answer;
}

Json FakeBackOffice::masterData(int products)
{
    Json productRecords = Json::array();
    for (int i = 1; i <= products; ++i) {
        // Values follow from the number: product 12 costs 3.5 (1.5 + 2), is in category 3 (1 + 2)
        // and has the barcode 2000000000012. The category is between 1 and 5, matching the five
        // made below, and tax 1 is the only one defined; change them together.
        productRecords.push_back(Json{{"id", i},
                                      {"display_name", "Product " + std::to_string(i)},
                                      {"lst_price", 1.5 + i % 10},
                                      {"pos_categ_ids", {1 + i % 5}},
                                      {"taxes_id", {1}},
                                      {"barcode", std::to_string(2000000000000LL + i)},
                                      {"available_in_pos", true},
                                      {"write_date", "2026-01-01 00:00:00"}});
    }
    Json categories = Json::array();
    for (int i = 1; i <= 5; ++i)
        categories.push_back(Json{{"id", i}, {"name", "Category " + std::to_string(i)}, {"sequence", i}});
    // Each field list repeats the keys of its records, so a new key belongs in both places. A
    // model not listed here, such as "hr.employee", has no table for saved records to be merged
    // into.
    return Json{
        {"product.product",
         table(std::move(productRecords), {"id", "display_name", "lst_price", "pos_categ_ids", "taxes_id", "barcode",
                                           "available_in_pos", "write_date"})},
        {"pos.category", table(std::move(categories), {"id", "name", "sequence"})},
        {"account.tax",
         table(Json::array({Json{{"id", 1}, {"name", "VAT 15%"}, {"amount", 15.0}, {"price_include", false}}}),
               {"id", "name", "amount", "price_include"})},
        {"pos.payment.method", table(Json::array({Json{{"id", 1}, {"name", "Cash"}, {"is_cash_count", true}},
                                                  Json{{"id", 2}, {"name", "Card"}, {"is_cash_count", false}}}),
                                     {"id", "name", "is_cash_count"})},
        {"res.currency",
         table(Json::array({Json{{"id", 1}, {"name", "SAR"}, {"symbol", "SR"}}}), {"id", "name", "symbol"})},
    };
}

// The configuration id is only echoed; the tables depend on the number of products alone. Saved
// records aren't included here: generatedLoad() adds them.
Json FakeBackOffice::loadAnswer(std::int64_t configId, int products)
{
    return Json{{"config_id", configId},       {"session_id", 1},
                {"mode", "restaurant"},        {"settings", {{"max_offline_days", 0}}},
                {"recipes", Json::object()},   {"company_logo", tinyPng},
                {"data", masterData(products)}};
}

} // namespace zarvo::test
