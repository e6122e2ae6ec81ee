/*
 * Gives tests a waiter server on loopback and a small HTTP client to question it. A request built
 * by requestBytes goes out through sendRaw, which runs the event loop until the server closes, and
 * parseAnswer turns the received bytes into a WireAnswer. WaiterFixture fills the store with
 * staff, a floor, a table and a category, and hands the server callbacks that read or record the
 * fixture's own members. The constructor starts no server, so startServer must run before call,
 * get, post, login or signIn, which all use the port it stores.
 */
#pragma once

#include "printing/print_service_fixture.h"
#include "support/run_task.h"

#include "base/json.h"
#include "base/sha1.h"
#include "data/catalog_tables.h"
#include "net/http_server.h"
#include "waiter/waiter_server.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace zarvo::test {

// What came back over the socket.
struct WireAnswer {
    // Stays 0 as well when the status line has no second word or that word is not a number.
    int status = 0;
    // The status line's reason phrase.
    QByteArray reason;
    // In the order received, with repeated names kept as separate entries.
    HttpHeaders headers;
    QByteArray body;

    // The first match wins. A missing header and one with an empty value both give an empty array.
    QByteArray header(QByteArrayView name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    // A body that does not parse gives a null Json, so a comparison in a test fails instead of an
    // empty optional being read.
    Json json() const
    {
        std::optional<Json> parsed = parseJson(QByteArrayView(body));
        return parsed ? *parsed : Json();
    }
    // An answer without an "error" member gives "", which is how tests state that a request
    // succeeded.
    std::string code() const
    {
        const Json parsed = json();
        return parsed.is_object() && parsed.contains("error") ? parsed["error"].value("code", "") : "";
    }
};

// The answer in what a client received; status 0 when no whole head came.
inline WireAnswer parseAnswer(const QByteArray &received)
{
    WireAnswer answer;
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return answer;
    // Splitting at the line feed leaves the carriage return on each line; the trimming below
    // removes it.
    const QList<QByteArray> lines = received.left(headEnd).split('\n');
    const QList<QByteArray> status = lines.front().trimmed().split(' ');
    // "HTTP/1.1 404 Not Found" splits into four words: the second gives 404, and those from the
    // third on are joined again as "Not Found".
    answer.status = status.size() > 1 ? status[1].toInt() : 0;
    answer.reason = lines.front().trimmed().split(' ').mid(2).join(' ');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Only the first colon divides, so a value may hold colons itself. Lines with no colon or
        // no name before it are skipped.
        if (colon > 0)
            answer.headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    answer.body = received.mid(headEnd + 4);
    return answer;
}

// Writes the bytes as they stand to the port on loopback and reads the answer until the server closes. Runs the
// event loop meanwhile, so a server on this thread answers; a connection that is refused gives status 0.
inline WireAnswer sendRaw(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    QEventLoop loop;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    // Qt reports the server's close as an error too, and disconnected follows it, so that case is
    // left to the handler above. A refused connection never reaches disconnected and has to end
    // the loop here.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            loop.quit();
    });
    // Keeps a server that never closes from hanging the test; whatever has arrived by then is
    // parsed.
    QTimer::singleShot(std::chrono::seconds(60), &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    received += socket.readAll();
    return parseAnswer(received);
}

inline QByteArray requestBytes(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                               const HttpHeaders &headers)
{
    // sendRaw reads until the server closes, so the request asks for the connection not to be kept
    // alive.
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    // A POST with an empty body still states its length, as Content-Length: 0.
    if (!body.isEmpty() || method == "POST")
        out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

// A till with staff, a second floor and product pictures, and a waiter server on a loopback port with a clock
// and a random source the test drives.
class WaiterFixture : public PrintServiceFixture {
protected:
    static constexpr std::int64_t kSaraId = 21;  // waiter, PIN 1234
    static constexpr std::int64_t kOmarId = 22;  // manager, PIN 9999
    static constexpr std::int64_t kMonaId = 23;  // cashier, PIN 1111
    static constexpr std::int64_t kNadiaId = 24; // waiter without a PIN
    static constexpr std::int64_t kGardenTableId = 6;

    WaiterFixture()
    {
        // The store receives the SHA-1 of the PIN, not the PIN; without a PIN the hash stays null.
        const auto employee = [this](std::int64_t id, const char *name, std::optional<QString> pin, const char *role) {
            db().insert(EmployeesCompanion::insert(QString::fromUtf8(name), id, std::nullopt,
                                                   pin ? std::optional(sha1Hex(*pin)) : std::nullopt, std::nullopt,
                                                   QString::fromUtf8(role)));
        };
        employee(kSaraId, "Sara", QStringLiteral("1234"), "waiter");
        employee(kOmarId, "Omar", QStringLiteral("9999"), "manager");
        employee(kMonaId, "Mona", QStringLiteral("1111"), "cashier");
        employee(kNadiaId, "Nadia", std::nullopt, "waiter");
        db().insert(RestaurantFloorsCompanion::insert(QStringLiteral("Garden"), 2, std::int64_t(2)));
        db().insert(RestaurantTablesCompanion::insert(2, 3, kGardenTableId, 2));
        db().insert(
            PosCategoriesCompanion::insert(QStringLiteral("Drinks"), std::int64_t(5), std::nullopt, std::int64_t(1)));
        // Puts the coffee into the Drinks category inserted above with id 5.
        setCategories(kCoffeeId, QStringLiteral("[5]"));
    }

    // The callbacks read the members at the moment of each call, so a test can move the clock or
    // switch the kitchen setting while the server runs. A test may also replace single callbacks
    // before passing the result to startServer.
    WaiterServer::Collaborators collaborators()
    {
        WaiterServer::Collaborators with;
        with.page = [] { return QByteArrayLiteral("<!DOCTYPE html><title>phone</title>"); };
        with.autoKitchen = [this] { return m_autoKitchen; };
        with.kitchen = [this](QString orderUuid) { return kitchen(std::move(orderUuid)); };
        with.events = [this](const WaiterOrderEvent &event) { m_events.push_back(event); };
        with.clock = [this] { return m_monotonic; };
        // Bytes count up across calls: a first request for 4 gives 1, 2, 3, 4 and the next starts
        // at 5, so successive draws differ yet repeat from run to run.
        with.random = [this](int count) {
            QByteArray bytes(count, char(0));
            for (char &b : bytes)
                b = char(++m_randomCount);
            return bytes;
        };
        return with;
    }

    // Starts a server on a free loopback port, in place of any earlier one.
    void startServer() { startServer(collaborators()); }
    // The new server works over the same store, so what an earlier one stored is still there. Port
    // 0 lets the system choose, hence the port is read only after start.
    void startServer(WaiterServer::Collaborators with)
    {
        if (m_server)
            m_server->stop();
        m_server = WaiterServer::create(db(), sell(), std::move(with));
        m_server->start(0, QHostAddress::LocalHost);
        m_port = quint16(*m_server->port());
    }

    // The call is recorded before the failure is raised, so failed sends count in m_kitchenCalls
    // too. The exception reaches whoever awaits the task.
    QCoro::Task<> kitchen(QString orderUuid)
    {
        m_kitchenCalls.push_back(orderUuid);
        if (m_kitchenFailure)
            throw KitchenSendError(m_kitchenFailure->toStdString());
        co_return;
    }

    WireAnswer call(const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
                    const HttpHeaders &headers = {})
    {
        return sendRaw(m_port, requestBytes(method, path, body, headers));
    }
    WireAnswer get(const QByteArray &path, const QString &token)
    {
        return call("GET", path, {}, {{"Authorization", "Bearer " + token.toUtf8()}});
    }
    WireAnswer post(const QByteArray &path, const Json &body, const QString &token)
    {
        return call("POST", path, toJsonBytes(body), {{"Authorization", "Bearer " + token.toUtf8()}});
    }
    // The PIN is a Json so that tests can send it as text or as a number.
    WireAnswer login(std::int64_t employeeId, const Json &pin)
    {
        const Json body{{"employee_id", employeeId}, {"pin", pin}};
        return call("POST", "/api/login", toJsonBytes(body));
    }
    // A refused sign-in is reported but does not stop the test, as a function returning a value
    // cannot use ASSERT; the token is then empty.
    QString signIn(std::int64_t employeeId = kSaraId, const char *pin = "1234")
    {
        const WireAnswer answer = login(employeeId, pin);
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        return QString::fromStdString(answer.json().value("token", ""));
    }
    // The guests pay the bill in cash, in full.
    void pay(const QString &orderUuid)
    {
        sell().addPayment(orderUuid, paymentMethod(kCashMethodId), sell().order(orderUuid).amountTotal);
        sell().validate(orderUuid);
    }
    static Json orderBody(const std::string &uuid, std::int64_t tableId, Json lines)
    {
        return Json{{"uuid", uuid}, {"table_id", tableId}, {"lines", std::move(lines)}};
    }

    // Moves only when a test adds to it, so lockouts and token lifetimes can be checked to the
    // second without waiting.
    std::chrono::milliseconds m_monotonic{1'000'000};
    // Total of random bytes handed out; still 0 means that no token was drawn.
    int m_randomCount = 0;
    bool m_autoKitchen = false;
    // When set, each kitchen send fails with this text.
    std::optional<QString> m_kitchenFailure;
    std::vector<QString> m_kitchenCalls;
    std::vector<WaiterOrderEvent> m_events;
    std::shared_ptr<WaiterServer> m_server;
    quint16 m_port = 0;
};

} // namespace zarvo::test
