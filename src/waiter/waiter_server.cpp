#include "waiter/waiter_server.h"

#include "data/app_database.h"
#include "data/master_tables.h"
#include "data/sales_tables.h"
#include "data/settings_tables.h"
#include "domain/pricing.h"
#include "printing/receipt_data_records.h"
#include "sell/cashier.h"
#include "sell/line_taxes.h"
#include "sell/pos_settings.h"
#include "sell/sell_exception.h"
#include "sync/failure_text.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QDebug>
#include <QHostInfo>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <set>
#include <unordered_map>
#include <utility>

namespace zarvo {

namespace {

using std::chrono::milliseconds;

const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
const QString kDraft = QStringLiteral("draft");
const QString kProductModel = QStringLiteral("product.product");

// Each line of the phone is checked on its own first, before anything is written; the sales engine checks the
// lines again as they are stored, merged with what the bill holds.
constexpr double maxLineAmount = WaiterLineBounds::maxAmount;
constexpr double maxLineQty = WaiterLineBounds::maxQty;

// Only these roles serve tables from a phone.
bool servesTables(const Employee &employee)
{
    return employee.role == QLatin1String("waiter") || employee.role == QLatin1String("manager");
}

// A refusal that is answered as an error body.
struct HttpError {
    int status;
    QString code;
    QString message;
};

HttpResponse answer(int status, const Json &body)
{
    HttpResponse response = HttpResponse::json(status, body);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

HttpResponse errorAnswer(int status, const QString &code, const QString &message = {})
{
    return answer(status, Json{{"error", {{"code", code}, {"message", message}}}});
}

[[noreturn]] void refuse(int status, const char *code, const QString &message = {})
{
    throw HttpError{status, QString::fromLatin1(code), message};
}

// The answer to a failed request; failures that are not the client's or the sales rules' are logged.
HttpResponse refusalOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError &e) {
        return errorAnswer(e.status, e.code, e.message);
    } catch (const SellException &e) {
        return errorAnswer(409, e.code(), e.message());
    } catch (const WaiterLineTooLarge &e) {
        return errorAnswer(400, QStringLiteral("bad_request"), QString::fromUtf8(e.what()));
    } catch (...) {
        const QString text = failureText(failure);
        qDebug().noquote() << "Waiter server error: " + text;
        return errorAnswer(500, QStringLiteral("server_error"), text);
    }
}

// The body as a JSON object, refused as the client's error otherwise.
Json bodyObject(const HttpRequest &request)
{
    if (request.bodyTooLarge)
        refuse(413, "too_large");
    std::optional<Json> body;
    try {
        body = parseJson(QByteArrayView(request.body));
    } catch (const JsonDepthError &) {
        body.reset();
    }
    if (!body || !body->is_object())
        refuse(400, "bad_request", QStringLiteral("The body must be a JSON object."));
    return std::move(*body);
}

// A whole decimal number, sign allowed, nothing else around it.
std::optional<std::int64_t> decimalId(const QString &text)
{
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && c == QLatin1Char('-') && text.size() > 1))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

Json nullable(const std::optional<QString> &text)
{
    return text ? Json(*text) : Json(nullptr);
}

std::vector<std::int64_t> categoryIds(const Product &product)
{
    try {
        return parseIdList(product.posCategIds, "The product's categories");
    } catch (const std::exception &) {
        return {};
    }
}

// The product's taxes in the order its record lists them; none when the list cannot be read.
std::vector<std::int64_t> taxIds(const Product &product)
{
    try {
        return parseIdList(product.taxIds, "The product's taxes");
    } catch (const std::exception &) {
        return {};
    }
}

// Whether the line, priced as the sales engine will price it (with every tax, fixed per-unit ones included), stays
// within the amounts a till keeps.
bool lineAmountFits(const Product &product, double qty, const TaxRulesById &taxes)
{
    try {
        const LineAmounts amounts = Pricing().line(Decimal(), Pricing::dec(product.lstPrice), Pricing::dec(qty),
                                                   taxRulesOf(product.taxIds, taxes));
        return amounts.subtotal.abs().toDouble() < maxLineAmount &&
               amounts.subtotalIncl.abs().toDouble() < maxLineAmount;
    } catch (const std::exception &) {
        // A price or a tax the arithmetic cannot take (not a number, included taxes of -100 %).
        return false;
    }
}

QByteArray imageType(const QByteArray &bytes)
{
    const bool jpeg = bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8;
    return jpeg ? QByteArrayLiteral("image/jpeg") : QByteArrayLiteral("image/png");
}

// The names a phone may give this machine by: its host name, alone, with its domain or as announced on the local
// link, and "localhost". Lower case.
QStringList namesOfThisMachine()
{
    QStringList names{QStringLiteral("localhost")};
    const QString host = QHostInfo::localHostName().toLower();
    if (!host.isEmpty()) {
        names << host << host + QStringLiteral(".local");
        const QString domain = QHostInfo::localDomainName().toLower();
        if (!domain.isEmpty())
            names << host + QLatin1Char('.') + domain;
    }
    return names;
}

// Whether a request's Host names this machine: an address literal (with or without a port) or one of its names.
// Any other name is a page elsewhere that pointed its own name at the till's address.
bool hostIsOurs(QByteArrayView value, const QStringList &names)
{
    const QByteArray host = value.trimmed().toByteArray();
    QByteArray name;
    QByteArray port;
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf(']');
        if (close < 0)
            return false;
        const QHostAddress address(QString::fromLatin1(host.mid(1, close - 1)));
        if (address.protocol() != QAbstractSocket::IPv6Protocol)
            return false;
        const QByteArray rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            return false;
        port = rest.mid(1);
    } else {
        const qsizetype colon = host.indexOf(':');
        if (colon >= 0 && host.indexOf(':', colon + 1) >= 0)
            return false;
        name = colon < 0 ? host : host.left(colon);
        port = colon < 0 ? QByteArray() : host.mid(colon + 1);
        if (name.isEmpty())
            return false;
    }
    if (!port.isEmpty() || host.endsWith(':')) {
        if (port.isEmpty() || port.size() > 5)
            return false;
        for (const char c : port) {
            if (c < '0' || c > '9')
                return false;
        }
    }
    if (name.isEmpty())
        return true; // a bracketed IPv6 literal
    if (name.endsWith('.'))
        name.chop(1);
    const QString text = QString::fromLatin1(name).toLower();
    if (QHostAddress(text).protocol() == QAbstractSocket::IPv4Protocol)
        return true;
    return names.contains(text);
}

// The store's record of a phone's order: the answer it was given, and when it was stored.
QString orderKey(const QString &uuid)
{
    return WaiterServer::orderKeyPrefix() + uuid;
}

QString orderRecord(const Json &reply, const QDateTime &at)
{
    const Json record{{"at", at.toUTC().toString(Qt::ISODateWithMs)}, {"answer", reply}};
    return QString::fromUtf8(toJsonBytes(record));
}

// Whether an order's body carries members only the phone page sends: without "page_version", it comes from a page
// before the versions. A body without any of them is another caller's, taken as the API says.
bool fromAnEarlierPage(const Json &body)
{
    for (const char *member : {"service", "taken_at", "joins_next_service", "page"}) {
        if (body.contains(member))
            return true;
    }
    return false;
}

bool isPagePath(const QString &path)
{
    return path == QLatin1String("/") || path == QLatin1String("/index.html");
}

// Where a phone reaches this machine without a name: the address and port the request arrived on, as a link; empty
// when the connection does not tell.
QString addressLink(const HttpRequest &request)
{
    QHostAddress address = request.localAddress;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    if (address.isNull() || request.localPort == 0)
        return {};
    address.setScopeId(QString());
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    return QStringLiteral("http://%1:%2/").arg(host).arg(request.localPort);
}

// What a phone's browser shows when it asked for the page by a name this machine does not go by (a router's ".lan"
// name, an alias): the address to open instead, in English and Arabic, in the phone page's colours. It carries
// nothing else of the till.
HttpResponse misdirectedPage(const QString &link)
{
    static const char *const page = R"(<!DOCTYPE html>
<html lang="en" dir="ltr">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">
<meta name="theme-color" content="#0f766e">
<title>Zarvo POS · Waiter</title>
<style>
* { box-sizing: border-box; }
html, body { margin: 0; }
body {
  font: 16px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", "Noto Naskh Arabic", Tahoma, sans-serif;
  color: #0f172a; background: #f1f5f9;
}
.bar { display: flex; align-items: center; gap: 10px; padding: 10px 12px; background: #0f766e; color: #fff;
  box-shadow: 0 2px 8px rgba(15,23,42,.18); }
.logo { width: 34px; height: 34px; border-radius: 10px; background: #fff; color: #0f766e; display: grid;
  place-items: center; font-weight: 900; }
.bar h1 { margin: 0; font-size: 18px; }
main { max-width: 560px; margin: 0 auto; padding: 14px 12px; }
.card { background: #fff; border-radius: 16px; padding: 16px; margin-bottom: 12px;
  box-shadow: 0 1px 2px rgba(15,23,42,.06), 0 4px 14px rgba(15,23,42,.08); }
h2 { margin: 0 0 6px; font-size: 19px; }
p { margin: 0 0 12px; color: #334155; }
.go { display: flex; align-items: center; justify-content: center; height: 56px; border-radius: 16px;
  background: #0f766e; color: #fff; font-weight: 700; font-size: 17px; text-decoration: none; direction: ltr;
  box-shadow: 0 6px 18px rgba(15,118,110,.35); }
</style>
</head>
<body>
<div class="bar"><div class="logo">Z</div><h1>Zarvo POS</h1></div>
<main>
<div class="card" id="en">
<h2>Open the till by its address</h2>
<p>This phone reached the till by a name the till does not answer to. Open this address instead, and keep it as the bookmark:</p>
<a class="go" id="address" href="%1">%1</a>
</div>
<div class="card" id="ar" lang="ar" dir="rtl">
<h2>افتح الكاشير بعنوانه</h2>
<p>وصل هذا الهاتف إلى الكاشير باسم لا يجيب عليه الكاشير. افتح هذا العنوان بدلًا منه واحفظه في المفضلة:</p>
<a class="go" href="%1">%1</a>
</div>
</main>
</body>
</html>
)";
    HttpResponse response =
        HttpResponse::text(421, QString::fromUtf8(page).arg(link.toHtmlEscaped()).toUtf8(), "text/html; charset=utf-8");
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

} // namespace

namespace {

// Tells the retries of an order that its first attempt has an answer.
class AnswerReady : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void ready();
};

} // namespace

// Lives while an order is being imported; a retry of its uuid waits here for the first attempt's answer.
struct WaiterServer::PendingOrder {
    AnswerReady signal;
    std::optional<HttpResponse> response;

    // Every retry gets its own copy: returning the shared answer itself would let the first retry to resume
    // move it out from under the others.
    QCoro::Task<HttpResponse> answer()
    {
        while (!response) {
            auto ready = qCoro(&signal, &AnswerReady::ready);
            co_await ready;
        }
        HttpResponse copy = *response;
        co_return copy;
    }
    void settle(HttpResponse value)
    {
        response = std::move(value);
        Q_EMIT signal.ready();
    }
};

struct WaiterServer::KitchenRun {
    AnswerReady signal;
    std::optional<HttpResponse> response;
};

KitchenSendError::KitchenSendError(const QStringList &failures)
    : std::runtime_error(failures.join(QStringLiteral("; ")).toStdString())
{
}

WaiterServer::WaiterServer(AppDatabase &database, SellService &sell, Collaborators collaborators)
    : m_database(database), m_sell(sell), m_with(std::move(collaborators))
{
    if (!m_with.configId) {
        m_with.configId = [&database]() -> std::optional<std::int64_t> {
            const std::optional<ServerProfile> profile = database.getProfile();
            return profile ? profile->configId : std::nullopt;
        };
    }
    if (!m_with.autoKitchen)
        m_with.autoKitchen = [] { return false; };
    if (!m_with.frozen) {
        m_with.frozen = [&database] {
            return database.getValue(QStringLiteral("control.frozen")) == QStringLiteral("1");
        };
    }
    if (!m_with.clock)
        m_with.clock = &WaiterServer::steadyNow;
    if (!m_with.random)
        m_with.random = &WaiterServer::secureRandomBytes;
    if (!m_with.page)
        m_with.page = []() -> QByteArray { throw std::runtime_error("No phone page"); };
    if (!m_with.wallClock)
        m_with.wallClock = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_with.hostNames)
        m_with.hostNames = &namesOfThisMachine;
    m_hostNames = m_with.hostNames();
    m_hostNamesReadAt = m_with.clock();
}

WaiterServer::~WaiterServer() = default;

std::shared_ptr<WaiterServer> WaiterServer::create(AppDatabase &database, SellService &sell,
                                                   Collaborators collaborators)
{
    return std::shared_ptr<WaiterServer>(new WaiterServer(database, sell, std::move(collaborators)));
}

milliseconds WaiterServer::steadyNow()
{
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

QByteArray WaiterServer::secureRandomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator *source = QRandomGenerator::system();
    for (char &byte : bytes)
        byte = char(source->bounded(256));
    return bytes;
}

void WaiterServer::start(int port, const QHostAddress &address)
{
    if (m_http)
        return;
    std::weak_ptr<WaiterServer> weak = weak_from_this();
    auto http = std::make_unique<HttpServer>([weak](HttpRequest request) -> QCoro::Task<HttpResponse> {
        // Stopped and dropped while the request arrived: without a server, it is answered 503.
        return handle(weak.lock(), std::move(request));
    });
    http->setMaxBodySize(maxBodyBytes);
    http->setMaxConnectionsPerAddress(maxConnectionsPerAddress);
    // Phones' browsers always name the host; a request that names none is not judged by a Host it lacks.
    http->setHostRequired(true);
    if (m_with.connectionTimeout) {
        http->setIdleTimeout(*m_with.connectionTimeout);
        http->setRequestDeadline(*m_with.connectionTimeout);
    }
    if (m_with.connectionClock)
        http->setClock(m_with.connectionClock);
    QObject::connect(http.get(), &HttpServer::failed, http.get(),
                     [](const QString &error) { qDebug().noquote() << "Waiter server: " + error; });
    http->listen(address, port);
    m_http = std::move(http);
    forgetOldOrders();
}

void WaiterServer::forgetOldOrders()
{
    const QString prefix = orderKeyPrefix();
    const QDateTime limit = m_with.wallClock().toUTC().addDays(-orderRecordDays);
    try {
        std::vector<QString> old;
        for (const KeyValue &row : m_database.select<KeyValue>(
                 Query().ge(QStringLiteral("key"), prefix).lt(QStringLiteral("key"), prefix + QChar(0xFFFF)))) {
            const std::optional<Json> record = parseJson(row.value);
            const Json *at = record ? presentMember(*record, "at") : nullptr;
            const QDateTime stored =
                at && at->is_string()
                    ? QDateTime::fromString(QString::fromStdString(at->get<std::string>()), Qt::ISODateWithMs)
                    : QDateTime();
            if (!stored.isValid() || stored < limit)
                old.push_back(row.key);
        }
        // A few hundred keys a statement, well within what one statement may bind.
        for (std::size_t first = 0; first < old.size(); first += 500) {
            const std::size_t last = std::min(old.size(), first + 500);
            m_database.remove<KeyValue>(
                Query().in(QStringLiteral("key"), std::vector<QString>(old.begin() + std::ptrdiff_t(first),
                                                                       old.begin() + std::ptrdiff_t(last))));
        }
    } catch (...) {
        // Kept for the next start; a record too many answers a phone no worse.
        qDebug().noquote() << "Waiter server: old order records stay for now: " + failureText(std::current_exception());
    }
}

void WaiterServer::stop()
{
    std::unique_ptr<HttpServer> http = std::move(m_http);
    m_logins.clear();
    if (http)
        http->close();
}

std::optional<int> WaiterServer::port() const
{
    if (!m_http)
        return std::nullopt;
    return int(m_http->port());
}

QCoro::Task<HttpResponse> WaiterServer::handle(std::shared_ptr<WaiterServer> self, HttpRequest request)
{
    if (!self)
        co_return errorAnswer(503, QStringLiteral("stopped"));
    HttpResponse response;
    std::exception_ptr failure;
    try {
        QCoro::Task<HttpResponse> work = self->dispatch(std::move(request));
        response = co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        response = refusalOf(failure);
    if (const std::optional<QString> version = self->pageVersion())
        response.headers.emplace_back(pageVersionHeader, version->toLatin1());
    co_return response;
}

QCoro::Task<HttpResponse> WaiterServer::dispatch(HttpRequest request)
{
    // Only a Host that names this machine: a page elsewhere that points its own name at the till's address has its
    // phone's browser send that name, and learns nothing here.
    const QString method = QString::fromLatin1(request.method);
    const QString &path = request.path;
    if (request.hasHeader("host") && !hostIsKnown(request)) {
        // A phone that asked for the page by a name of the router's or an alias is shown the address to use.
        if (const QString link = addressLink(request); method == kGet && isPagePath(path) && !link.isEmpty())
            co_return misdirectedPage(link);
        refuse(421, "misdirected_request");
    }
    if (method == kGet && isPagePath(path)) {
        HttpResponse page = HttpResponse::text(200, m_with.page(), "text/html; charset=utf-8");
        page.headers.emplace_back("Cache-Control", "no-store");
        co_return page;
    }
    if (method == kGet && path == QLatin1String("/api/waiters"))
        co_return staffAnswer();
    if (method == kPost && path == QLatin1String("/api/login"))
        co_return login(bodyObject(request));
    if (!path.startsWith(QLatin1String("/api/")))
        refuse(404, "not_found");

    // Every other path under /api/ needs a sign-in first, known route or not.
    const std::optional<Employee> waiter = authorized(request);
    if (!waiter)
        refuse(401, "not_signed_in");
    if (method == kGet && path == QLatin1String("/api/floors"))
        co_return floors();
    if (method == kGet && path == QLatin1String("/api/catalog"))
        co_return catalog();
    if (method == kGet && path.startsWith(QLatin1String("/api/img/")))
        co_return image(path.mid(9));
    if (method == kGet && path.startsWith(QLatin1String("/api/table/")))
        co_return table(path.mid(11));
    if (method == kPost && path == QLatin1String("/api/order")) {
        Json body = bodyObject(request);
        QCoro::Task<HttpResponse> placing = order(std::move(body), *waiter);
        co_return co_await std::move(placing);
    }
    if (method == kPost && path == QLatin1String("/api/logout")) {
        m_logins.erase(QString::fromUtf8(request.header("authorization").mid(7).trimmed()));
        co_return answer(200, Json{{"ok", true}});
    }
    refuse(404, "not_found");
}

bool WaiterServer::hostIsKnown(const HttpRequest &request)
{
    const QByteArray host = request.header("host");
    if (hostIsOurs(host, m_hostNames))
        return true;
    // The machine may have been given a name since they were read; a crowd of requests by a foreign name reads them
    // once in a while only.
    const milliseconds now = m_with.clock();
    if (now - m_hostNamesReadAt < hostNamesReread && now >= m_hostNamesReadAt)
        return false;
    m_hostNamesReadAt = now;
    try {
        m_hostNames = m_with.hostNames();
    } catch (...) {
        qDebug().noquote() << "Waiter server: the machine's names could not be read: " +
                                  failureText(std::current_exception());
    }
    return hostIsOurs(host, m_hostNames);
}

std::optional<Employee> WaiterServer::authorized(const HttpRequest &request)
{
    const QByteArray header = request.header("authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    const QString token = QString::fromUtf8(header.mid(7).trimmed());
    const auto found = m_logins.find(token);
    if (found == m_logins.end())
        return std::nullopt;
    if (m_with.clock() > found->second.expires) {
        m_logins.erase(found);
        return std::nullopt;
    }
    // A sign-in lasts only while its waiter does: removed from the staff, moved to another role or given another PIN,
    // the phone is signed out.
    const Employee &signedIn = found->second.employee;
    const std::optional<Employee> now =
        m_database.selectOptional<Employee>(Query().eq(QStringLiteral("id"), signedIn.id));
    if (!now || !servesTables(*now) || !now->pinHash || now->pinHash != signedIn.pinHash) {
        m_logins.erase(found);
        return std::nullopt;
    }
    return signedIn;
}

std::vector<Employee> WaiterServer::staff()
{
    std::vector<Employee> employees = m_database.select<Employee>(Query().orderBy(QStringLiteral("name")));
    std::erase_if(employees, [](const Employee &e) { return !servesTables(e); });
    return employees;
}

HttpResponse WaiterServer::staffAnswer()
{
    Json waiters = Json::array();
    for (const Employee &employee : staff())
        waiters.push_back({{"id", employee.id}, {"name", employee.name}});
    return answer(200, Json{{"waiters", std::move(waiters)}});
}

HttpResponse WaiterServer::login(const Json &body)
{
    const Json *id = presentMember(body, "employee_id");
    std::optional<Employee> employee;
    if (id && id->is_number_integer()) {
        const std::int64_t wanted = id->get<std::int64_t>();
        for (Employee &candidate : staff()) {
            if (candidate.id == wanted && !(id->is_number_unsigned() && id->get<std::uint64_t>() > INT64_MAX)) {
                employee = std::move(candidate);
                break;
            }
        }
    }
    if (!employee)
        refuse(404, "unknown_waiter");

    const milliseconds now = m_with.clock();
    std::vector<milliseconds> recent;
    for (const milliseconds at : m_failures[employee->id]) {
        if (now - at < failureWindow)
            recent.push_back(at);
    }
    if (int(recent.size()) >= maxFailures)
        refuse(429, "too_many_tries");

    const Json *pinValue = presentMember(body, "pin");
    const QString pin = !pinValue               ? QString()
                        : pinValue->is_string() ? QString::fromStdString(pinValue->get<std::string>())
                                                : QString::fromStdString(pinValue->dump());
    if (!employee->pinHash || !pinMatches(*employee, pin)) {
        recent.push_back(now);
        m_failures[employee->id] = std::move(recent);
        refuse(401, "wrong_pin");
    }
    m_failures.erase(employee->id);
    // Lapsed sign-ins are only removed when presented; a sign-in clears the others out too.
    std::erase_if(m_logins, [now](const auto &entry) { return now > entry.second.expires; });
    QString token;
    do {
        token = QString::fromLatin1(
            m_with.random(24).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    } while (m_logins.contains(token));
    m_logins[token] = Login{*employee, now + std::chrono::duration_cast<milliseconds>(tokenLife)};
    return answer(200, Json{{"token", token}, {"name", employee->name}});
}

std::optional<LocalSession> WaiterServer::openSession()
{
    const std::optional<std::int64_t> configId = m_with.configId();
    if (!configId)
        return std::nullopt;
    return m_database.selectOptional<LocalSession>(Query()
                                                       .eq(QStringLiteral("config_id"), *configId)
                                                       .eq(QStringLiteral("state"), QStringLiteral("opened"))
                                                       .orderBy(QStringLiteral("opened_at"), true)
                                                       .limit(1));
}

std::optional<qint64> WaiterServer::lastClosing()
{
    const std::optional<std::int64_t> configId = m_with.configId();
    if (!configId)
        return std::nullopt;
    const std::optional<LocalSession> last =
        m_database.selectOptional<LocalSession>(Query()
                                                    .eq(QStringLiteral("config_id"), *configId)
                                                    .isNotNull(QStringLiteral("closed_at"))
                                                    .orderBy(QStringLiteral("closed_at"), true)
                                                    .limit(1));
    if (!last || !last->closedAt)
        return std::nullopt;
    return last->closedAt->microsSinceEpoch() / 1000;
}

QString WaiterServer::currency()
{
    const Json record = receipt_records::first(m_database, QStringLiteral("res.currency"));
    const auto symbol = record.find("symbol");
    return symbol != record.end() && symbol->is_string() ? QString::fromStdString(symbol->get<std::string>())
                                                         : QString();
}

std::map<std::int64_t, LocalOrder> WaiterServer::openBills(const std::optional<LocalSession> &session)
{
    std::map<std::int64_t, LocalOrder> bills;
    if (!session)
        return bills;
    const std::vector<LocalOrder> drafts =
        m_database.select<LocalOrder>(Query()
                                          .eq(QStringLiteral("session_uuid"), session->uuid)
                                          .eq(QStringLiteral("state"), kDraft)
                                          .isNotNull(QStringLiteral("table_id"))
                                          .isNull(QStringLiteral("refund_of_uuid"))
                                          .orderBy(QStringLiteral("created_at"))
                                          .orderBy(QStringLiteral("sequence_number")));
    // The oldest bill of a table is the one phone orders go to.
    for (const LocalOrder &draft : drafts)
        bills.try_emplace(*draft.tableId, draft);
    return bills;
}

HttpResponse WaiterServer::floors()
{
    const std::optional<LocalSession> session = openSession();
    const std::map<std::int64_t, LocalOrder> bills = openBills(session);
    const std::vector<RestaurantTable> tables =
        m_database.select<RestaurantTable>(Query().orderBy(QStringLiteral("table_number")));
    Json floors = Json::array();
    for (const RestaurantFloor &floor :
         m_database.select<RestaurantFloor>(Query().orderBy(QStringLiteral("sequence")))) {
        Json onFloor = Json::array();
        for (const RestaurantTable &table : tables) {
            if (table.floorId != floor.id)
                continue;
            const auto bill = bills.find(table.id);
            const bool occupied = bill != bills.end();
            onFloor.push_back({{"id", table.id},
                               {"number", table.tableNumber},
                               {"seats", table.seats},
                               {"occupied", occupied},
                               {"total", occupied ? Json(bill->second.amountTotal) : Json(nullptr)},
                               {"guests", occupied ? Json(bill->second.customerCount) : Json(nullptr)}});
        }
        floors.push_back({{"id", floor.id}, {"name", floor.name}, {"tables", std::move(onFloor)}});
    }
    // How long the till keeps an order's answer, and what the page stamps and ages its orders by.
    Json reply{{"session_open", session.has_value()},
               {"currency", currency()},
               {"floors", floors},
               {"answers_kept_days", orderRecordDays}};
    addTillReading(reply, session);
    return answer(200, reply);
}

void WaiterServer::addTillReading(Json &reply, const std::optional<LocalSession> &session)
{
    reply["service"] = session ? Json(session->uuid) : Json(nullptr);
    reply["till_time"] = m_with.wallClock().toMSecsSinceEpoch();
    reply["order_hours"] = orderLife.count();
    // Whether the office pauses the till now, so that a phone no longer says so of an order refused while it did.
    reply["paused"] = m_with.frozen();
    // So that a phone can tell that an order keyed while no session was open has missed the session it belonged to.
    const std::optional<qint64> closed = lastClosing();
    reply["last_service_closed_at"] = closed ? Json(*closed) : Json(nullptr);
}

struct WaiterServer::Stamps {
    // "service": absent (no stamps: another client of this service), null (no session was open) or the session.
    bool hasService = false;
    std::optional<QString> service;
    std::optional<qint64> takenAt;
    // Taken while no session was open, for the first one to open.
    bool joinsNext = false;
    // "bill": absent (another client: the table's oldest open bill), null (the table had none open when the order was
    // taken) or the bill's uuid.
    bool hasBill = false;
    std::optional<QString> bill;
};

WaiterServer::Stamps WaiterServer::stampsOf(const Json &body)
{
    Stamps stamps;
    const auto member = body.find("service");
    stamps.hasService = member != body.end();
    if (const Json *service = presentMember(body, "service")) {
        if (!service->is_string())
            refuse(400, "bad_request", QStringLiteral("service must be text."));
        stamps.service = QString::fromStdString(service->get<std::string>());
    }
    if (const Json *takenAt = presentMember(body, "taken_at")) {
        if (!takenAt->is_number_integer())
            refuse(400, "bad_request", QStringLiteral("taken_at must be a whole number of milliseconds."));
        const bool huge = takenAt->is_number_unsigned() && takenAt->get<std::uint64_t>() > std::uint64_t(INT64_MAX);
        stamps.takenAt = huge ? INT64_MAX : takenAt->get<std::int64_t>();
    }
    if (const Json *joins = presentMember(body, "joins_next_service")) {
        if (!joins->is_boolean())
            refuse(400, "bad_request", QStringLiteral("joins_next_service must be true or false."));
        // It speaks only of an order taken while no session was open; with a session stamped, that session holds.
        stamps.joinsNext = joins->get<bool>() && stamps.hasService && !stamps.service;
        if (stamps.joinsNext && !stamps.takenAt)
            refuse(400, "bad_request", QStringLiteral("An order that joins the next service needs its taken_at."));
    }
    const auto bill = body.find("bill");
    stamps.hasBill = bill != body.end();
    if (stamps.hasBill && !bill->is_null()) {
        if (!bill->is_string())
            refuse(400, "bad_request", QStringLiteral("bill must be text or null."));
        stamps.bill = QString::fromStdString(bill->get<std::string>());
    } else if (stamps.hasBill && !stamps.takenAt) {
        refuse(400, "bad_request", QStringLiteral("An order for a table without a bill needs its taken_at."));
    }
    return stamps;
}

void WaiterServer::checkNotMissed(const Stamps &stamps)
{
    if (!stamps.joinsNext)
        return;
    // The order belongs to the first session that had not closed when it was taken; one closed since was that one.
    const std::optional<qint64> closed = lastClosing();
    if (closed && *closed > *stamps.takenAt)
        refuse(409, "missed_service",
               QStringLiteral("This order was keyed before a service that has closed since: check the table and "
                              "enter it again."));
}

void WaiterServer::checkTakenNow(const Stamps &stamps, const LocalSession &session)
{
    // An order without stamps (another client of this service) is taken as the service always took orders. One
    // stamped with no session ("service" null: the till had none open when the phone took it) belongs to no service,
    // unless it joins the next one (checkNotMissed has found that this is its session).
    const bool takenWithoutSession = stamps.hasService && !stamps.service;
    bool earlier = (takenWithoutSession && !stamps.joinsNext) || (stamps.service && *stamps.service != session.uuid);
    if (stamps.takenAt && !earlier) {
        const qint64 now = m_with.wallClock().toMSecsSinceEpoch();
        const qint64 life = std::chrono::duration_cast<milliseconds>(orderLife).count();
        const qint64 ahead = std::chrono::duration_cast<milliseconds>(orderStampAhead).count();
        earlier = *stamps.takenAt < now - life || *stamps.takenAt > now + ahead;
    }
    if (earlier)
        refuse(409, "earlier_service",
               QStringLiteral("This order is from an earlier service: check the table and enter it again."));
}

std::optional<QString> WaiterServer::billFor(const Stamps &stamps, const LocalSession &session, std::int64_t tableId)
{
    if (!stamps.hasBill)
        return std::nullopt;
    if (stamps.bill) {
        // Only while the guests' bill is open in this service: paid, discarded or of a closed service, the order was
        // for guests who have gone.
        const std::optional<LocalOrder> bill =
            m_database.selectOptional<LocalOrder>(Query().eq(QStringLiteral("uuid"), *stamps.bill));
        if (!bill || bill->state != kDraft || bill->sessionUuid != session.uuid || bill->refundOfUuid)
            refuse(409, "bill_closed",
                   QStringLiteral("The bill this order was keyed for is no longer open: check the table, then send it "
                                  "as a new order or discard it."));
        return bill->uuid;
    }
    // Keyed while the table had no bill open: it joins the bill opened since for the same guests, unless guests of the
    // table have paid since it was keyed (those it was keyed for may have gone).
    const std::optional<LocalOrder> paid =
        m_database.selectOptional<LocalOrder>(Query()
                                                  .eq(QStringLiteral("table_id"), tableId)
                                                  .isNotNull(QStringLiteral("paid_at"))
                                                  .isNull(QStringLiteral("refund_of_uuid"))
                                                  .orderBy(QStringLiteral("paid_at"), true)
                                                  .limit(1));
    if (paid && paid->paidAt && paid->paidAt->microsSinceEpoch() / 1000 > *stamps.takenAt)
        refuse(409, "table_paid_since",
               QStringLiteral("A bill of this table was paid after this order was keyed: check the table, then send "
                              "it as a new order or discard it."));
    return std::nullopt;
}

std::optional<QString> WaiterServer::pageVersion()
{
    if (!m_pageVersion) {
        QByteArray page;
        try {
            page = m_with.page();
        } catch (...) {
            // Read again at the next answer.
            return std::nullopt;
        }
        // <meta name="zarvo-page-version" content="...">
        static const QByteArray name = QByteArrayLiteral("name=\"zarvo-page-version\" content=\"");
        const qsizetype at = page.indexOf(name);
        const qsizetype end = at < 0 ? -1 : page.indexOf('"', at + name.size());
        const QByteArray value = end < 0 ? QByteArray() : page.mid(at + name.size(), end - at - name.size());
        const bool plain = !value.isEmpty() && value.size() <= 20 &&
                           std::all_of(value.begin(), value.end(), [](char c) { return c >= '!' && c <= '~'; });
        m_pageVersion = plain ? std::optional<QString>(QString::fromLatin1(value)) : std::nullopt;
    }
    return *m_pageVersion;
}

HttpResponse WaiterServer::catalog()
{
    Json categories = Json::array();
    for (const PosCategory &category : m_database.select<PosCategory>(Query().orderBy(QStringLiteral("sequence")))) {
        categories.push_back({{"id", category.id},
                              {"name", category.name},
                              {"parent_id", category.parentId ? Json(*category.parentId) : Json(nullptr)}});
    }
    // What the page needs to add up an order as the till will: each product's taxes and the service charge.
    std::unordered_map<std::int64_t, Json> taxes;
    for (const Taxe &tax : m_database.select<Taxe>()) {
        taxes.emplace(tax.id, Json{{"amount", tax.amount},
                                   {"fixed", tax.amountType == QLatin1String("fixed")},
                                   {"included", tax.priceInclude}});
    }
    Json products = Json::array();
    for (const Product &product : m_database.select<Product>(Query().orderBy(QStringLiteral("display_name")))) {
        Json productTaxes = Json::array();
        for (const std::int64_t id : taxIds(product)) {
            if (const auto found = taxes.find(id); found != taxes.end())
                productTaxes.push_back(found->second);
        }
        products.push_back({{"id", product.id},
                            {"name", product.displayName},
                            {"price", product.lstPrice},
                            {"taxes", std::move(productTaxes)},
                            {"categ_ids", categoryIds(product)},
                            {"image", product.hasImage}});
    }
    const PosSettings settings = PosSettings::load(m_database);
    const bool charged = settings.serviceCharge && settings.serviceChargeProductId && settings.serviceChargePercent > 0;
    return answer(200, Json{{"currency", currency()},
                            {"service_charge_percent", charged ? settings.serviceChargePercent : 0.0},
                            {"categories", std::move(categories)},
                            {"products", products}});
}

HttpResponse WaiterServer::image(const QString &idText)
{
    const std::optional<std::int64_t> id = decimalId(idText);
    if (!id)
        refuse(404, "not_found");
    const std::optional<StoredImage> stored = m_database.selectOptional<StoredImage>(
        Query().eq(QStringLiteral("model"), kProductModel).eq(QStringLiteral("id"), *id));
    if (!stored)
        refuse(404, "not_found");
    HttpResponse response = HttpResponse::text(200, stored->bytes, imageType(stored->bytes));
    response.headers.emplace_back("Cache-Control", "private, max-age=3600");
    return response;
}

HttpResponse WaiterServer::table(const QString &idText)
{
    const std::optional<LocalSession> session = openSession();
    const std::optional<std::int64_t> id = decimalId(idText);
    if (!id)
        refuse(404, "unknown_table");
    std::optional<LocalOrder> bill;
    if (session) {
        const std::vector<LocalOrder> bills = m_sell.tableBills(session->uuid, *id);
        if (!bills.empty())
            bill = bills.front();
    }
    Json lines = Json::array();
    Json reply;
    if (!bill) {
        reply = Json{
            {"order", nullptr}, {"order_uuid", nullptr}, {"total", nullptr}, {"guests", nullptr}, {"lines", lines}};
    } else {
        for (const LocalOrderLine &line : m_sell.linesOf(bill->uuid)) {
            lines.push_back({{"name", line.productName},
                             {"qty", line.qty},
                             {"note", nullable(line.note)},
                             {"total", line.subtotalIncl}});
        }
        reply = Json{{"order", bill->name},
                     {"order_uuid", bill->uuid},
                     {"total", bill->amountTotal},
                     {"guests", bill->customerCount},
                     {"lines", std::move(lines)}};
    }
    // The page opens a table just before it takes an order there: its stamp is read from this answer.
    addTillReading(reply, session);
    return answer(200, reply);
}

QCoro::Task<HttpResponse> WaiterServer::order(Json body, Employee waiter)
{
    const Json *uuidValue = presentMember(body, "uuid");
    const Json *tableValue = presentMember(body, "table_id");
    const Json *linesValue = presentMember(body, "lines");
    if (!uuidValue || !uuidValue->is_string() || uuidValue->get_ref<const std::string &>().empty() || !tableValue ||
        !tableValue->is_number_integer() || !linesValue || !linesValue->is_array() || linesValue->empty())
        refuse(400, "bad_request", QStringLiteral("uuid, table_id and lines are required."));
    const QString uuid = QString::fromStdString(uuidValue->get<std::string>());

    // A retry while the first attempt is still under way gets that attempt's whole answer; nothing is done twice.
    // (Its answer is remembered early, once the lines are stored, but completed only when the attempt ends.)
    if (const auto pending = m_pending.find(uuid); pending != m_pending.end()) {
        std::shared_ptr<PendingOrder> first = pending->second;
        QCoro::Task<HttpResponse> firstAnswer = first->answer();
        co_return co_await std::move(firstAnswer);
    }
    if (const auto stored = m_answers.constFind(uuid); stored != m_answers.constEnd())
        co_return *stored;
    // An order the till has stored is answered from the store, whatever this server remembers: it may have been made
    // again since, or have answered many orders meanwhile.
    if (std::optional<HttpResponse> stored = storedAnswer(uuid))
        co_return *stored;

    auto pending = std::make_shared<PendingOrder>();
    m_pending[uuid] = pending;
    HttpResponse response;
    std::exception_ptr failure;
    try {
        QCoro::Task<HttpResponse> import = importOrder(uuid, body, waiter);
        response = co_await std::move(import);
    } catch (...) {
        failure = std::current_exception();
    }
    m_pending.erase(uuid);
    if (const auto stored = m_answers.constFind(uuid); failure && stored != m_answers.constEnd()) {
        // The lines were stored before the failure: the order has its answer, and a retry must not add them again.
        qDebug().noquote() << "Waiter server: after the order was stored: " + failureText(failure);
        response = *stored;
    } else if (failure) {
        // The retries hear the same refusal.
        response = refusalOf(failure);
    } else {
        remember(uuid, response);
    }
    pending->settle(response);
    co_return response;
}

QCoro::Task<HttpResponse> WaiterServer::importOrder(QString uuid, const Json &body, const Employee &waiter)
{
    // A tab of another version of the page reloads itself before it sends anything; one that has not yet is told to.
    const std::optional<QString> served = pageVersion();
    if (const Json *version = presentMember(body, "page_version")) {
        const QString sent = version->is_string() ? QString::fromStdString(version->get<std::string>())
                                                  : QString::fromStdString(version->dump());
        if (served && sent != *served)
            refuse(409, "page_outdated",
                   QStringLiteral("This page is of another version than the till's: it reloads itself."));
    } else if (served && fromAnEarlierPage(body)) {
        // A page from before the versions never reloads itself, and judges its orders by rules the till no longer
        // keeps (a table's oldest bill, a service stamped as it sends): it is told, in a sentence it shows as it is.
        refuse(409, "page_outdated",
               QStringLiteral("This page is older than the till's. Reload it, then check the table before sending "
                              "again."));
    }
    if (m_with.frozen())
        refuse(423, "till_frozen");
    const std::optional<LocalSession> session = openSession();
    const Stamps stamps = stampsOf(body);
    // An order keyed while no session was open goes into the first session that had not closed by then (the first to
    // open after it), and never into a later one, whether or not one is open now.
    checkNotMissed(stamps);
    if (!session)
        refuse(409, "no_session");
    // Only an order of this service and of the last hours: one held on a phone for days, or past a close of the till,
    // would land on a later guest's bill (and the store may have forgotten that it took it).
    checkTakenNow(stamps, *session);

    const Json &lines = body.at("lines");
    const std::int64_t tableId = body.at("table_id").get<std::int64_t>();
    std::optional<int> guests;
    if (const Json *value = presentMember(body, "guests"); value && value->is_number_integer()) {
        const bool fits = value->is_number_unsigned() ? value->get<std::uint64_t>() <= std::uint64_t(INT_MAX)
                                                      : value->get<std::int64_t>() <= INT_MAX;
        if (fits && value->get<std::int64_t>() >= 1)
            guests = int(value->get<std::int64_t>());
    }

    // The phone's mistakes in the lines are its own: refused with a sentence it can show, before any write.
    std::vector<std::int64_t> productIds;
    for (const Json &line : lines) {
        if (!line.is_object())
            refuse(400, "bad_request", QStringLiteral("Each line must be a JSON object."));
        const Json *qty = presentMember(line, "qty");
        if (qty && !qty->is_number())
            refuse(400, "bad_request", QStringLiteral("A line's qty must be a number."));
        // JSON numbers past the double range (1e400) read as infinite.
        if (qty && !std::isfinite(qty->get<double>()))
            refuse(400, "bad_request", QStringLiteral("A line's qty must be a finite number."));
        if (const Json *id = presentMember(line, "product_id"); id && id->is_number_integer())
            productIds.push_back(id->get<std::int64_t>());
    }
    std::map<std::int64_t, Product> products;
    for (Product &product : m_database.select<Product>(Query().in(QStringLiteral("id"), productIds)))
        products.emplace(product.id, std::move(product));
    const TaxRulesById taxes = loadTaxRules(m_database);
    for (const Json &line : lines) {
        const Json *qty = presentMember(line, "qty");
        const Json *id = presentMember(line, "product_id");
        const auto product = id && id->is_number_integer() ? products.find(id->get<std::int64_t>()) : products.end();
        const bool kept = qty && qty->get<double>() > 0 && product != products.end();
        if (!kept)
            continue;
        if (!(qty->get<double>() <= maxLineQty))
            refuse(400, "bad_request", QStringLiteral("A line's quantity is too large."));
        if (!lineAmountFits(product->second, qty->get<double>(), taxes))
            refuse(400, "bad_request", QStringLiteral("A line's amount is too large."));
        const Json *note = presentMember(line, "note");
        if (note && !note->is_string())
            refuse(400, "bad_request", QStringLiteral("A line's note must be text."));
    }

    const Cashier cashier{waiter.id, waiter.name, false};
    // The lines and the order's answer are stored together: once the store has the lines, it answers a retry of this
    // uuid, whatever becomes of this server.
    RemoteImport result;
    Json reply;
    std::int64_t billTable = tableId;
    m_database.transaction([&] {
        const std::optional<QString> bill = billFor(stamps, *session, tableId);
        result = m_sell.addWaiterOrder(guests, lines, session->uuid, tableId, cashier, bill);
        if (!result.order)
            return;
        Json skipped = Json::array();
        for (const QString &label : result.skipped)
            skipped.push_back(label);
        reply = Json{{"ok", true},
                     {"order", result.order->name},
                     {"total", result.order->amountTotal},
                     {"skipped", std::move(skipped)},
                     {"kitchen", "off"}};
        // The bill may have moved to another table since the waiter tapped Send: the answer then names where it stands.
        billTable = result.order->tableId.value_or(tableId);
        if (billTable != tableId) {
            const std::optional<RestaurantTable> table =
                m_database.selectOptional<RestaurantTable>(Query().eq(QStringLiteral("id"), billTable));
            reply["table_id"] = billTable;
            reply["table"] = table ? Json(table->tableNumber) : Json(nullptr);
        }
        m_database.setValue(orderKey(uuid), orderRecord(reply, m_with.wallClock()));
    });
    if (!result.order)
        refuse(422, "no_known_items");
    // The lines are on the bill: the order's answer is remembered before anything else is tried, so that a retry of
    // this uuid gets it, whatever the later steps meet. They are best-effort and only complete the answer.
    remember(uuid, answer(200, reply));

    // The kitchen step goes on by itself when the kitchen is slow: the phone hears within a bounded time, and the
    // step's outcome still completes the order's kept answer and reaches the till.
    auto run = std::make_shared<KitchenRun>();
    {
        QCoro::Task<> finishing = finishOrder(shared_from_this(), run, uuid, reply, result, waiter.name, billTable);
    }
    if (!run->response) {
        const milliseconds wait = m_with.kitchenWait.value_or(kitchenAnswerWithin);
        QTimer limit;
        limit.setSingleShot(true);
        // Never before its time: the answer says how long the kitchen was given.
        limit.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limit, &QTimer::timeout, &run->signal, &AnswerReady::ready);
        limit.start(wait);
        auto ready = qCoro(&run->signal, &AnswerReady::ready);
        co_await ready;
        if (!run->response) {
            reply["kitchen"] = "failed";
            setKitchenError(reply, kitchenLateText(wait));
            HttpResponse late = answer(200, reply);
            remember(uuid, late);
            try {
                m_database.setValue(orderKey(uuid), orderRecord(reply, m_with.wallClock()));
            } catch (...) {
                qDebug().noquote() << "Waiter server: the answer of a stored order whose kitchen send goes on could "
                                      "not be stored: " +
                                          failureText(std::current_exception());
            }
            co_return late;
        }
    }
    co_return *run->response;
}

void WaiterServer::setKitchenError(Json &reply, const QString &text)
{
    // Right after "kitchen", as the API orders them; the table a moved bill stands at comes after.
    std::vector<std::pair<std::string, Json>> after;
    for (const char *member : {"table_id", "table"}) {
        if (const auto found = reply.find(member); found != reply.end()) {
            after.emplace_back(member, *found);
            reply.erase(member);
        }
    }
    reply["kitchen_error"] = text;
    for (auto &[member, value] : after)
        reply[member] = std::move(value);
}

QString WaiterServer::kitchenLateText(milliseconds waited)
{
    return QStringLiteral("A kitchen printer has not answered within %1 s. The order is on the bill; the till goes "
                          "on sending its ticket, and what does not print goes with the bill's next kitchen send.")
        .arg(double(waited.count()) / 1000.0);
}

QCoro::Task<> WaiterServer::finishOrder(std::shared_ptr<WaiterServer> self, std::shared_ptr<KitchenRun> run,
                                        QString uuid, Json reply, RemoteImport result, QString waiterName,
                                        std::int64_t tableId)
{
    WaiterServer &server = *self;
    std::optional<QString> kitchenError;
    try {
        if (server.m_with.autoKitchen()) {
            if (server.m_with.kitchen) {
                QCoro::Task<> send = server.m_with.kitchen(result.order->uuid);
                co_await std::move(send);
            }
            reply["kitchen"] = "sent";
        }
    } catch (const KitchenSendError &e) {
        kitchenError = QString::fromUtf8(e.what());
        reply["kitchen"] = "failed";
        setKitchenError(reply, *kitchenError);
    } catch (...) {
        kitchenError = failureText(std::current_exception());
        reply["kitchen"] = "failed";
        setKitchenError(reply, *kitchenError);
    }
    HttpResponse response = answer(200, reply);
    server.remember(uuid, response);
    if (reply["kitchen"] != "off") {
        try {
            server.m_database.setValue(orderKey(uuid), orderRecord(reply, server.m_with.wallClock()));
        } catch (...) {
            // The store keeps the answer the order had when its lines were stored.
            qDebug().noquote() << "Waiter server: the kitchen's answer of a stored order could not be stored: " +
                                      failureText(std::current_exception());
        }
    }

    std::int64_t tableNumber = 0;
    try {
        const std::optional<RestaurantTable> table =
            server.m_database.selectOptional<RestaurantTable>(Query().eq(QStringLiteral("id"), tableId));
        if (table)
            tableNumber = table->tableNumber;
    } catch (...) {
        qDebug().noquote() << "Waiter server: the table of a stored order could not be read: " +
                                  failureText(std::current_exception());
    }
    if (server.m_with.events) {
        try {
            server.m_with.events(WaiterOrderEvent{result, waiterName, tableNumber, kitchenError});
        } catch (...) {
            qDebug().noquote() << "Waiter server: a stored order could not be announced: " +
                                      failureText(std::current_exception());
        }
    }
    // Last: the order's request may go on from here, at once.
    run->response = std::move(response);
    Q_EMIT run->signal.ready();
}

std::optional<HttpResponse> WaiterServer::storedAnswer(const QString &uuid)
{
    const std::optional<QString> value = m_database.getValue(orderKey(uuid));
    if (!value)
        return std::nullopt;
    const std::optional<Json> record = parseJson(*value);
    const Json *reply = record ? presentMember(*record, "answer") : nullptr;
    // The order is stored whatever its record holds: never imported again.
    if (!reply || !reply->is_object())
        throw std::runtime_error("The stored answer of this order cannot be read.");
    HttpResponse response = answer(200, *reply);
    remember(uuid, response);
    return response;
}

void WaiterServer::remember(const QString &uuid, const HttpResponse &response)
{
    if (const auto stored = m_answers.find(uuid); stored != m_answers.end()) {
        *stored = response;
        return;
    }
    m_answers.insert(uuid, response);
    m_answerOrder.push_back(uuid);
    while (m_answerOrder.size() > maxRememberedAnswers) {
        m_answers.remove(m_answerOrder.front());
        m_answerOrder.pop_front();
    }
}

} // namespace zarvo

#include "waiter_server.moc"
