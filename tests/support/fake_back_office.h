#pragma once

#include "base/json.h"
#include "net/http_server.h"
#include "support/gate.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zarvo::test {

// One request as the fake back office received it.
struct RecordedRequest {
    QByteArray method;
    // The full path, API root included.
    QString path;
    QByteArray query;
    HttpHeaders headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // The body as JSON; null when it is not JSON.
    Json json() const;
};

// A back office on loopback for tests. Every endpoint of the API answers with sensible defaults: sign-in and
// enrolment against `credentials()`, the device token checked on the other endpoints, a generated master-data load,
// uploads accepted record by record unless told otherwise, and an immediate control-channel answer. A test overrides
// any path with `on` or `answer`, and reads back every request with `requests`.
class FakeBackOffice : public QObject {
public:
    enum class Scheme { Http, Https };
    using Handler = std::function<HttpResponse(const RecordedRequest &)>;

    struct Credentials {
        QString login = QStringLiteral("admin");
        QString password = QStringLiteral("secret");
        QString setupToken = QStringLiteral("setup-token-1");
        // Issued by sign-in and enrolment, and required by every other endpoint but "/ping".
        QString deviceToken = QStringLiteral("device-token-1");
    };

    static constexpr const char *apiRoot = "/vantrel/v1";

    explicit FakeBackOffice(Scheme scheme = Scheme::Http, QObject *parent = nullptr);
    ~FakeBackOffice() override;

    // The server address as a user would type it: scheme, 127.0.0.1 and the port.
    QString address() const;
    quint16 port() const;
    HttpServer &server() { return *m_server; }

    const std::vector<RecordedRequest> &requests() const { return m_requests; }
    // Requests to one path under the API root ("/login").
    std::vector<RecordedRequest> requestsTo(const QString &apiPath) const;
    const RecordedRequest &lastRequest() const;
    void clearRequests() { m_requests.clear(); }

    // Replaces the answer of one path under the API root; an empty path ("") answers every path not otherwise set.
    void on(const QString &apiPath, Handler handler);
    void answer(const QString &apiPath, int status, const Json &body);
    void answerRaw(const QString &apiPath, int status, const QByteArray &body,
                   const QByteArray &contentType = "text/html");
    // An error object in a 200 answer, the way the back office refuses.
    void answerError(const QString &apiPath, const QString &code, const QString &message, int status = 200);
    void clearOverrides() { m_overrides.clear(); }
    // Holds every answer this long before sending it.
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    // Holds every answer from now on until releaseAnswers(): a test decides when a slow server answers.
    void holdAnswers() { m_answersHeld = true; }
    // Sends the held answers and stops holding.
    void releaseAnswers();
    // Called with each request as it arrives, before any answer is held.
    void whenRequested(std::function<void(const RecordedRequest &)> observer) { m_observer = std::move(observer); }

    Credentials &credentials() { return m_credentials; }
    // The configurations offered by sign-in and enrolment.
    std::vector<Json> &configs() { return m_configs; }
    // The number of products in the generated "/load" answer.
    void setLoadProducts(int count) { m_loadProducts = count; }
    // Every generated product has a picture in the back office ("/images" answers a tiny PNG for any id).
    void setProductPictures(bool on) { m_productPictures = on; }
    // The write date of every generated product.
    void setProductWriteDate(const QString &writeDate) { m_productWriteDate = writeDate; }
    // Setup tokens that enrolled once and are refused from then on.
    const std::set<QString> &usedSetupTokens() const { return m_usedSetupTokens; }
    // A record the back office holds: a write to it that carries another base write date than the record's
    // "write_date" is refused with "conflict" and the record in the error's data.
    // Records the till saves ("/master/<model>", "/employees") are held the same way, new ones included, and every
    // held record is served by later loads in the models the load answer has (an archived one no longer).
    void setMasterRecord(const QString &model, Json record);
    std::optional<Json> masterRecord(const QString &model, std::int64_t id) const;
    // A "/load" answer with the held records in it: each overlays the served record with its id, or is added.
    Json withHeldRecords(Json load) const;
    // Refuses the record with this uuid in any upload answer; a session's opening is refused by its local uuid and
    // its closing by "close:" and its local uuid.
    void refuseRecord(const QString &uuid, const QString &code, const QString &message);
    // Accepts again a record refused before.
    void acceptRecord(const QString &uuid) { m_refusals.erase(uuid); }
    // The next `count` requests to one upload path fail as a whole with this error; nothing of them is applied.
    void failRequests(const QString &apiPath, int count, const QString &code, const QString &message, int status = 200);
    // The next `count` requests to one path are applied, then their connection is cut before the answer is written,
    // the way an answer lost on the network looks to the till.
    void dropAnswers(const QString &apiPath, int count);
    // The records the back office holds from one upload path, by uuid ("/session/open" and "/session/close" by
    // local uuid). The uuid is the back office's idempotency key: a record sent again is not stored again and an
    // order or session keeps the id it was first given.
    const std::map<QString, Json> &held(const QString &apiPath) const;
    // How many times a record with this uuid was received and accepted on one path.
    int timesReceived(const QString &apiPath, const QString &uuid) const;

    // Holds the answers to one path under the API root from now on, until releaseAnswersTo(): a test decides when
    // that slow request ends while the others answer.
    void holdAnswersTo(const QString &apiPath) { m_heldPaths.insert(apiPath); }
    void releaseAnswersTo(const QString &apiPath);
    // How many requests to that path wait for their answer to be released.
    int heldAnswersTo(const QString &apiPath) const;

    // The answers of the next polls, oldest first; once used up, the channel answers `channelState()`.
    void queueChannelAnswer(Json answer);
    // Any answer for one poll: a failure status, text that is not JSON.
    void queueChannelResponse(HttpResponse response);
    // How many polls are being held right now.
    int heldPolls() const { return int(m_heldPolls.size()); }
    // Every acknowledgement the polls carried ("info" -> "ack"), in the order received.
    const std::vector<Json> &channelAcks() const { return m_channelAcks; }
    // Holds a poll like the real back office: until an answer is queued or the poll's "hold" seconds have passed.
    // Off by default, so that a poll answers at once.
    void setHoldChannel(bool hold) { m_holdChannel = hold; }
    Json &channelState() { return m_channelState; }

    // The device id that sign-in and enrolment give the till with this device uid: each device its own, the first
    // one 7, and the same one again when the same device signs in again.
    std::int64_t deviceIdFor(const QString &deviceUid);
    // What the back office holds, so that a server stopped and started again continues where it was: the records
    // received with the ids it gave them, the master records, the devices and session names it gave, and the
    // control channel's state. `restoreState` takes what `savedState` gave; on a state of another form it throws
    // (a std::exception) and keeps what it held.
    Json savedState() const;
    void restoreState(const Json &state);

    // Master data in the form of "/load": products, categories, taxes and payment methods.
    static Json masterData(int products);
    static Json loadAnswer(std::int64_t configId, int products);

private:
    QCoro::Task<HttpResponse> handle(HttpRequest request);
    HttpResponse respond(const RecordedRequest &request);
    HttpResponse defaultAnswer(const QString &apiPath, const RecordedRequest &request);
    HttpResponse signedIn(const Json &body, bool enrolment);
    HttpResponse savedMaster(const QString &apiPath, const Json &body);
    HttpResponse savedEmployee(const Json &body);
    Json generatedLoad(std::int64_t configId) const;
    // Orders are answered with the id the back office gave them.
    HttpResponse uploadResults(const QString &apiPath, const Json &records, bool withId);
    // Stores a record under its uuid once; gives the id it holds it by.
    std::int64_t hold(const QString &apiPath, const QString &uuid, const Json &record);

    std::unique_ptr<HttpServer> m_server;
    Scheme m_scheme;
    std::vector<RecordedRequest> m_requests;
    std::map<QString, Handler> m_overrides;
    std::chrono::milliseconds m_delay{0};
    Credentials m_credentials;
    std::vector<Json> m_configs;
    int m_loadProducts = 20;
    std::map<QString, std::pair<QString, QString>> m_refusals;
    struct Failure {
        int count = 0;
        int status = 200;
        QString code;
        QString message;
    };
    std::map<QString, Failure> m_failures;
    std::map<QString, int> m_drops;
    std::map<QString, std::map<QString, Json>> m_held;
    std::map<QString, std::map<QString, std::int64_t>> m_heldIds;
    std::map<QString, std::map<QString, int>> m_received;
    std::vector<HttpResponse> m_channelQueue;
    std::vector<Json> m_channelAcks;
    std::set<QString> m_heldPaths;
    std::vector<std::pair<QString, Gate *>> m_heldPathAnswers;
    bool m_holdChannel = false;
    bool m_answersHeld = false;
    std::function<void(const RecordedRequest &)> m_observer;
    // The gates that held answers and held polls wait on; each belongs to the request waiting on it.
    std::vector<Gate *> m_heldAnswers;
    std::vector<Gate *> m_heldPolls;
    Json m_channelState;
    std::int64_t m_nextId = 1000;
    // Device ids by device uid, and session names ("POS/00001", counted) by the session's local uuid.
    std::map<QString, std::int64_t> m_deviceIds;
    std::map<QString, QString> m_sessionNames;
    bool m_productPictures = false;
    QString m_productWriteDate;
    std::set<QString> m_usedSetupTokens;
    std::map<std::pair<QString, std::int64_t>, Json> m_masterRecords;
};

} // namespace zarvo::test
