#pragma once

#include "base/json.h"
#include "data/master_snapshot.h"
#include "sync/api_exception.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zarvo {

struct HttpClientAnswer;

// One till configuration (point of sale) that the back office offers.
struct PosConfigInfo {
    std::int64_t id = 0;
    QString name;
    bool isRestaurant = false;
    bool hasActiveSession = false;

    static PosConfigInfo fromJson(const Json &json);
    bool operator==(const PosConfigInfo &) const = default;
};

// The answer of sign-in and enrolment.
struct LoginResult {
    QString token;
    std::int64_t userId = 0;
    QString userName;
    QString login;
    QString companyName;
    QString serverVersion;
    std::vector<PosConfigInfo> configs;
    std::optional<std::int64_t> deviceId;
    std::optional<std::int64_t> configId;

    static LoginResult fromJson(const Json &json);
};

// The master-data answer.
struct LoadResult {
    std::int64_t configId = 0;
    std::int64_t sessionId = 0;
    std::optional<QString> mode;
    std::optional<Json> settings;
    std::optional<Json> recipes;
    // Base64 of the logo image.
    std::optional<QString> companyLogo;
    // Master data by model name, each model's records held apart as compact texts.
    MasterSnapshot data;

    // Takes the answer (decoded with its records held apart) apart rather than copying it: the master data runs to
    // many megabytes.
    static LoadResult fromAnswer(Json &&json, HeldRecords &&records);
};

// Received bytes and total bytes (below 1 when the server gives no size).
using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

struct ApiTimeouts {
    std::chrono::milliseconds connect{10000};
    // The longest silence while waiting for or reading an answer.
    std::chrono::milliseconds receive{180000};
};

// Told, on the event loop, what each request of a client showed about its server: `reached` true when the server
// answered (any answer but "404" and the gateway errors 502 to 504), false when it could not be reached (refused,
// closed before the answer, timed out, or a gateway's "no server behind me"). `baseUrl` is the client's normalised
// address. A certificate refusal and the other answers tell nothing.
using ReachObserver = std::function<void(const QString &baseUrl, bool reached)>;

// The till's client of the back office: one per server address and device token, immutable, and cheap to copy.
// Each call writes its request once and never again (see sendHttpRequest). Any number of requests may run at once; a
// request keeps the client's transport alive until it ends, so the object that started it may go away meanwhile.
class OdooApi {
public:
    using Timeouts = ApiTimeouts;

    explicit OdooApi(const QString &serverAddress, std::optional<QString> token = std::nullopt, Timeouts timeouts = {});

    static QString normalizeBaseUrl(const QString &address);
    // Answers longer than this many characters are decoded off the event loop.
    static constexpr qsizetype inlineDecodeLimit = 65536;
    // The most the answer of any call but `load` may hold once its compression is undone. A larger one fails with
    // tooLargeCode, and nothing more of it is read. The master data of a large shop runs past any such figure: the
    // "/load" answer is bounded only by the receive time-out.
    static constexpr qint64 maxAnswerBytes = 64 * 1024 * 1024;
    static QString tooLargeCode() { return QStringLiteral("answer_too_large"); }

    const QString &baseUrl() const;
    const std::optional<QString> &token() const;
    // The same client, telling `observer` what each of its requests showed about the server.
    OdooApi observed(ReachObserver observer) const;
    // The same client, holding the answers of every call but `load` to `bytes` rather than maxAnswerBytes.
    OdooApi withAnswerBound(qint64 bytes) const;

    // Sends one request under the API's root and gives the answer object, or throws ApiException.
    QCoro::Task<Json> request(QByteArray method, QString path, std::optional<Json> body = std::nullopt,
                              ProgressCallback onProgress = {}) const;

    QCoro::Task<Json> ping() const;
    QCoro::Task<LoginResult> login(QString deviceName, QString deviceUid, QString login, QString password) const;
    QCoro::Task<LoginResult> enroll(QString deviceName, QString deviceUid, QString setupToken) const;
    QCoro::Task<Json> verifyPassword(QString login, QString password) const;
    QCoro::Task<LoadResult> load(std::int64_t configId, ProgressCallback onProgress = {}) const;
    QCoro::Task<std::map<std::int64_t, QByteArray>> images(std::vector<std::int64_t> productIds) const;
    QCoro::Task<Json> pushOrders(Json orders) const;
    QCoro::Task<Json> pushCashMoves(Json moves) const;
    QCoro::Task<Json> pushKitchenVoids(Json voids) const;
    QCoro::Task<Json> pushApprovals(Json approvals) const;
    QCoro::Task<Json> ackRemoteOrders(Json acknowledgements) const;
    QCoro::Task<Json> channel(bool acceptOrders, std::int64_t controlVersion, int hold, std::optional<Json> info,
                              QString noticesHash) const;
    QCoro::Task<Json> saveMaster(QString model, Json values, std::optional<QString> baseWriteDate = std::nullopt,
                                 std::optional<std::int64_t> id = std::nullopt) const;
    QCoro::Task<Json> saveEmployee(Json values, std::optional<std::int64_t> id = std::nullopt) const;

    // Decodes an answer's text; none for text that is not JSON, FormatException for JSON nested deeper than the till
    // reads. Large texts go to a background worker, which also frees them.
    static QCoro::Task<std::optional<Json>> decode(QByteArray text);
    // Whether `text` (UTF-8) holds more characters than are decoded inline.
    static bool decodesInBackground(const QByteArray &text);

    struct Transport;

private:
    // Sends one request under the API's root and gives the answer as received, or throws ApiException for a
    // failure of the transport. `bounded`: the answer is held to the client's answer bound; otherwise only the
    // receive time-out ends it.
    QCoro::Task<HttpClientAnswer> send(QByteArray method, QString path, std::optional<Json> body,
                                       ProgressCallback onProgress, bool bounded = true) const;
    QCoro::Task<Json> upload(QString path, const char *key, Json records) const;

    std::shared_ptr<const Transport> m_transport;
};

} // namespace zarvo
