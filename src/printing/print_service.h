#pragma once

#include "base/date_time.h"
#include "data/device_tables.h"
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
#include <vector>

namespace zarvo {

class AppDatabase;

// The answer of every print job: who printed, and one "<printer name>: <failure>" text per printer whose
// transport failed. Template, data and rendering failures are not listed: they end the job.
struct PrintReport {
    QStringList printed;
    QStringList failed;
    // A kitchen send whose tickets went out but whose record of them the store refused: the store's failure.
    // The record is kept in memory and written at a later kitchen send, so nothing is printed twice meanwhile.
    std::exception_ptr unrecorded;

    bool nothingToPrint() const { return printed.isEmpty() && failed.isEmpty(); }
    bool operator==(const PrintReport &) const = default;
};

// A job that cannot do without a printer found none.
class NoPrinterException : public std::exception {
public:
    const char *what() const noexcept override { return "No printer is configured for this."; }
    QString toString() const { return QStringLiteral("No printer is configured for this."); }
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

private:
    struct KitchenGate;
    // What the kitchen was told of an order, as the store should hold it.
    struct KitchenRecord {
        std::vector<KitchenSentData> sent;
        std::vector<KitchenVoidsCompanion> voids;
    };

    std::vector<LocalPrinter> active(const QString &role);
    QCoro::Task<> send(const LocalPrinter &printer, QByteArray bytes, PrintReport &report);
    QCoro::Task<PrintReport> sendToEvery(const std::vector<LocalPrinter> &printers, TemplateKind kind,
                                         RBlockList blocks, QString languageCode);
    bool paidInCash(const QString &orderUuid);
    QCoro::Task<PrintReport> sendToKitchenNow(QString orderUuid, QString languageCode);
    // Gives the store's failure when the record could not be written and is kept instead.
    std::exception_ptr rememberSent(const LocalOrder &order, const KitchenDiff &diff,
                                    const std::set<QString> &failedKeys);
    void writeRecord(const QString &orderUuid, const KitchenRecord &record);
    // Writes the kitchen records the store refused before, those it takes now. Tried at every kitchen send and
    // after any write the store took.
    void writeKeptRecords();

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
    // The records the store refused, by order uuid: they stand in for the stored ones until written.
    std::map<QString, KitchenRecord> m_keptRecords;
    // Hears of the store's writes: one that went through says the store takes writes again. Last, so that it is
    // the first to go.
    std::unique_ptr<QObject> m_storeWrites;
};

} // namespace zarvo
