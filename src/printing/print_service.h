#pragma once

#include "base/date_time.h"
#include "data/device_tables.h"
#include "data/settings_tables.h"
#include "printing/kitchen_item.h"
#include "printing/printer_repository.h"
#include "printing/printer_transport.h"
#include "printing/receipt_blocks.h"
#include "printing/receipt_data_builder.h"
#include "printing/receipt_renderer.h"
#include "printing/template_repository.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace zarvo {

class AppDatabase;

// The answer of every print job: who printed, and one "<printer name>: <failure>" text per printer whose
// transport failed. Template, data and rendering failures are not listed: they end the job.
struct PrintReport {
    QStringList printed;
    QStringList failed;
    // Kitchen sends: the dishes whose product the store no longer knows, which no active kitchen printer takes
    // ("<qty> × <name>"). They were neither printed nor recorded as sent. A dish of a known product that no printer
    // takes is made where no printer stands: it counts as told and is not named.
    QStringList unrouted;
    // Kitchen sends: the dishes of a printer that failed which stay recorded as sent, because the store then refused
    // to put their record back; they may not have reached the kitchen. `unconfirmedCause` is the store's failure.
    QStringList unconfirmed;
    std::exception_ptr unconfirmedCause;

    bool nothingToPrint() const { return printed.isEmpty() && failed.isEmpty(); }
    bool operator==(const PrintReport &) const = default;
};

// A job that cannot do without a printer found none.
class NoPrinterException : public std::exception {
public:
    const char *what() const noexcept override { return "No printer is configured for this."; }
    QString toString() const { return QStringLiteral("No printer is configured for this."); }
};

// A kitchen send that the store refused to record: nothing was printed, and the order's lines stay unsent.
class KitchenNotSentException : public std::runtime_error {
public:
    explicit KitchenNotSentException(std::exception_ptr cause);
    // The store's failure.
    const std::exception_ptr &cause() const { return m_cause; }

private:
    std::exception_ptr m_cause;
};

// A kitchen send recorded as told whose printers' answer was never recorded: the till stopped while it printed, or
// a printer failed and the store refused to put its record back. Its dishes may not have reached the kitchen.
struct UnconfirmedKitchenSend {
    QString orderUuid;
    QString orderName;
    std::vector<KitchenItem> added;
    std::vector<KitchenItem> cancelled;

    bool operator==(const UnconfirmedKitchenSend &) const = default;
};

// The kitchen's view of an order: what to print as new, what to print as cancelled, the current quantity
// of every kitchen line key and what the kitchen was told before.
struct KitchenDiff {
    std::vector<KitchenItem> added;
    std::vector<KitchenItem> cancelled;
    // Keys in the order of their first line.
    std::vector<std::pair<QString, KitchenItem>> now;
    // Rows in the order they were read.
    std::vector<KitchenSentData> sent;

    const KitchenItem *nowItem(const QString &key) const;
    const KitchenSentData *sentRow(const QString &key) const;
};

// What the kitchen is owed of an order: the changes since its last send that an active kitchen printer would print
// (a printer failed, or nobody has sent them yet), and those printers. A dish that no printer takes is owed to nobody.
struct OwedKitchen {
    // The dishes to make, and the dishes to stop, in the order of their lines.
    std::vector<KitchenItem> dishes;
    std::vector<KitchenItem> cancelled;
    // The active kitchen printers that take some of them, in printer order.
    std::vector<LocalPrinter> printers;

    bool empty() const { return dishes.empty() && cancelled.empty(); }
    bool operator==(const OwedKitchen &) const = default;
};

// The one entry point for everything the till prints. Each job picks its printers, builds its data and
// fills its template once, makes bytes per printer (text or raster, for the printer's paper width) and
// sends them one printer after the other; one printer's failure never stops the others.
class PrintService {
public:
    using TransportFactory = std::function<std::unique_ptr<PrinterTransport>(const LocalPrinter &)>;
    using Clock = std::function<DateTime()>;
    using UuidGenerator = std::function<QString()>;

    // The ESC/POS reset followed by the drawer pulse on pin 2 (on 50 ms, off 500 ms).
    static const QByteArray drawerPulse;
    static constexpr int previewPaperWidth = 80;

    // `assetDir` holds the receipt fonts. Without a transport factory, printers are reached through
    // `transportFor`; the clock gives "now" for documents and kitchen cancellations.
    PrintService(AppDatabase &database, TemplateRepository &templates, QString assetDir,
                 TransportFactory transports = {}, Clock clock = &DateTime::nowLocal, UuidGenerator uuids = {});
    ~PrintService();
    PrintService(const PrintService &) = delete;
    PrintService &operator=(const PrintService &) = delete;

    QCoro::Task<PrintReport> printReceipt(QString orderUuid, bool automatic = false,
                                          QString languageCode = QStringLiteral("en"));
    QCoro::Task<PrintReport> sendToKitchen(QString orderUuid, QString languageCode);
    QCoro::Task<PrintReport> printStatement(std::optional<std::int64_t> customerId, QString languageCode);
    QCoro::Task<PrintReport> printReport(QString sessionUuid, bool isZ, std::optional<QVariantMap> context = {},
                                         QString languageCode = QStringLiteral("en"));
    QCoro::Task<PrintReport> printConsumption(QVariantMap data, QString languageCode);
    QCoro::Task<PrintReport> testPrint(LocalPrinter printer, QString languageCode);
    QCoro::Task<PrintReport> openDrawer();

    // The kind's template filled with the data and painted for 80 mm paper. The ticket belongs to the caller.
    QCoro::Task<RenderedTicket> render(TemplateKind kind, QVariantMap data, QString languageCode);
    // The kind's current template (custom or built-in) filled with the data.
    RBlockList blocks(TemplateKind kind, const QVariantMap &data);
    QCoro::Task<QByteArray> bytesFor(LocalPrinter printer, TemplateKind kind, RBlockList blocks, QString languageCode);

    // The bytes last meant for each printer, by printer id, sent or not.
    const std::map<std::int64_t, QByteArray> &lastJobs() const { return m_lastJobs; }

    // The key by which kitchen items, `kitchen_sent` rows and order lines are matched.
    static QString lineKey(std::int64_t productId, const std::optional<QString> &note);
    // Quantities closer than this are the same: sums of fractional quantities never match exactly.
    static constexpr double qtyTolerance = 1e-9;

    KitchenDiff kitchenDiff(const QString &orderUuid);
    // What the order's next kitchen send would print, read from the store now. While a send of the order is printing,
    // its dishes count as told until a failed printer's are put back.
    OwedKitchen owedToKitchen(const QString &orderUuid);

    // The settings key of one recorded kitchen send until its printers have answered: this prefix, the order's
    // uuid, "/" and the send's own uuid.
    static QString unconfirmedKeyPrefix() { return QStringLiteral("kitchen.unconfirmed."); }
    // The orders with a kitchen send whose printers' answer is not recorded: still printing, or unconfirmed. Their
    // cancellation records may yet be taken back.
    static std::set<QString> ordersAwaitingKitchen(AppDatabase &database);
    // Every order's unconfirmed sends, one entry per order (its sends' items together), by order name. Sends of
    // orders that are gone are forgotten; sends this service is still printing, or whose every printer printed, are
    // not listed.
    std::vector<UnconfirmedKitchenSend> unconfirmedKitchenSends();
    // Prints an order's unconfirmed items again on the kitchen printers that take them (after the order's other
    // kitchen sends); what a failed printer had stays unconfirmed, the rest is forgotten. A dish that no printer takes
    // has nobody to be told; when the store no longer knows its product, the report names it. The records are not
    // touched: they already count these items as told.
    QCoro::Task<PrintReport> sendUnconfirmedAgain(QString orderUuid, QString languageCode);
    // The kitchen has the order's unconfirmed items after all. A send of the order still printing keeps its mark.
    void forgetUnconfirmed(const QString &orderUuid);

    // Whether a kitchen send of the order is under way: waiting for an earlier one, or recorded and printing.
    bool kitchenBusy(const QString &orderUuid) const;
    // Ends once no kitchen send of the order is under way. A write that must not come between a send's record and
    // its printers' answer (a split of the bill, which moves what the kitchen was told) waits for this and then
    // runs at once, before the event loop turns again.
    QCoro::Task<> kitchenSettled(QString orderUuid);

private:
    struct KitchenGate;
    struct Routing;

    std::vector<LocalPrinter> active(const QString &role);
    QCoro::Task<> send(const LocalPrinter &printer, QByteArray bytes, PrintReport &report);
    QCoro::Task<PrintReport> sendToEvery(const std::vector<LocalPrinter> &printers, TemplateKind kind,
                                         RBlockList blocks, QString languageCode);
    bool paidInCash(const QString &orderUuid);
    QCoro::Task<PrintReport> kitchenJob(QString orderUuid, QString languageCode, bool unconfirmedAgain);
    QCoro::Task<PrintReport> sendToKitchenNow(QString orderUuid, QString languageCode);
    QCoro::Task<PrintReport> sendUnconfirmedNow(QString orderUuid, QString languageCode);
    // Prints the items on every printer that takes some of them; the keys of the items a failed printer had go
    // into `failedKeys`.
    QCoro::Task<> printKitchen(const LocalOrder &order, const std::vector<LocalPrinter> &printers,
                               const Routing &routing, const std::vector<KitchenItem> &added,
                               const std::vector<KitchenItem> &cancelled, QString languageCode, PrintReport &report,
                               std::set<QString> &failedKeys);
    // Rewrites the order's `kitchen_sent` rows to what the difference says the kitchen is told, except the keys
    // in `unchanged`, which keep their rows; gives the `kitchen_voids` rows of the told cancellations. Inside the
    // caller's transaction.
    std::vector<KitchenVoidsCompanion> recordTold(const LocalOrder &order, const KitchenDiff &diff,
                                                  const std::set<QString> &unchanged);
    // Puts the keys of failed printers back to what the kitchen had before this send. Inside the caller's transaction.
    void putBack(const LocalOrder &order, const KitchenDiff &diff, const std::set<QString> &failedKeys);
    // The marks whose key starts with the prefix and `orderUuid`.
    static std::vector<KeyValue> unconfirmedRows(AppDatabase &database, const QString &orderUuid);
    // Hears the store's writes, after which the marks of answered sends are taken away.
    void hearStoreWrites();
    void removeAnsweredMarks();
    // The empty file beside the store that says a mark's send was answered by every printer, or nothing when the
    // store is no file of its own.
    QString answeredFile(const QString &mark) const;
    // Every printer of the mark's send printed, but the store refused to take the mark away: it goes with the next
    // write the store takes, at the latest when the till closes, and a file beside the store keeps the knowledge for
    // the next start in case the store refuses until then.
    void keepAnswered(const QString &mark);
    // At the start: the marks whose file says they were answered go before anything is asked; files of marks that
    // are gone are removed.
    void takeAnsweredFromFiles();
    void removeAnsweredFiles(const std::vector<QString> &marks) const;

    AppDatabase &m_database;
    TemplateRepository &m_templates;
    QString m_assetDir;
    Clock m_clock;
    ReceiptDataBuilder m_builder;
    PrinterRepository m_printers;
    TransportFactory m_transports;
    UuidGenerator m_uuids;
    std::map<std::int64_t, QByteArray> m_lastJobs;
    std::map<QString, std::shared_ptr<KitchenGate>> m_kitchenQueue;
    // The marks of this till's kitchen sends whose printers have not answered yet: printing, not unconfirmed.
    std::set<QString> m_printingMarks;
    // The marks of this till's kitchen sends whose every printer printed but which the store refused to take away:
    // no sign of a missing dish. They go with the next write the store takes, or when the till closes, or at the
    // next start (each has its file beside the store).
    std::set<QString> m_answeredMarks;
    std::unique_ptr<QObject> m_storeWrites;
};

} // namespace zarvo
