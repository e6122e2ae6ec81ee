#pragma once

#include "data/device_tables.h"
#include "sync/ticker.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <set>

namespace zarvo {

class AppDatabase;
class PrintService;

// Where phone orders go to the kitchen by themselves, what a kitchen printer did not take of them goes by itself too,
// once the printers it goes to answer again: the bill's next kitchen send is made then, whether the bill is paid
// meanwhile or not (guests who paid first still wait for their dishes). A bill is followed from a failed kitchen send
// of a phone order until the kitchen has everything the printers take of it (by this send or a cashier's), the bill is
// cancelled or gone, or the till closes. Each pass (a tick of its ticker) asks the printers each followed bill goes to
// whether they answer (a connection opened and let go, which prints nothing) and sends the bills whose printers all
// answer. Sends of one bill run one after the other in the print service, each printing what the kitchen has not had:
// no dish prints twice. While the switch that sends phone orders by themselves is off, nothing is sent.
class OwedKitchenSends : public QObject {
public:
    static constexpr std::chrono::milliseconds kLookEvery{5000};
    static constexpr std::chrono::milliseconds kAnswerWithin{2000};

    // Whether a printer answers now.
    using Probe = std::function<QCoro::Task<bool>(LocalPrinter)>;
    // The bill's kitchen send as phone orders make it; fails when a printer fails.
    using Send = std::function<QCoro::Task<>(QString orderUuid)>;

    // Without a probe, `printerAnswers`.
    OwedKitchenSends(AppDatabase &database, PrintService &print, std::unique_ptr<Ticker> ticker, Send send,
                     std::function<bool()> autoKitchen, Probe probe = {}, QObject *parent = nullptr);
    ~OwedKitchenSends() override;
    OwedKitchenSends(const OwedKitchenSends &) = delete;
    OwedKitchenSends &operator=(const OwedKitchenSends &) = delete;

    // A kitchen send of the bill failed: follow it.
    void follow(const QString &orderUuid);
    const std::set<QString> &followed() const { return m_followed; }
    // One pass now, as a tick runs it; none while another runs. Ends once its sends have answered.
    QCoro::Task<> pass();

    // Runs the send; when it fails, the bill is followed (while `owed` lives) and the failure passes on.
    static QCoro::Task<> sendFollowing(QPointer<OwedKitchenSends> owed, Send send, QString orderUuid);

    // Whether a network printer takes a connection within the time (it is let go at once, with nothing written). A
    // printer of the system's spooler counts as answering: its queue takes the job, or the send says why not.
    static QCoro::Task<bool> printerAnswers(LocalPrinter printer, std::chrono::milliseconds within = kAnswerWithin);

private:
    AppDatabase &m_database;
    PrintService &m_print;
    std::unique_ptr<Ticker> m_ticker;
    Send m_send;
    std::function<bool()> m_autoKitchen;
    Probe m_probe;
    std::set<QString> m_followed;
    bool m_passing = false;
};

} // namespace zarvo
