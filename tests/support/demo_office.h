#pragma once

#include "base/json.h"
#include "net/http_server.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace zarvo::test {

class DemoPrinters;
class FakeBackOffice;
struct RecordedRequest;

// The demonstration back office's own page: buttons that act on the till the way a real back office does, through
// the control channel (orders placed in the web shop, notices, a pause of the till, remote commands), and the
// tickets the demonstration printers printed, newest first. It serves 127.0.0.1 only and is no part of the product.
class DemoOffice {
public:
    // The table the web shop's orders are for: table 4 of the main hall (its id and number are both 4).
    static constexpr int webOrderTableId = 4;

    // Holds the office's channel polls as a real back office does, so that what the page starts reaches the till at
    // once. `printers` may be null (no tickets shown); both must outlive the page.
    DemoOffice(FakeBackOffice &office, const DemoPrinters *printers);
    ~DemoOffice();
    DemoOffice(const DemoOffice &) = delete;
    DemoOffice &operator=(const DemoOffice &) = delete;

    // Throws HttpServerException when the port cannot be bound; 0 picks a free one.
    void listen(quint16 port);
    QString address() const;

    // What the page's buttons do.
    void placeWebOrder();
    // An empty text posts a sample notice.
    void postNotice(const QString &message);
    void pauseTill();
    void resumeTill();
    void reloadMasterData();
    void reprintLastReceipt();

    bool tillPaused() const;
    // Whether the till is connected: a poll of it is being held, or one came in the last few seconds.
    bool tillConnected() const;
    // What happened, newest first, as the page lists it.
    std::vector<QString> log() const;

    // What the page keeps across a restart of the server (the web orders the till has not taken, and the counts
    // that number web orders and notices), and that state given back; `restoreState` throws (a std::exception) on
    // a state of another form. The notices themselves are kept with the back office's channel state.
    Json savedState() const;
    void restoreState(const Json &state);

    // One request to the page.
    HttpResponse respond(const HttpRequest &request);

private:
    void heard(const RecordedRequest &request);
    void record(const QString &line);
    // What a line about something sent adds while the till is not connected.
    QString unlessConnected() const;
    void sendCommand(const QString &kind, const QString &label, Json args);
    // Queues the office's whole state, with `extra` members merged into it, as the answer to the next poll.
    void deliver(const Json &extra);
    Json control(bool paused, const QString &message, const QString &command);
    bool sameOrigin(const HttpRequest &request) const;
    QByteArray page() const;

    FakeBackOffice &m_office;
    const DemoPrinters *m_printers;
    std::unique_ptr<HttpServer> m_server;
    // Web orders not yet acknowledged by the till, by uuid.
    std::map<QString, Json> m_webOrders;
    // The labels of the commands sent, by uuid, until the till answers them.
    std::map<QString, QString> m_commands;
    std::vector<std::pair<QDateTime, QString>> m_log;
    QDateTime m_lastPoll;
    bool m_tillTakesOrders = false;
    int m_webOrderCount = 0;
    int m_noticeCount = 0;
};

} // namespace zarvo::test
