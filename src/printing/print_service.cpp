#include "printing/print_service.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/sales_tables.h"
#include "data/store_exception.h"
#include "domain/money.h"
#include "printing/esc_pos.h"
#include "printing/receipt_template.h"
#include "printing/sends_in_flight.h"
#include "printing/session_report_service.h"
#include "sell/pos_settings.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

KitchenNotSentException::KitchenNotSentException(std::exception_ptr cause)
    : std::runtime_error([&cause] {
          std::string text = "Nothing was sent to the kitchen: ";
          try {
              std::rethrow_exception(cause);
          } catch (const std::exception &failure) {
              text += failure.what();
          } catch (...) {
              text += "unknown error";
          }
          return text;
      }()),
      m_cause(std::move(cause))
{
}

// Which active kitchen printer takes which product: a printer without categories takes every product, one with
// categories the products that share one of them.
struct PrintService::Routing {
    std::map<std::int64_t, std::set<std::int64_t>> productCategories;
    std::map<std::int64_t, std::set<std::int64_t>> printerCategories;

    Routing(AppDatabase &database, const std::vector<LocalPrinter> &printers)
    {
        for (const LocalPrinter &printer : printers)
            printerCategories[printer.id] = categoriesOf(printer.categoryIds);
        for (const Product &product : database.select<Product>())
            productCategories[product.id] = categoriesOf(product.posCategIds);
    }

    bool takes(const LocalPrinter &printer, const KitchenItem &item) const
    {
        const std::set<std::int64_t> &wanted = printerCategories.at(printer.id);
        if (wanted.empty())
            return true;
        const auto found = productCategories.find(item.productId);
        return found != productCategories.end() && shares(found->second, wanted);
    }

    bool anyTakes(const std::vector<LocalPrinter> &printers, const KitchenItem &item) const
    {
        return std::any_of(printers.begin(), printers.end(),
                           [&](const LocalPrinter &printer) { return takes(printer, item); });
    }
};

namespace {

QString itemText(const KitchenItem &item)
{
    QString text = qty(item.qty) + QStringLiteral(" × ") + item.name;
    if (item.note && !item.note->isEmpty())
        text += QStringLiteral(" (") + *item.note + QLatin1Char(')');
    return text;
}

QJsonArray itemsJson(const std::vector<KitchenItem> &items)
{
    QJsonArray list;
    for (const KitchenItem &item : items) {
        QJsonObject entry{{QStringLiteral("product_id"), qint64(item.productId)},
                          {QStringLiteral("name"), item.name},
                          {QStringLiteral("qty"), item.qty}};
        entry.insert(QStringLiteral("note"), item.note ? QJsonValue(*item.note) : QJsonValue());
        list.append(entry);
    }
    return list;
}

std::vector<KitchenItem> itemsOf(const QJsonValue &value)
{
    std::vector<KitchenItem> items;
    for (const QJsonValue &entry : value.toArray()) {
        const QJsonObject object = entry.toObject();
        const QJsonValue note = object.value(QStringLiteral("note"));
        items.push_back(KitchenItem{object.value(QStringLiteral("product_id")).toInteger(),
                                    object.value(QStringLiteral("name")).toString(),
                                    note.isString() ? std::optional<QString>(note.toString()) : std::nullopt,
                                    object.value(QStringLiteral("qty")).toDouble()});
    }
    return items;
}

// Items of one list with the same key become one, their quantities added.
void addItems(std::vector<KitchenItem> &into, const std::vector<KitchenItem> &items)
{
    for (const KitchenItem &item : items) {
        const auto same = std::find_if(into.begin(), into.end(), [&](const KitchenItem &held) {
            return held.productId == item.productId && held.note == item.note;
        });
        if (same == into.end())
            into.push_back(item);
        else
            same->qty += item.qty;
    }
}

QString unconfirmedValue(const LocalOrder &order, const std::vector<KitchenItem> &added,
                         const std::vector<KitchenItem> &cancelled)
{
    const QJsonObject value{{QStringLiteral("order_uuid"), order.uuid},
                            {QStringLiteral("order_name"), order.name},
                            {QStringLiteral("added"), itemsJson(added)},
                            {QStringLiteral("cancelled"), itemsJson(cancelled)}};
    return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
}

} // namespace

QCoro::Task<PrintReport> PrintService::sendToKitchen(QString orderUuid, QString languageCode)
{
    QCoro::Task<PrintReport> job = kitchenJob(std::move(orderUuid), std::move(languageCode), false);
    co_return co_await std::move(job);
}

QCoro::Task<PrintReport> PrintService::sendUnconfirmedAgain(QString orderUuid, QString languageCode)
{
    QCoro::Task<PrintReport> job = kitchenJob(std::move(orderUuid), std::move(languageCode), true);
    co_return co_await std::move(job);
}

QCoro::Task<PrintReport> PrintService::kitchenJob(QString orderUuid, QString languageCode, bool unconfirmedAgain)
{
    std::shared_ptr<KitchenGate> previous;
    if (const auto found = m_kitchenQueue.find(orderUuid); found != m_kitchenQueue.end())
        previous = found->second;
    auto gate = std::make_shared<KitchenGate>();
    m_kitchenQueue[orderUuid] = gate;

    // The earlier send's outcome does not matter here, only that its record is written.
    if (previous) {
        // A named local: GCC 12 destroys temporaries of a co_await operand twice.
        KitchenGate::Wait wait{previous};
        co_await wait;
    }

    std::exception_ptr failure;
    PrintReport report;
    try {
        QCoro::Task<PrintReport> sending =
            unconfirmedAgain ? sendUnconfirmedNow(orderUuid, languageCode) : sendToKitchenNow(orderUuid, languageCode);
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
    const KitchenDiff diff = kitchenDiff(orderUuid);
    if (diff.added.empty() && diff.cancelled.empty())
        co_return report;

    const std::vector<LocalPrinter> printers = active(QStringLiteral("kitchen"));
    const LocalOrder order = m_database.selectSingle<LocalOrder>(Query().eq(QStringLiteral("uuid"), orderUuid));
    if (printers.empty()) {
        // Nobody could be told, and nobody will be: later sends must not repeat these changes.
        try {
            m_database.transaction([&] {
                for (const KitchenVoidsCompanion &row : recordTold(order, diff, {}))
                    m_database.insert(row);
            });
        } catch (const StoreException &) {
            throw KitchenNotSentException(std::current_exception());
        }
        throw NoPrinterException();
    }

    // A dish that no printer takes is neither printed nor recorded: it stays unsent, and the cashier hears of it.
    const Routing routing(m_database, printers);
    std::set<QString> unrouted;
    std::vector<KitchenItem> added;
    std::vector<KitchenItem> cancelled;
    const auto route = [&](const std::vector<KitchenItem> &items, std::vector<KitchenItem> &into) {
        for (const KitchenItem &item : items) {
            if (routing.anyTakes(printers, item)) {
                into.push_back(item);
                continue;
            }
            unrouted.insert(lineKey(item.productId, item.note));
            report.unrouted << itemText(item);
        }
    };
    route(diff.added, added);
    route(diff.cancelled, cancelled);
    if (!report.unrouted.isEmpty())
        qCWarning(lcPrint).noquote() << "No kitchen printer takes these items of order" << order.name << "so they stay"
                                     << "unsent:" << report.unrouted.join(QStringLiteral("; "));
    if (added.empty() && cancelled.empty())
        co_return report;

    // What the kitchen is told is on disk before any ticket prints, with a mark of this send that stays until the
    // printers have answered: a refused write prints nothing, and a till stopped while printing finds the mark.
    const QString mark = unconfirmedKeyPrefix() + order.uuid + QLatin1Char('/') + m_uuids();
    std::vector<KitchenVoidsCompanion> voids;
    try {
        m_database.transaction([&] {
            voids = recordTold(order, diff, unrouted);
            for (const KitchenVoidsCompanion &row : voids)
                m_database.insert(row);
            m_database.setValue(mark, unconfirmedValue(order, added, cancelled));
        });
    } catch (const StoreException &failure) {
        qCWarning(lcPrint).noquote() << "The kitchen send of order" << order.name
                                     << "was not recorded, so nothing was printed:" << failure.what();
        throw KitchenNotSentException(std::current_exception());
    }

    // Until the printers answer, the mark is this send's own and no sign that the kitchen may lack something.
    m_printingMarks.insert(mark);
    struct Answered {
        std::set<QString> &marks;
        const QString &mark;
        ~Answered() { marks.erase(mark); }
    } answered{m_printingMarks, mark};

    std::set<QString> failedKeys;
    QCoro::Task<> printing = printKitchen(order, printers, routing, added, cancelled, languageCode, report, failedKeys);
    co_await std::move(printing);

    // The keys of a failed printer go back to what the kitchen had before; the mark goes.
    try {
        m_database.transaction([&] {
            if (!failedKeys.empty()) {
                putBack(order, diff, failedKeys);
                std::vector<QString> failedVoids;
                for (const KitchenVoidsCompanion &row : voids) {
                    if (failedKeys.contains(lineKey(row.productId.value(), row.note.value())))
                        failedVoids.push_back(row.uuid.value());
                }
                if (!failedVoids.empty())
                    m_database.remove<KitchenVoid>(Query().in(QStringLiteral("uuid"), failedVoids));
            }
            m_database.remove<KeyValue>(Query().eq(QStringLiteral("key"), mark));
        });
    } catch (const StoreException &failure) {
        // The record says told; the mark stays, so the order is listed among those the kitchen may lack.
        for (const std::vector<KitchenItem> *items : {&added, &cancelled}) {
            for (const KitchenItem &item : *items) {
                if (failedKeys.contains(lineKey(item.productId, item.note)))
                    report.unconfirmed << itemText(item);
            }
        }
        if (!report.unconfirmed.isEmpty()) {
            report.unconfirmedCause = std::current_exception();
            qCWarning(lcPrint).noquote() << "Order" << order.name << "is recorded as told the kitchen"
                                         << report.unconfirmed.join(QStringLiteral("; "))
                                         << "though its printer failed:" << failure.what();
        } else {
            qCWarning(lcPrint).noquote() << "The mark of a finished kitchen send of order" << order.name
                                         << "stays:" << failure.what();
        }
    }
    co_return report;
}

QCoro::Task<> PrintService::printKitchen(const LocalOrder &order, const std::vector<LocalPrinter> &printers,
                                         const Routing &routing, const std::vector<KitchenItem> &added,
                                         const std::vector<KitchenItem> &cancelled, QString languageCode,
                                         PrintReport &report, std::set<QString> &failedKeys)
{
    for (const LocalPrinter &printer : printers) {
        const auto takes = [&](const KitchenItem &item) { return routing.takes(printer, item); };
        std::vector<KitchenItem> printerAdded;
        std::vector<KitchenItem> printerCancelled;
        std::copy_if(added.begin(), added.end(), std::back_inserter(printerAdded), takes);
        std::copy_if(cancelled.begin(), cancelled.end(), std::back_inserter(printerCancelled), takes);
        if (printerAdded.empty() && printerCancelled.empty())
            continue;

        const QVariantMap data = m_builder.kitchen(order, printerAdded, printerCancelled, languageCode, printer.name);
        const RBlockList filled = blocks(TemplateKind::kitchen, data);
        QCoro::Task<QByteArray> making = bytesFor(printer, TemplateKind::kitchen, filled, languageCode);
        QByteArray bytes = co_await std::move(making);
        const qsizetype failuresBefore = report.failed.size();
        QCoro::Task<> sending = send(printer, std::move(bytes), report);
        co_await std::move(sending);
        if (report.failed.size() > failuresBefore) {
            for (const KitchenItem &item : printerAdded)
                failedKeys.insert(lineKey(item.productId, item.note));
            for (const KitchenItem &item : printerCancelled)
                failedKeys.insert(lineKey(item.productId, item.note));
        }
    }
}

std::vector<KitchenVoidsCompanion> PrintService::recordTold(const LocalOrder &order, const KitchenDiff &diff,
                                                            const std::set<QString> &unchanged)
{
    m_database.remove<KitchenSentData>(Query().eq(QStringLiteral("order_uuid"), order.uuid));
    const auto keep = [&](const QString &key, const KitchenItem *item) {
        if (unchanged.contains(key)) {
            if (const KitchenSentData *old = diff.sentRow(key))
                m_database.insert(old->toCompanion());
            return;
        }
        if (item)
            m_database.insert(
                KitchenSentCompanion::insert(order.uuid, key, item->productId, item->name, item->qty, item->note));
    };
    for (const auto &[key, item] : diff.now)
        keep(key, &item);
    for (const KitchenSentData &row : diff.sent) {
        if (!diff.nowItem(row.lineKey))
            keep(row.lineKey, nullptr);
    }

    std::vector<KitchenVoidsCompanion> voids;
    const DateTime voidedAt = m_clock();
    for (const KitchenItem &item : diff.cancelled) {
        if (unchanged.contains(lineKey(item.productId, item.note)))
            continue;
        voids.push_back(KitchenVoidsCompanion::insert(m_uuids(), order.sessionUuid, order.uuid, item.productId,
                                                      item.name, item.qty, voidedAt, order.name, item.note,
                                                      order.employeeName));
    }
    return voids;
}

void PrintService::putBack(const LocalOrder &order, const KitchenDiff &diff, const std::set<QString> &failedKeys)
{
    for (const QString &key : failedKeys) {
        const KitchenSentData *before = diff.sentRow(key);
        const KitchenItem *now = diff.nowItem(key);
        // What this send added to the key's row. The row may have changed while the printers worked (a split moved
        // some of it to another bill): only this send's part is taken off.
        const double told = (now ? now->qty : 0.0) - (before ? before->qty : 0.0);
        const Query byKey = Query().eq(QStringLiteral("order_uuid"), order.uuid).eq(QStringLiteral("line_key"), key);
        const std::optional<KitchenSentData> current = m_database.selectOptional<KitchenSentData>(byKey);
        const double rest = (current ? current->qty : 0.0) - told;
        m_database.remove<KitchenSentData>(byKey);
        if (rest <= qtyTolerance)
            continue;
        // Without a current row, something is left only where this send took some back, so the key had a row.
        if (!current && !before)
            continue;
        KitchenSentData row = current ? *current : *before;
        row.qty = rest;
        m_database.insert(row.toCompanion());
    }
}

std::vector<KeyValue> PrintService::unconfirmedRows(AppDatabase &database, const QString &orderUuid)
{
    const QString prefix = unconfirmedKeyPrefix() + orderUuid;
    // Every key that starts with the prefix: from the prefix itself up to the next possible text.
    return database.select<KeyValue>(Query()
                                         .ge(QStringLiteral("key"), prefix)
                                         .lt(QStringLiteral("key"), prefix + QChar(0xFFFF))
                                         .orderBy(QStringLiteral("key")));
}

std::set<QString> PrintService::ordersAwaitingKitchen(AppDatabase &database)
{
    const qsizetype prefixSize = unconfirmedKeyPrefix().size();
    std::set<QString> orders;
    for (const KeyValue &row : unconfirmedRows(database, QString()))
        orders.insert(row.key.mid(prefixSize).section(QLatin1Char('/'), 0, 0));
    return orders;
}

std::vector<UnconfirmedKitchenSend> PrintService::unconfirmedKitchenSends()
{
    std::map<QString, UnconfirmedKitchenSend> byOrder;
    std::vector<QString> gone;
    for (const KeyValue &row : unconfirmedRows(m_database, QString())) {
        if (m_printingMarks.contains(row.key))
            continue;
        const QJsonObject value = QJsonDocument::fromJson(row.value.toUtf8()).object();
        const QString orderUuid = value.value(QStringLiteral("order_uuid")).toString();
        if (orderUuid.isEmpty() ||
            !m_database.selectOptional<LocalOrder>(Query().eq(QStringLiteral("uuid"), orderUuid))) {
            gone.push_back(row.key);
            continue;
        }
        UnconfirmedKitchenSend &send = byOrder[orderUuid];
        send.orderUuid = orderUuid;
        send.orderName = value.value(QStringLiteral("order_name")).toString();
        addItems(send.added, itemsOf(value.value(QStringLiteral("added"))));
        addItems(send.cancelled, itemsOf(value.value(QStringLiteral("cancelled"))));
    }
    if (!gone.empty()) {
        try {
            m_database.remove<KeyValue>(Query().in(QStringLiteral("key"), gone));
        } catch (const StoreException &failure) {
            qCInfo(lcPrint).noquote() << "Marks of kitchen sends of deleted orders stay for now:" << failure.what();
        }
    }
    std::vector<UnconfirmedKitchenSend> sends;
    for (auto &[uuid, send] : byOrder)
        sends.push_back(std::move(send));
    std::sort(sends.begin(), sends.end(), [](const UnconfirmedKitchenSend &a, const UnconfirmedKitchenSend &b) {
        return a.orderName < b.orderName;
    });
    return sends;
}

void PrintService::forgetUnconfirmed(const QString &orderUuid)
{
    const QString prefix = unconfirmedKeyPrefix() + orderUuid + QLatin1Char('/');
    m_database.remove<KeyValue>(
        Query().ge(QStringLiteral("key"), prefix).lt(QStringLiteral("key"), prefix + QChar(0xFFFF)));
    qCInfo(lcPrint).noquote() << "The unconfirmed kitchen sends of order" << orderUuid << "are forgotten.";
}

QCoro::Task<PrintReport> PrintService::sendUnconfirmedNow(QString orderUuid, QString languageCode)
{
    PrintReport report;
    const std::vector<KeyValue> rows = unconfirmedRows(m_database, orderUuid + QLatin1Char('/'));
    if (rows.empty())
        co_return report;
    std::vector<KitchenItem> added;
    std::vector<KitchenItem> cancelled;
    for (const KeyValue &row : rows) {
        const QJsonObject value = QJsonDocument::fromJson(row.value.toUtf8()).object();
        addItems(added, itemsOf(value.value(QStringLiteral("added"))));
        addItems(cancelled, itemsOf(value.value(QStringLiteral("cancelled"))));
    }
    const std::vector<LocalPrinter> printers = active(QStringLiteral("kitchen"));
    if (printers.empty())
        throw NoPrinterException();
    const LocalOrder order = m_database.selectSingle<LocalOrder>(Query().eq(QStringLiteral("uuid"), orderUuid));
    const Routing routing(m_database, printers);
    std::set<QString> failedKeys;
    QCoro::Task<> printing = printKitchen(order, printers, routing, added, cancelled, languageCode, report, failedKeys);
    co_await std::move(printing);

    // What a failed printer had, or no printer takes now, stays marked, in one mark; everything else is confirmed.
    const auto failedOnly = [&](std::vector<KitchenItem> items) {
        std::erase_if(items, [&](const KitchenItem &item) {
            if (!routing.anyTakes(printers, item)) {
                report.unrouted << itemText(item);
                return false;
            }
            return !failedKeys.contains(lineKey(item.productId, item.note));
        });
        return items;
    };
    const std::vector<KitchenItem> stillAdded = failedOnly(added);
    const std::vector<KitchenItem> stillCancelled = failedOnly(cancelled);
    try {
        m_database.transaction([&] {
            forgetUnconfirmed(orderUuid);
            if (!stillAdded.empty() || !stillCancelled.empty())
                m_database.setValue(unconfirmedKeyPrefix() + orderUuid + QLatin1Char('/') + m_uuids(),
                                    unconfirmedValue(order, stillAdded, stillCancelled));
        });
    } catch (const StoreException &failure) {
        // The tickets are out; the marks stay, and the order is listed again at the next start.
        qCWarning(lcPrint).noquote() << "The unconfirmed kitchen sends of order" << order.name
                                     << "were printed again but stay marked:" << failure.what();
    }
    co_return report;
}

} // namespace zarvo
