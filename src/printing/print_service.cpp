#include "printing/print_service.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/sales_tables.h"
#include "printing/esc_pos.h"
#include "printing/receipt_template.h"
#include "printing/sends_in_flight.h"
#include "printing/session_report_service.h"
#include "sell/pos_settings.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QUuid>

#include <algorithm>

namespace zarvo {

namespace {

Q_LOGGING_CATEGORY(lcPrint, "zarvo.print")

QString failureText(const std::exception &failure)
{
    if (const auto *network = dynamic_cast<const NetworkPrintException *>(&failure))
        return network->toString();
    if (const auto *spooler = dynamic_cast<const WindowsPrintException *>(&failure))
        return spooler->toString();
    return QString::fromUtf8(failure.what());
}

std::set<std::int64_t> categoriesOf(const QString &json)
{
    std::set<std::int64_t> ids;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    for (const QJsonValue &value : document.array()) {
        if (value.isDouble())
            ids.insert(value.toInteger());
    }
    return ids;
}

bool shares(const std::set<std::int64_t> &a, const std::set<std::int64_t> &b)
{
    return std::any_of(a.begin(), a.end(), [&](std::int64_t id) { return b.contains(id); });
}

} // namespace

const QByteArray PrintService::drawerPulse("\x1B\x40\x1B\x70\x00\x19\xFA", 7);

// Where the latest kitchen send of an order stands; later sends of the order wait for it to open.
struct PrintService::KitchenGate {
    bool open = false;
    std::vector<std::coroutine_handle<>> waiters;

    // Awaiting copies the awaiter, so the awaiter only points at the gate.
    struct Wait {
        std::shared_ptr<KitchenGate> gate;
        bool await_ready() const noexcept { return gate->open; }
        void await_suspend(std::coroutine_handle<> waiter) { gate->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    void release()
    {
        open = true;
        // Resumed from the event loop, never from inside the send that is just ending.
        for (std::coroutine_handle<> waiter : std::exchange(waiters, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
};

const KitchenItem *KitchenDiff::nowItem(const QString &key) const
{
    for (const auto &[itemKey, item] : now) {
        if (itemKey == key)
            return &item;
    }
    return nullptr;
}

const KitchenSentData *KitchenDiff::sentRow(const QString &key) const
{
    for (const KitchenSentData &row : sent) {
        if (row.lineKey == key)
            return &row;
    }
    return nullptr;
}

PrintService::PrintService(AppDatabase &database, TemplateRepository &templates, QString assetDir,
                           TransportFactory transports, Clock clock, UuidGenerator uuids)
    : m_database(database), m_templates(templates), m_assetDir(std::move(assetDir)), m_clock(std::move(clock)),
      m_builder(database, m_clock), m_printers(database), m_transports(std::move(transports)), m_uuids(std::move(uuids))
{
    if (!m_transports)
        m_transports = [](const LocalPrinter &printer) { return transportFor(printer); };
    if (!m_uuids)
        m_uuids = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    // Queued: the writer that was heard finishes first, and a record written here is not written inside its call.
    m_storeWrites = std::make_unique<QObject>();
    QObject::connect(
        &m_database, &AppDatabase::tablesChanged, m_storeWrites.get(),
        [this] {
            if (!m_keptRecords.empty())
                writeKeptRecords();
        },
        Qt::QueuedConnection);
}

PrintService::~PrintService() = default;

QString PrintService::lineKey(std::int64_t productId, const std::optional<QString> &note)
{
    return QString::number(productId) + QLatin1Char('|') + note.value_or(QString());
}

std::vector<LocalPrinter> PrintService::active(const QString &role)
{
    std::vector<LocalPrinter> printers = m_printers.all();
    std::erase_if(printers, [&](const LocalPrinter &printer) { return !printer.active || printer.role != role; });
    return printers;
}

RBlockList PrintService::blocks(TemplateKind kind, const QVariantMap &data)
{
    return m_templates.templateFor(kind).render(data);
}

QCoro::Task<QByteArray> PrintService::bytesFor(LocalPrinter printer, TemplateKind kind, RBlockList blocks,
                                               QString languageCode)
{
    // The send starts here: its rendering and encoding run on a worker and come back to this service.
    const CountedPrinterSend counted;
    if (printer.printMode == u"text")
        co_return EscPos::text(blocks, int(printer.paperWidth));

    const QString dir = m_templates.templateFor(kind).dir();
    const ReceiptRenderer renderer = ReceiptRenderer::forPaper(int(printer.paperWidth), dir, languageCode, m_assetDir);
    QCoro::Task<RenderedTicket> rendering = renderer.render(std::move(blocks));
    RenderedTicket ticket = co_await std::move(rendering);
    std::exception_ptr failure;
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> encoding = EscPos::ticket(ticket);
        bytes = co_await std::move(encoding);
    } catch (...) {
        failure = std::current_exception();
    }
    // The pages are large; they go as soon as they are encoded, also when encoding failed.
    ticket.dispose();
    if (failure)
        std::rethrow_exception(failure);
    co_return bytes;
}

QCoro::Task<RenderedTicket> PrintService::render(TemplateKind kind, QVariantMap data, QString languageCode)
{
    const ReceiptTemplate filled = m_templates.templateFor(kind);
    const ReceiptRenderer renderer =
        ReceiptRenderer::forPaper(previewPaperWidth, filled.dir(), languageCode, m_assetDir);
    QCoro::Task<RenderedTicket> rendering = renderer.render(filled.render(data));
    co_return co_await std::move(rendering);
}

QCoro::Task<> PrintService::send(const LocalPrinter &printer, QByteArray bytes, PrintReport &report)
{
    // Kept before sending, so the bytes of a failed job can still be looked at or printed again.
    m_lastJobs[printer.id] = bytes;
    try {
        std::unique_ptr<PrinterTransport> transport = m_transports(printer);
        QCoro::Task<> sending = transport->send(std::move(bytes));
        co_await std::move(sending);
        report.printed << printer.name;
    } catch (const std::exception &failure) {
        const QString text = printer.name + QStringLiteral(": ") + failureText(failure);
        qCWarning(lcPrint).noquote() << "Print failed on" << text;
        report.failed << text;
    }
}

QCoro::Task<PrintReport> PrintService::sendToEvery(const std::vector<LocalPrinter> &printers, TemplateKind kind,
                                                   RBlockList blocks, QString languageCode)
{
    PrintReport report;
    for (const LocalPrinter &printer : printers) {
        QCoro::Task<QByteArray> making = bytesFor(printer, kind, blocks, languageCode);
        QByteArray bytes = co_await std::move(making);
        QCoro::Task<> sending = send(printer, std::move(bytes), report);
        co_await std::move(sending);
    }
    co_return report;
}

bool PrintService::paidInCash(const QString &orderUuid)
{
    return m_database
        .selectOptional<LocalPayment>(
            Query().eq(QStringLiteral("order_uuid"), orderUuid).eq(QStringLiteral("is_cash"), true).limit(1))
        .has_value();
}

QCoro::Task<PrintReport> PrintService::printReceipt(QString orderUuid, bool automatic, QString languageCode)
{
    PrintReport report;
    const std::vector<LocalPrinter> receiptPrinters = active(QStringLiteral("receipt"));
    if (receiptPrinters.empty())
        co_return report;
    const LocalOrder order = m_database.selectSingle<LocalOrder>(Query().eq(QStringLiteral("uuid"), orderUuid));

    // Only the automatic print of a sale paid (partly) in cash opens the drawer; reprints never do.
    const bool drawer = automatic && order.state == u"paid" && paidInCash(orderUuid);
    std::vector<LocalPrinter> jobPrinters;
    std::vector<LocalPrinter> pulseOnly;
    for (const LocalPrinter &printer : receiptPrinters) {
        if (!automatic || printer.autoPrint)
            jobPrinters.push_back(printer);
        else if (drawer && printer.cashDrawer)
            pulseOnly.push_back(printer);
    }
    for (const LocalPrinter &printer : pulseOnly) {
        QCoro::Task<> sending = send(printer, drawerPulse, report);
        co_await std::move(sending);
    }
    if (jobPrinters.empty())
        co_return report;

    const std::optional<QString> logo = m_templates.logoDataUri();
    const QVariantMap data = m_builder.order(orderUuid, languageCode, logo);
    const RBlockList filled = blocks(TemplateKind::receipt, data);
    for (const LocalPrinter &printer : jobPrinters) {
        RBlockList withDrawer;
        if (drawer && printer.cashDrawer) {
            withDrawer.reserve(filled.size() + 1);
            withDrawer.push_back(DrawerBlock::instance());
        }
        withDrawer.insert(withDrawer.end(), filled.begin(), filled.end());
        QCoro::Task<QByteArray> making = bytesFor(printer, TemplateKind::receipt, std::move(withDrawer), languageCode);
        QByteArray bytes = co_await std::move(making);
        QCoro::Task<> sending = send(printer, std::move(bytes), report);
        co_await std::move(sending);
    }
    co_return report;
}

QCoro::Task<PrintReport> PrintService::printStatement(std::optional<std::int64_t> customerId, QString languageCode)
{
    const std::vector<LocalPrinter> printers = active(QStringLiteral("receipt"));
    if (printers.empty())
        throw NoPrinterException();
    const std::optional<QString> logo = m_templates.logoDataUri();
    const RBlockList filled = blocks(TemplateKind::statement, m_builder.statement(customerId, languageCode, logo));
    QCoro::Task<PrintReport> job = sendToEvery(printers, TemplateKind::statement, filled, languageCode);
    co_return co_await std::move(job);
}

QCoro::Task<PrintReport> PrintService::printReport(QString sessionUuid, bool isZ, std::optional<QVariantMap> context,
                                                   QString languageCode)
{
    const std::vector<LocalPrinter> printers = active(QStringLiteral("receipt"));
    if (printers.empty())
        co_return PrintReport{};
    QVariantMap data;
    if (context) {
        data = *context;
    } else {
        const SessionSummary summary = SessionReportService(m_database).summary(sessionUuid);
        data = m_builder.report(summary, languageCode, m_templates.logoDataUri(), isZ);
    }
    const RBlockList filled = blocks(TemplateKind::report, data);
    QCoro::Task<PrintReport> job = sendToEvery(printers, TemplateKind::report, filled, languageCode);
    co_return co_await std::move(job);
}

QCoro::Task<PrintReport> PrintService::printConsumption(QVariantMap data, QString languageCode)
{
    // Filled first: a broken template fails the job even without a printer.
    const RBlockList filled = blocks(TemplateKind::consumption, data);
    const std::vector<LocalPrinter> printers = active(QStringLiteral("receipt"));
    QCoro::Task<PrintReport> job = sendToEvery(printers, TemplateKind::consumption, filled, languageCode);
    co_return co_await std::move(job);
}

QCoro::Task<PrintReport> PrintService::testPrint(LocalPrinter printer, QString languageCode)
{
    const RBlockList filled = blocks(TemplateKind::test, m_builder.test(printer, languageCode));
    const std::vector<LocalPrinter> printers{printer};
    QCoro::Task<PrintReport> job = sendToEvery(printers, TemplateKind::test, filled, languageCode);
    co_return co_await std::move(job);
}

QCoro::Task<PrintReport> PrintService::openDrawer()
{
    std::vector<LocalPrinter> printers = active(QStringLiteral("receipt"));
    std::erase_if(printers, [](const LocalPrinter &printer) { return !printer.cashDrawer; });
    if (printers.empty())
        throw NoPrinterException();
    PrintReport report;
    for (const LocalPrinter &printer : printers) {
        QCoro::Task<> sending = send(printer, drawerPulse, report);
        co_await std::move(sending);
    }
    co_return report;
}

// ---- Kitchen ----

QCoro::Task<PrintReport> PrintService::sendToKitchen(QString orderUuid, QString languageCode)
{
    std::shared_ptr<KitchenGate> previous;
    if (const auto found = m_kitchenQueue.find(orderUuid); found != m_kitchenQueue.end())
        previous = found->second;
    auto gate = std::make_shared<KitchenGate>();
    m_kitchenQueue[orderUuid] = gate;

    // The earlier send's outcome does not matter here, only that its memory is written.
    if (previous) {
        // A named local: GCC 12 destroys temporaries of a co_await operand twice.
        KitchenGate::Wait wait{previous};
        co_await wait;
    }

    std::exception_ptr failure;
    PrintReport report;
    try {
        QCoro::Task<PrintReport> sending = sendToKitchenNow(orderUuid, languageCode);
        report = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto found = m_kitchenQueue.find(orderUuid); found != m_kitchenQueue.end() && found->second == gate)
        m_kitchenQueue.erase(found);
    gate->release();
    if (failure)
        std::rethrow_exception(failure);
    co_return report;
}

KitchenDiff PrintService::kitchenDiff(const QString &orderUuid)
{
    const std::optional<std::int64_t> chargeId = PosSettings::load(m_database).serviceChargeProductId;
    const std::vector<LocalOrderLine> lines = m_database.select<LocalOrderLine>(
        Query().eq(QStringLiteral("order_uuid"), orderUuid).orderBy(QStringLiteral("position")));

    KitchenDiff diff;
    // A record the store refused is what the kitchen was told, not the older one the store still holds.
    if (const auto kept = m_keptRecords.find(orderUuid); kept != m_keptRecords.end())
        diff.sent = kept->second.sent;
    else
        diff.sent = m_database.select<KitchenSentData>(Query().eq(QStringLiteral("order_uuid"), orderUuid));

    std::map<QString, std::size_t> index;
    for (const LocalOrderLine &line : lines) {
        if (chargeId && line.productId == *chargeId)
            continue;
        const QString key = lineKey(line.productId, line.note);
        const auto [at, fresh] = index.try_emplace(key, diff.now.size());
        if (fresh) {
            diff.now.push_back({key, KitchenItem{line.productId, line.productName, line.note, line.qty}});
        } else {
            KitchenItem &item = diff.now[at->second].second;
            item = KitchenItem{line.productId, line.productName, line.note, item.qty + line.qty};
        }
    }

    for (const auto &[key, item] : diff.now) {
        const KitchenSentData *row = diff.sentRow(key);
        const double told = row ? row->qty : 0.0;
        const double difference = item.qty - told;
        // Sums of fractional quantities (weighed items, split lines) are never exact: a difference within the
        // tolerance is no change, or the kitchen would get phantom items and cancellations.
        if (difference > qtyTolerance)
            diff.added.push_back(KitchenItem{item.productId, item.name, item.note, difference});
        else if (difference < -qtyTolerance)
            diff.cancelled.push_back(KitchenItem{item.productId, item.name, item.note, -difference});
    }
    for (const KitchenSentData &row : diff.sent) {
        if (!diff.nowItem(row.lineKey))
            diff.cancelled.push_back(KitchenItem{row.productId, row.productName, row.note, row.qty});
    }
    return diff;
}

QCoro::Task<PrintReport> PrintService::sendToKitchenNow(QString orderUuid, QString languageCode)
{
    PrintReport report;
    writeKeptRecords();
    const KitchenDiff diff = kitchenDiff(orderUuid);
    if (diff.added.empty() && diff.cancelled.empty())
        co_return report;

    const std::vector<LocalPrinter> printers = active(QStringLiteral("kitchen"));
    const LocalOrder order = m_database.selectSingle<LocalOrder>(Query().eq(QStringLiteral("uuid"), orderUuid));
    if (printers.empty()) {
        // Nobody could be told, and nobody will be: later sends must not repeat these changes.
        rememberSent(order, diff, {});
        throw NoPrinterException();
    }

    std::map<std::int64_t, std::set<std::int64_t>> categories;
    for (const Product &product : m_database.select<Product>())
        categories[product.id] = categoriesOf(product.posCategIds);

    std::set<QString> failedKeys;
    for (const LocalPrinter &printer : printers) {
        const std::set<std::int64_t> wanted = categoriesOf(printer.categoryIds);
        const auto routed = [&](const KitchenItem &item) {
            if (wanted.empty())
                return true;
            const auto found = categories.find(item.productId);
            return found != categories.end() && shares(found->second, wanted);
        };
        std::vector<KitchenItem> added;
        std::vector<KitchenItem> cancelled;
        std::copy_if(diff.added.begin(), diff.added.end(), std::back_inserter(added), routed);
        std::copy_if(diff.cancelled.begin(), diff.cancelled.end(), std::back_inserter(cancelled), routed);
        if (added.empty() && cancelled.empty())
            continue;

        const QVariantMap data = m_builder.kitchen(order, added, cancelled, languageCode, printer.name);
        const RBlockList filled = blocks(TemplateKind::kitchen, data);
        QCoro::Task<QByteArray> making = bytesFor(printer, TemplateKind::kitchen, filled, languageCode);
        QByteArray bytes = co_await std::move(making);
        const qsizetype failuresBefore = report.failed.size();
        QCoro::Task<> sending = send(printer, std::move(bytes), report);
        co_await std::move(sending);
        if (report.failed.size() > failuresBefore) {
            for (const KitchenItem &item : added)
                failedKeys.insert(lineKey(item.productId, item.note));
            for (const KitchenItem &item : cancelled)
                failedKeys.insert(lineKey(item.productId, item.note));
        }
    }
    report.unrecorded = rememberSent(order, diff, failedKeys);
    co_return report;
}

std::exception_ptr PrintService::rememberSent(const LocalOrder &order, const KitchenDiff &diff,
                                              const std::set<QString> &failedKeys)
{
    KitchenRecord record;
    const auto keep = [&](const QString &key, const KitchenItem *item) {
        if (failedKeys.contains(key)) {
            // Not printed: the kitchen still knows only what it knew before.
            if (const KitchenSentData *old = diff.sentRow(key))
                record.sent.push_back(*old);
            return;
        }
        if (item)
            record.sent.push_back(KitchenSentData{order.uuid, key, item->productId, item->name, item->note, item->qty});
    };
    for (const auto &[key, item] : diff.now)
        keep(key, &item);
    for (const KitchenSentData &row : diff.sent) {
        if (!diff.nowItem(row.lineKey))
            keep(row.lineKey, nullptr);
    }

    // Cancellations of a record the store refused before are still to be recorded.
    if (const auto kept = m_keptRecords.find(order.uuid); kept != m_keptRecords.end())
        record.voids = kept->second.voids;
    const DateTime voidedAt = m_clock();
    for (const KitchenItem &item : diff.cancelled) {
        if (failedKeys.contains(lineKey(item.productId, item.note)))
            continue;
        record.voids.push_back(KitchenVoidsCompanion::insert(m_uuids(), order.sessionUuid, order.uuid, item.productId,
                                                             item.name, item.qty, voidedAt, order.name, item.note,
                                                             order.employeeName));
    }

    try {
        writeRecord(order.uuid, record);
    } catch (const std::exception &failure) {
        // What went to the printers stays told whatever the store says: kept here, the record keeps the next send
        // of this order from printing it again, and is written once the store takes it.
        qCWarning(lcPrint).noquote() << "The kitchen record of order" << order.name
                                     << "could not be written and is kept until the store takes it:" << failure.what();
        m_keptRecords[order.uuid] = std::move(record);
        return std::current_exception();
    }
    m_keptRecords.erase(order.uuid);
    return {};
}

void PrintService::writeRecord(const QString &orderUuid, const KitchenRecord &record)
{
    m_database.transaction([&] {
        m_database.remove<KitchenSentData>(Query().eq(QStringLiteral("order_uuid"), orderUuid));
        for (const KitchenSentData &row : record.sent)
            m_database.insert(row.toCompanion());
        for (const KitchenVoidsCompanion &row : record.voids)
            m_database.insert(row);
    });
}

void PrintService::writeKeptRecords()
{
    for (auto kept = m_keptRecords.begin(); kept != m_keptRecords.end();) {
        try {
            writeRecord(kept->first, kept->second);
        } catch (const std::exception &failure) {
            qCInfo(lcPrint).noquote() << "Kept kitchen records are still not written:" << failure.what();
            return;
        }
        qCInfo(lcPrint).noquote() << "The kept kitchen record of order" << kept->first << "is written.";
        kept = m_keptRecords.erase(kept);
    }
}

} // namespace zarvo
