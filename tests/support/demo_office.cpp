/*
 * Serves a small page on loopback from which a person steers a till that polls the fake back
 * office, and which shows what the till answered and printed. A button's POST goes through
 * respond() to a method that changes the back office's channel state, the waiting web orders or
 * the pending commands, and then has deliver() queue an answer for the till. In the other
 * direction the back office hands requests to heard(), which settles acknowledged commands and
 * orders and logs the outcome for page() to render. The back office and the printers are borrowed,
 * and the back office must outlive this object.
 */
#include "support/demo_office.h"

#include "base/sha1.h"
#include "support/demo_printers.h"
#include "support/fake_back_office.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>

#include <cstdio>

namespace zarvo::test {

namespace {

// Log lines kept in memory and shown on the page; record() drops the oldest beyond this.
constexpr std::size_t kOfficeLogLength = 40;
// The most tickets the page shows; the folder keeps them all.
constexpr std::size_t kOfficeTicketsShown = 24;
// The same limit as the form field's maxlength, applied again in postNotice() because a POST need
// not come from that form.
constexpr qsizetype kOfficeNoticeLength = 300;
constexpr std::size_t kOfficeNotices = 5;
// A till polls again a second after each answer: one not heard from for longer is not connected.
constexpr qint64 kOfficeConnectedSeconds = 5;

const QString kPausedMessage = QStringLiteral("Paused from the office for the stock count.");
// Sent when a notice is posted empty, and shown as the field's placeholder, so the page tells what
// an empty post will say.
const QString kSampleNotice = QStringLiteral("Fresh hammour today: the kitchen grills it until 10 pm.");

QString htmlText(const QString &text)
{
    // Double quotes are escaped along with the angle brackets and ampersands, so the result fits
    // in a double-quoted attribute as well as between tags.
    return text.toHtmlEscaped();
}

// The value of one field of a form sent as application/x-www-form-urlencoded.
QString officeFormField(const QByteArray &body, const QString &name)
{
    // Forms send a space as a plus sign, which QUrlQuery leaves alone. The swap must come before
    // decoding, while a typed plus is still %2B: "1+1%2B2" becomes "1%201%2B2" and then "1 1+2".
    QByteArray spaced = body;
    spaced.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(spaced)).queryItemValue(name, QUrl::FullyDecoded);
}

HttpResponse officeSeeOther()
{
    // A 303 makes the browser fetch the page with a GET after its POST, so reloading the page does
    // not repeat the action.
    HttpResponse response = HttpResponse::text(303, "See the office page");
    response.headers.emplace_back("Location", "/");
    return response;
}

HttpResponse officeRefusal(int status, const QByteArray &text)
{
    return HttpResponse::text(status, text);
}

} // namespace

DemoOffice::DemoOffice(FakeBackOffice &office, const DemoPrinters *printers) : m_office(office), m_printers(printers)
{
    // Polls wait, as on a real back office, until there is something to say or their hold ends; the next one follows
    // a second after each answer.
    m_office.setHoldChannel(true);
    m_office.channelState()["poll_after"] = 1;
    // The callback holds `this`, so the destructor has to take it back.
    m_office.whenRequested([this](const RecordedRequest &request) { heard(request); });
    // The request is taken by value so that it lives in the coroutine's own frame for as long as
    // the answer is being made.
    HttpHandler handler = [this](HttpRequest request) -> QCoro::Task<HttpResponse> { co_return respond(request); };
    m_server = std::make_unique<HttpServer>(std::move(handler));
}

DemoOffice::~DemoOffice()
{
    // The back office goes on after this object, so it must let go of the callback before the
    // members that heard() uses are destroyed.
    m_office.whenRequested(nullptr);
    m_server->close();
}

void DemoOffice::listen(quint16 port)
{
    m_server->listen(QHostAddress::LocalHost, port);
}

QString DemoOffice::address() const
{
    // The port is read back from the server, not remembered from listen(), so the address is also
    // right when port 0 let the system choose.
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server->port());
}

bool DemoOffice::tillPaused() const
{
    // The flag is read from the state that the till's answers are copied from, with no second copy
    // to keep in step; a missing flag counts as not paused.
    return m_office.channelState()["control"].value("frozen", false);
}

bool DemoOffice::tillConnected() const
{
    // A poll still on hold counts as connected however long ago it came in. Without one, a last
    // poll 5 whole seconds ago still counts and one 6 seconds ago does not.
    return m_office.heldPolls() > 0 ||
           (m_lastPoll.isValid() && m_lastPoll.secsTo(QDateTime::currentDateTime()) <= kOfficeConnectedSeconds);
}

QString DemoOffice::unlessConnected() const
{
    // Starts with a space because callers append it to a finished sentence; it is empty while the
    // till is connected.
    return tillConnected() ? QString()
                           : QStringLiteral(" The till is not connected: this waits for it, and reaches it when it "
                                            "next connects to this server.");
}

Json DemoOffice::savedState() const
{
    // The log, the pending commands and the time of the last poll are not kept. The counters are,
    // so that numbering goes on: after a saved count of 3 the next web order is W-1004, not W-1001
    // again.
    return Json{{"web_orders", m_webOrders}, {"web_order_count", m_webOrderCount}, {"notice_count", m_noticeCount}};
}

void DemoOffice::restoreState(const Json &state)
{
    // All three values are read into locals before a member is touched. A missing key or wrong
    // type throws here and leaves the object as it was.
    auto orders = state.at("web_orders").get<std::map<QString, Json>>();
    const int webOrderCount = state.at("web_order_count").get<int>();
    const int noticeCount = state.at("notice_count").get<int>();
    m_webOrders = std::move(orders);
    m_webOrderCount = webOrderCount;
    m_noticeCount = noticeCount;
}

std::vector<QString> DemoOffice::log() const
{
    std::vector<QString> lines;
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it)
        lines.push_back(it->second);
    return lines;
}

void DemoOffice::record(const QString &line)
{
    // New lines go to the back, so the first entry is the oldest, and readers that want the newest
    // first walk the log in reverse.
    m_log.emplace_back(QDateTime::currentDateTime(), line);
    if (m_log.size() > kOfficeLogLength)
        m_log.erase(m_log.begin());
    std::printf("Office: %s\n", qPrintable(line));
    // Without the flush, a stdout that is a file or pipe would hold the line back until its buffer
    // fills.
    std::fflush(stdout);
}

Json DemoOffice::control(bool paused, const QString &message, const QString &command)
{
    Json &current = m_office.channelState()["control"];
    // Each change gets the next version, even when it repeats the last one. From version 4, a
    // pause makes 5 with "freeze" and a resume makes 6 with no command.
    const std::int64_t version = current.value("version", std::int64_t(0)) + 1;
    Json next = {{"version", version}, {"frozen", paused}, {"message", message}};
    if (!command.isEmpty())
        next["command"] = command;
    // The object is replaced, not merged, so the "freeze" of an earlier pause does not linger
    // after a resume.
    current = next;
    return next;
}

void DemoOffice::deliver(const Json &extra)
{
    // Works on a copy: commands are added to this one answer and never enter the lasting state, so
    // later answers do not repeat them. Whatever belongs in the answer must therefore be in the
    // channel state before this call.
    Json answer = m_office.channelState();
    if (extra.contains("commands"))
        answer["control"]["commands"] = extra["commands"];
    // Web orders go with every answer until the till has said what became of them; it takes them only while a
    // session is open and it is not paused, and knows an order it took before by its uuid.
    if (!m_webOrders.empty()) {
        Json orders = Json::array();
        for (const auto &entry : m_webOrders)
            orders.push_back(entry.second);
        answer["orders"] = orders;
    }
    m_office.queueChannelAnswer(answer);
}

void DemoOffice::placeWebOrder()
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The counter is raised before use, so the first order is W-1001. The reference is for people;
    // the till's answer is matched by uuid.
    const QString reference = QStringLiteral("W-%1").arg(1000 + ++m_webOrderCount);
    // The order stays in this map, and so in each answer made by deliver(), until heard() finds
    // its uuid among the till's results.
    m_webOrders[uuid] = Json{
        {"uuid", uuid},
        {"table_id", webOrderTableId},
        {"lines", Json::array({Json{{"product_id", 11}, {"qty", 1}},                        // Margherita
                               Json{{"product_id", 22}, {"qty", 1}, {"note", "No olives"}}, // Greek Salad
                               Json{{"product_id", 34}, {"qty", 2}}})},                     // Lemon Mint
        {"note", QStringLiteral("Web shop order %1").arg(reference)},
        {"table_name", QStringLiteral("Table %1").arg(webOrderTableId)},
    };
    const QString order = QStringLiteral("Web order %1 for table %2").arg(reference).arg(webOrderTableId);
    // The connection is checked first because m_tillTakesOrders keeps the value of the last poll
    // and says nothing about a till that has gone away.
    if (!tillConnected())
        record(order + QStringLiteral(": the till is not connected; the order waits for it, and reaches it when it "
                                      "next connects to this server."));
    else if (!m_tillTakesOrders)
        record(order + QStringLiteral(" waits: the till takes web orders while a session is open and it is not "
                                      "paused."));
    else
        record(order + QStringLiteral(" sent to the till."));
    // The order is queued in all three cases; the branches above differ only in what the log tells
    // the reader to expect.
    deliver(Json::object());
}

void DemoOffice::postNotice(const QString &message)
{
    // Trimming comes first, so a message of blanks alone counts as empty and gets the sample text.
    QString text = message.trimmed();
    if (text.isEmpty())
        text = kSampleNotice;
    text.truncate(kOfficeNoticeLength);
    // A reference, not a copy: the notices stay in the channel state and go with later answers
    // too.
    Json &state = m_office.channelState();
    // Looking up a missing key creates a null value, which is not an array and would have no list
    // of notices to count.
    if (!state["notices"].is_array())
        state["notices"] = Json::array();
    // The id comes from the counter and not from the list's length, which stops growing at five.
    // After six notices the list holds ids 2 to 6, and the next one is 7.
    ++m_noticeCount;
    state["notices"].push_back(Json{{"id", m_noticeCount},
                                    {"version", "1"},
                                    {"title", "From the office"},
                                    {"message", text},
                                    {"style", "info"},
                                    {"icon", "info"},
                                    {"dismissible", true}});
    // The office shows the newest few; an older one leaves the till's bar.
    if (state["notices"].size() > kOfficeNotices)
        state["notices"].erase(state["notices"].begin());
    // Taken after both the addition and the removal, so it matches the list that is sent; a
    // different list gives a different hash.
    state["notices_hash"] = sha1Hex(QString::fromStdString(state["notices"].dump()));
    record(QStringLiteral("Notice %1 posted: %2").arg(m_noticeCount).arg(text) + unlessConnected());
    deliver(Json::object());
}

// control() has to run before deliver(), which copies the channel state; the other way round the
// till would be sent the old state. Pausing a paused till again makes a new version with its own
// "freeze".
void DemoOffice::pauseTill()
{
    // "freeze" also locks the till, once for this control version.
    control(true, kPausedMessage, QStringLiteral("freeze"));
    record(QStringLiteral("The till is paused.") + unlessConnected());
    deliver(Json::object());
}

void DemoOffice::resumeTill()
{
    // The message is cleared and no command goes along: the new version with "frozen" off is all
    // the till is told.
    control(false, QString(), QString());
    record(QStringLiteral("The till is resumed.") + unlessConnected());
    deliver(Json::object());
}

void DemoOffice::sendCommand(const QString &kind, const QString &label, Json args)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The label is stored before the command goes out, so that heard() can name the command when
    // the till acknowledges its uuid.
    m_commands[uuid] = label;
    Json command = {{"uuid", uuid}, {"kind", kind}};
    // Null arguments leave the "args" key out altogether rather than sending it as null.
    if (!args.is_null())
        command["args"] = std::move(args);
    record(label + (tillConnected() ? QStringLiteral(": sent to the till.")
                                    : QStringLiteral(": the till is not connected; the command waits for it, and "
                                                     "reaches it when it next connects to this server.")));
    deliver(Json{{"commands", Json::array({command})}});
}

void DemoOffice::reloadMasterData()
{
    sendCommand(QStringLiteral("reload_master"), QStringLiteral("Reload master data"), nullptr);
}

void DemoOffice::reprintLastReceipt()
{
    // The "kind" in these arguments is separate from the command's own "kind", which is
    // "reprint_last"; sendCommand() nests it under "args".
    sendCommand(QStringLiteral("reprint_last"), QStringLiteral("Reprint the last receipt"), Json{{"kind", "receipt"}});
}

void DemoOffice::heard(const RecordedRequest &request)
{
    const QString root = QLatin1String(FakeBackOffice::apiRoot);
    const Json body = request.json();
    // A request whose body is not a JSON object is ignored, since the lookups by key below need
    // one.
    if (!body.is_object())
        return;
    if (request.path == root + QStringLiteral("/channel")) {
        m_lastPoll = QDateTime::currentDateTime();
        // Comparing JSON values makes a missing field, or one that is not a boolean, read as "no"
        // instead of throwing.
        m_tillTakesOrders = body.value("accept_orders", Json(false)) == Json(true);
        const Json info = body.value("info", Json());
        if (info.is_object() && info.contains("ack") && info["ack"].is_array()) {
            for (const Json &ack : info["ack"]) {
                if (!ack.is_object() || !ack.contains("uuid") || !ack["uuid"].is_string())
                    continue;
                // An unknown uuid is passed over. As a command is erased once acknowledged, a
                // repeated acknowledgement adds no second line to the log.
                const auto command = m_commands.find(ack["uuid"].get<QString>());
                if (command == m_commands.end())
                    continue;
                const Json error = ack.value("error", Json());
                // An error counts only when it is a text; an absent or null one means the command
                // was carried out.
                record(command->second + (error.is_string()
                                              ? QStringLiteral(": the till answered \"%1\".").arg(error.get<QString>())
                                              : QStringLiteral(": done.")));
                // Erased only after the log line is made, because the label is read through this
                // iterator.
                m_commands.erase(command);
            }
        }
        // A poll that can take the waiting web orders gets them at once.
        if (m_tillTakesOrders && !m_webOrders.empty())
            deliver(Json::object());
    } else if (request.path == root + QStringLiteral("/remote_orders/ack") && body.contains("results") &&
               body["results"].is_array()) {
        for (const Json &result : body["results"]) {
            if (!result.is_object() || !result.contains("uuid") || !result["uuid"].is_string())
                continue;
            const auto order = m_webOrders.find(result["uuid"].get<QString>());
            if (order == m_webOrders.end())
                continue;
            // Both fields are optional: the null default is not a string, so the parts of the
            // sentence below are simply left out.
            const Json name = result.value("order_name", Json());
            const Json message = result.value("message", Json());
            // Only "received" counts as taken; any other state, or none, is logged as refused.
            // With order_name "0042" and no message, the line ends in "on bill 0042."
            QString line = result.value("state", Json()) == Json("received")
                               ? QStringLiteral("The till took the web order for table %1").arg(webOrderTableId)
                               : QStringLiteral("The till refused the web order for table %1").arg(webOrderTableId);
            if (name.is_string())
                line += QStringLiteral(" on bill %1").arg(name.get<QString>());
            if (message.is_string())
                line += QStringLiteral(" (%1)").arg(message.get<QString>());
            record(line + u'.');
            // The order goes whether it was taken or refused, so deliver() does not offer a
            // refused order again.
            m_webOrders.erase(order);
        }
    }
}

bool DemoOffice::sameOrigin(const HttpRequest &request) const
{
    // The page answers its own address only: a name that merely points at 127.0.0.1 is refused, and so is a form
    // posted by another site's page.
    const QString port = QString::number(m_server->port());
    const QString host = QString::fromUtf8(request.header("host"));
    if (host != u"127.0.0.1:"_qs + port && host != u"localhost:"_qs + port)
        return false;
    // A GET needs only the right host, and so does a POST without an Origin header, as a
    // command-line client sends it.
    if (request.method != "POST" || !request.hasHeader("origin"))
        return true;
    const QString origin = QString::fromUtf8(request.header("origin"));
    return origin == u"http://"_qs + host;
}

HttpResponse DemoOffice::respond(const HttpRequest &request)
{
    // Stands before all routing, so a refused request neither changes anything nor reads a ticket.
    if (!sameOrigin(request))
        return officeRefusal(403, "This page answers only at its own address.");
    if (request.method == "GET" && request.path == u"/") {
        HttpResponse response = HttpResponse::text(200, page(), "text/html; charset=utf-8");
        response.headers.emplace_back("Cache-Control", "no-store");
        return response;
    }
    if (request.method == "GET" && request.path.startsWith(u"/tickets/")) {
        // Letters, digits and hyphens before a final ".png" leave no room for a slash or a second
        // dot, so a name such as "../x.png" does not match and the path stays within the ticket
        // folder.
        static const QRegularExpression ticketName(QStringLiteral("^[0-9A-Za-z-]+\\.png$"));
        // Nine is the length of "/tickets/", so "/tickets/a.png" gives "a.png".
        const QString name = request.path.mid(9);
        if (!m_printers || !ticketName.match(name).hasMatch())
            return officeRefusal(404, "No such ticket");
        QFile file(QDir(m_printers->folder()).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return officeRefusal(404, "No such ticket");
        return HttpResponse::text(200, file.readAll(), "image/png");
    }
    if (request.method == "POST") {
        const QString action = request.path;
        if (action == u"/web-order")
            placeWebOrder();
        else if (action == u"/notice")
            postNotice(officeFormField(request.body, QStringLiteral("message")));
        else if (action == u"/pause")
            pauseTill();
        else if (action == u"/resume")
            resumeTill();
        else if (action == u"/reload")
            reloadMasterData();
        else if (action == u"/reprint")
            reprintLastReceipt();
        else
            return officeRefusal(404, "No such action");
        // Reached after every known action; an unknown one has already been answered with a 404.
        return officeSeeOther();
    }
    return officeRefusal(404, "Not found");
}

QByteArray DemoOffice::page() const
{
    // `kind` becomes the button's CSS class ("quiet" or "warn"), and empty means the plain style.
    // Only the label is escaped, so action and kind must be fixed texts that need no escaping.
    const auto button = [](const QString &action, const QString &label, const QString &kind = QString()) {
        return QStringLiteral("<form method=\"post\" action=\"%1\"><button type=\"submit\" name=\"go\" class=\"%2\">"
                              "%3</button></form>")
            .arg(action, kind, htmlText(label));
    };
    // The markers %1 to %8 are filled at the end of the method. The percent signs in the style
    // sheet stay because no digit follows them; a new rule must keep to that. The script swaps
    // only the content of the element with id "live", so whatever should refresh by itself belongs
    // inside it.
    QString html = QStringLiteral(R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Demo back office</title>
<style>
body{margin:0;font-family:"Noto Sans",system-ui,sans-serif;background:#f4f1ea;color:#1e293b}
header{background:#35979c;color:#fff;padding:16px 28px}
header h1{margin:0;font-size:22px}header p{margin:4px 0 0;opacity:.9;font-size:14px}
main{display:grid;grid-template-columns:minmax(320px,420px) 1fr;gap:24px;padding:24px 28px}
section{background:#fff;border-radius:14px;padding:18px 20px;box-shadow:0 1px 3px rgba(0,0,0,.12)}
h2{font-size:16px;margin:0 0 12px}
form{margin:0 0 10px}
button{width:100%;font:inherit;font-size:15px;padding:11px 14px;border:0;border-radius:10px;background:#35979c;
color:#fff;cursor:pointer;text-align:left}
button:hover{background:#2b7d81}button.quiet{background:#e2e8f0;color:#1e293b}button.warn{background:#c0392b}
input[type=text]{width:100%;box-sizing:border-box;font:inherit;padding:9px 10px;border:1px solid #cbd5e1;
border-radius:8px;margin-bottom:6px}
.state{font-size:14px;line-height:1.6;margin-bottom:12px}.state b{font-weight:600}
ul{margin:0;padding-left:18px;font-size:13px;line-height:1.55}
.tickets{display:flex;flex-wrap:wrap;gap:16px;align-items:flex-start}
figure{margin:0;background:#fff;border-radius:10px;padding:10px;box-shadow:0 1px 3px rgba(0,0,0,.12)}
figure img{display:block;max-width:290px;height:auto}
figcaption{font-size:12px;color:#475569;margin-top:6px}
.empty{color:#64748b;font-size:14px}
</style></head><body>
<header><h1>Demo back office</h1><p>A demonstration server, not part of the product. Every button reaches the till
through its control channel, as a real back office does.</p></header>
<main id="live">
<div>
<section><h2>The till</h2><div class="state">%1</div>
%2
<form method="post" action="/notice"><input type="text" name="message" maxlength="300"
placeholder="%3" aria-label="Notice text"><button type="submit" name="go">Post a notice</button></form>
%4%5%6
</section>
<section style="margin-top:24px"><h2>What happened</h2>%7</section>
</div>
<section><h2>Printed tickets, newest first</h2><div class="tickets">%8</div></section>
</main>
<script>
// Shows what the till printed and answered without a reload of the page (the notice text stays as typed).
setInterval(async () => {
  if (document.activeElement && document.activeElement.tagName === "INPUT") return;
  try {
    const text = await (await fetch("/", {cache: "no-store"})).text();
    const next = new DOMParser().parseFromString(text, "text/html").getElementById("live");
    if (next) document.getElementById("live").innerHTML = next.innerHTML;
  } catch (e) {}
}, 3000);
</script>
</body></html>
)");
    QString state;
    // The time is unset until the first poll, and that case gets a hint to sign in instead of "Not
    // connected".
    if (m_lastPoll.isValid())
        state += QStringLiteral("%1, last heard from at <b>%2</b><br>")
                     .arg(tillConnected() ? QStringLiteral("Connected") : QStringLiteral("<b>Not connected</b>"),
                          m_lastPoll.toString(QStringLiteral("HH:mm:ss")));
    else
        state += QStringLiteral("<b>Not heard from yet</b>: sign the till in to this server.<br>");
    state += tillPaused() ? QStringLiteral("Paused: <b>yes</b><br>") : QStringLiteral("Paused: <b>no</b><br>");
    state += m_tillTakesOrders ? QStringLiteral("Takes web orders: <b>yes</b>")
                               : QStringLiteral("Takes web orders: <b>no</b> (no open session, or paused)");
    if (!m_webOrders.empty())
        state += QStringLiteral("<br>Web orders waiting: <b>%1</b>").arg(m_webOrders.size());
    QString log;
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it)
        log +=
            QStringLiteral("<li>%1 %2</li>").arg(it->first.toString(QStringLiteral("HH:mm:ss")), htmlText(it->second));
    log = log.isEmpty() ? QStringLiteral("<p class=\"empty\">Nothing yet.</p>") : u"<ul>"_qs + log + u"</ul>"_qs;
    QString tickets;
    if (m_printers) {
        // Counts before comparing, so exactly 24 tickets are added and the 25th ends the loop. The
        // list is taken in the order the printers give it.
        std::size_t shown = 0;
        for (const DemoPrinters::Ticket &ticket : m_printers->tickets()) {
            if (shown++ == kOfficeTicketsShown)
                break;
            // "20261216-054410-0004-receipt.png": the receipt printer's, printed at 05:44:10.
            const QStringList parts = ticket.fileName.chopped(4).split(u'-');
            // In the name above, parts.at(1) is "054410", cut into 05, 44 and 10, which gives
            // "Receipt printer, 05:44:10". A last part other than "kitchen" is captioned as a
            // receipt, and a name without exactly four parts is shown as it is.
            const QString caption =
                parts.size() == 4
                    ? QStringLiteral("%1 printer, %2:%3:%4")
                          .arg(parts.at(3) == u"kitchen" ? QStringLiteral("Kitchen") : QStringLiteral("Receipt"),
                               parts.at(1).mid(0, 2), parts.at(1).mid(2, 2), parts.at(1).mid(4, 2))
                    : ticket.fileName;
            tickets += QStringLiteral("<figure><a href=\"/tickets/%1\"><img src=\"/tickets/%1\" alt=\"%2\"></a>"
                                      "<figcaption>%2</figcaption></figure>")
                           .arg(htmlText(ticket.fileName), htmlText(caption));
        }
    }
    // Covers both an office without printers and printers that have no tickets yet.
    if (tickets.isEmpty())
        tickets = QStringLiteral("<p class=\"empty\">Nothing printed yet: send an order to the kitchen, or pay "
                                 "one.</p>");
    // One call with all eight values fills the markers in a single pass, so a "%3" typed into a
    // notice and shown in the log stays text; chained calls would replace it. The state, the log
    // and the tickets are HTML already, escaped piece by piece above, and must not be escaped
    // again here.
    html = html.arg(
        state, button(QStringLiteral("/web-order"), QStringLiteral("Web order for table 4")), htmlText(kSampleNotice),
        tillPaused() ? button(QStringLiteral("/resume"), QStringLiteral("Resume"))
                     : button(QStringLiteral("/pause"), QStringLiteral("Pause the till"), QStringLiteral("warn")),
        button(QStringLiteral("/reload"), QStringLiteral("Reload master data"), QStringLiteral("quiet")),
        button(QStringLiteral("/reprint"), QStringLiteral("Reprint the last receipt"), QStringLiteral("quiet")), log,
        tickets);
    return html.toUtf8();
}

} // namespace zarvo::test
