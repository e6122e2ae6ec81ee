// The kitchen half of the print service: routing dishes to the kitchen printers, the record of what the kitchen was
// told, the put-back of a failed printer's dishes and the marks of sends whose printers have not answered.
#include "printing/print_service.h"

#include "base/files.h"
#include "base/json.h"
#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/master_tables.h"
#include "data/sales_tables.h"
#include "data/store_exception.h"
#include "domain/money.h"
#include "sell/pos_settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>

namespace zarvo {

namespace {

Q_LOGGING_CATEGORY(lcKitchen, "zarvo.print")

// Between the store's file name and a mark's digest in the name of the file that says the mark's send printed.
const QLatin1String answeredFileInfix("-printed-");

// Whether the store is a file of its own, beside which files can be kept.
bool storeIsFile(const QString &path)
{
    return !path.isEmpty() && !path.startsWith(QLatin1String(":memory:")) && !path.startsWith(QLatin1String("file:"));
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

// The categories a product's whole back-office record names; none when the record cannot be read.
std::set<std::int64_t> recordCategories(const QString &data)
{
    std::set<std::int64_t> ids;
    std::optional<Json> record;
    try {
        record = parseJson(data);
    } catch (const JsonDepthError &) {
        return ids;
    }
    if (!record || !record->is_object())
        return ids;
    const auto found = record->find("pos_categ_ids");
    if (found == record->end() || !found->is_array())
        return ids;
    for (const Json &value : *found) {
        if (value.is_number_integer())
            ids.insert(value.get<std::int64_t>());
    }
    return ids;
}

bool shares(const std::set<std::int64_t> &a, const std::set<std::int64_t> &b)
{
    return std::any_of(a.begin(), a.end(), [&](std::int64_t id) { return b.contains(id); });
}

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

// Which active kitchen printer takes which product: a printer without categories takes every product, one with
// categories the products that share one of them. A product's categories are the catalogue's, or, for a product
// taken off sale, those of the whole record the store keeps for it; a product the store no longer knows has none.
struct PrintService::Routing {
    std::map<std::int64_t, std::set<std::int64_t>> productCategories;
    std::map<std::int64_t, std::set<std::int64_t>> printerCategories;

    Routing(AppDatabase &database, const std::vector<LocalPrinter> &printers,
            const std::vector<const std::vector<KitchenItem> *> &lists)
    {
        for (const LocalPrinter &printer : printers)
            printerCategories[printer.id] = categoriesOf(printer.categoryIds);
        std::vector<std::int64_t> ids;
        for (const std::vector<KitchenItem> *items : lists) {
            for (const KitchenItem &item : *items)
                ids.push_back(item.productId);
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        forEachInSlice(ids, [&](const std::vector<std::int64_t> &slice) {
            for (const Product &product : database.select<Product>(Query().in(QStringLiteral("id"), slice)))
                productCategories[product.id] = categoriesOf(product.posCategIds);
        });
        std::erase_if(ids, [&](std::int64_t id) { return productCategories.contains(id); });
        forEachInSlice(ids, [&](const std::vector<std::int64_t> &slice) {
            for (const MasterRecord &record :
                 database.select<MasterRecord>(Query()
                                                   .eq(QStringLiteral("model"), QStringLiteral("product.product"))
                                                   .in(QStringLiteral("id"), slice)))
                productCategories[record.id] = recordCategories(record.data);
        });
    }

    bool knows(std::int64_t productId) const { return productCategories.contains(productId); }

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

QString PrintService::lineKey(std::int64_t productId, const std::optional<QString> &note)
{
    return QString::number(productId) + QLatin1Char('|') + note.value_or(QString());
}

void PrintService::hearStoreWrites()
{
    // Queued: the writer that was heard finishes first, and nothing is written inside its call.
    m_storeWrites = std::make_unique<QObject>();
    QObject::connect(
        &m_database, &AppDatabase::tablesChanged, m_storeWrites.get(),
        [this] {
            if (!m_answeredMarks.empty())
                removeAnsweredMarks();
        },
        Qt::QueuedConnection);
}

void PrintService::removeAnsweredMarks()
{
    const std::vector<QString> marks(m_answeredMarks.begin(), m_answeredMarks.end());
    try {
        m_database.remove<KeyValue>(Query().in(QStringLiteral("key"), marks));
    } catch (const StoreException &failure) {
        qCInfo(lcKitchen).noquote() << "The marks of answered kitchen sends stay for now:" << failure.what();
        return;
    }
    for (const QString &mark : marks)
        m_answeredMarks.erase(mark);
    removeAnsweredFiles(marks);
}

QString PrintService::answeredFile(const QString &mark) const
{
    const QString &store = m_database.path();
    if (!storeIsFile(store))
        return {};
    // The mark's key holds the order's and the send's uuids; its digest makes a name that any file system takes.
    const QByteArray digest = QCryptographicHash::hash(mark.toUtf8(), QCryptographicHash::Sha1).toHex();
    return store + answeredFileInfix + QString::fromLatin1(digest);
}

void PrintService::keepAnswered(const QString &mark)
{
    m_answeredMarks.insert(mark);
    // A store that refuses to delete a row refuses every write: its journal needs room and its lock. An empty file
    // needs neither: no data block on a full disk, and no lock of the store.
    const QString file = answeredFile(mark);
    if (file.isEmpty() || makeFilePrivate(file))
        return;
    qCWarning(lcKitchen).noquote() << "Cannot note beside the store that a kitchen send printed:" << file
                                   << "- the next start asks about it unless the store takes its mark away first.";
}

void PrintService::takeAnsweredFromFiles()
{
    if (!storeIsFile(m_database.path()))
        return;
    const QFileInfo store(m_database.path());
    const QDir folder = store.absoluteDir();
    const QStringList files = folder.entryList({store.fileName() + answeredFileInfix + QLatin1Char('*')}, QDir::Files);
    if (files.isEmpty())
        return;
    std::vector<KeyValue> rows;
    try {
        rows = unconfirmedRows(m_database, QString());
    } catch (const StoreException &failure) {
        qCWarning(lcKitchen).noquote() << "Cannot read the marks of kitchen sends:" << failure.what();
        return;
    }
    std::set<QString> known;
    for (const KeyValue &row : rows) {
        const QString file = answeredFile(row.key);
        if (QFileInfo::exists(file)) {
            m_answeredMarks.insert(row.key);
            known.insert(QFileInfo(file).fileName());
        }
    }
    // A file whose mark is gone says nothing any more.
    for (const QString &file : files) {
        if (!known.contains(file))
            QFile::remove(folder.filePath(file));
    }
    if (m_answeredMarks.empty())
        return;
    qCInfo(lcKitchen).noquote() << "Marks of kitchen sends printed on every printer before the till closed go now:"
                                << m_answeredMarks.size();
    removeAnsweredMarks();
}

void PrintService::removeAnsweredFiles(const std::vector<QString> &marks) const
{
    for (const QString &mark : marks) {
        const QString file = answeredFile(mark);
        if (!file.isEmpty())
            QFile::remove(file);
    }
}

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

bool PrintService::kitchenBusy(const QString &orderUuid) const
{
    return m_kitchenQueue.contains(orderUuid);
}

QCoro::Task<> PrintService::kitchenSettled(QString orderUuid)
{
    // A send may start while an earlier one ends: wait until none is left.
    while (true) {
        const auto found = m_kitchenQueue.find(orderUuid);
        if (found == m_kitchenQueue.end())
            co_return;
        KitchenGate::Wait wait{found->second};
        co_await wait;
    }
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

OwedKitchen PrintService::owedToKitchen(const QString &orderUuid)
{
    OwedKitchen owed;
    const KitchenDiff diff = kitchenDiff(orderUuid);
    if (diff.added.empty() && diff.cancelled.empty())
        return owed;
    const std::vector<LocalPrinter> printers = active(QStringLiteral("kitchen"));
    if (printers.empty())
        return owed;
    const Routing routing(m_database, printers, {&diff.added, &diff.cancelled});
    const auto routed = [&](const std::vector<KitchenItem> &items, std::vector<KitchenItem> &into) {
        std::copy_if(items.begin(), items.end(), std::back_inserter(into),
                     [&](const KitchenItem &item) { return routing.anyTakes(printers, item); });
    };
    routed(diff.added, owed.dishes);
    routed(diff.cancelled, owed.cancelled);
    for (const LocalPrinter &printer : printers) {
        const auto takes = [&](const KitchenItem &item) { return routing.takes(printer, item); };
        if (std::any_of(owed.dishes.begin(), owed.dishes.end(), takes) ||
            std::any_of(owed.cancelled.begin(), owed.cancelled.end(), takes))
            owed.printers.push_back(printer);
    }
    return owed;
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

    // A dish goes to the printers that take it. One that no printer takes is made where no printer stands (drinks at
    // the bar): nobody is to be told, so it counts as told, and its cancellation as a void. Only a dish whose product
    // the store no longer knows (a reload removed it while it was on the bill) has lost its categories: it is neither
    // printed nor recorded, it stays unsent, and the cashier hears of it.
    const Routing routing(m_database, printers, {&diff.added, &diff.cancelled});
    std::set<QString> unrouted;
    std::vector<KitchenItem> added;
    std::vector<KitchenItem> cancelled;
    const auto route = [&](const std::vector<KitchenItem> &items, std::vector<KitchenItem> &into) {
        for (const KitchenItem &item : items) {
            if (routing.anyTakes(printers, item)) {
                into.push_back(item);
            } else if (!routing.knows(item.productId)) {
                unrouted.insert(lineKey(item.productId, item.note));
                report.unrouted << itemText(item);
            }
        }
    };
    route(diff.added, added);
    route(diff.cancelled, cancelled);
    if (!report.unrouted.isEmpty())
        qCWarning(lcKitchen).noquote() << "No kitchen printer takes these items of order" << order.name
                                       << "whose products the till no longer knows, so they stay unsent:"
                                       << report.unrouted.join(QStringLiteral("; "));
    // Each key is changed once, as added or as cancelled.
    if (unrouted.size() == diff.added.size() + diff.cancelled.size())
        co_return report;
    const bool printing = !added.empty() || !cancelled.empty();

    // What the kitchen is told is on disk before any ticket prints, with a mark of this send that stays until the
    // printers have answered: a refused write prints nothing, and a till stopped while printing finds the mark.
    const QString mark = unconfirmedKeyPrefix() + order.uuid + QLatin1Char('/') + m_uuids();
    std::vector<KitchenVoidsCompanion> voids;
    try {
        m_database.transaction([&] {
            voids = recordTold(order, diff, unrouted);
            for (const KitchenVoidsCompanion &row : voids)
                m_database.insert(row);
            if (printing)
                m_database.setValue(mark, unconfirmedValue(order, added, cancelled));
        });
    } catch (const StoreException &failure) {
        qCWarning(lcKitchen).noquote() << "The kitchen send of order" << order.name
                                       << "was not recorded, so nothing was printed:" << failure.what();
        throw KitchenNotSentException(std::current_exception());
    }
    if (!printing)
        co_return report;

    // Until the printers answer, the mark is this send's own and no sign that the kitchen may lack something.
    m_printingMarks.insert(mark);
    struct Answered {
        std::set<QString> &marks;
        const QString &mark;
        ~Answered() { marks.erase(mark); }
    } answered{m_printingMarks, mark};

    std::set<QString> failedKeys;
    QCoro::Task<> sending = printKitchen(order, printers, routing, added, cancelled, languageCode, report, failedKeys);
    co_await std::move(sending);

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
        if (failedKeys.empty()) {
            // Every printer printed: the record is true, and the mark no sign of a missing dish. It goes with the
            // next write the store takes; until then neither this service nor the next start lists anything for it.
            keepAnswered(mark);
            qCWarning(lcKitchen).noquote() << "The mark of a printed kitchen send of order" << order.name
                                           << "waits for the store:" << failure.what();
            co_return report;
        }
        // The record says told; the mark stays, so the order is listed among those the kitchen may lack.
        for (const std::vector<KitchenItem> *items : {&added, &cancelled}) {
            for (const KitchenItem &item : *items) {
                if (failedKeys.contains(lineKey(item.productId, item.note)))
                    report.unconfirmed << itemText(item);
            }
        }
        report.unconfirmedCause = std::current_exception();
        qCWarning(lcKitchen).noquote() << "Order" << order.name << "is recorded as told the kitchen"
                                       << report.unconfirmed.join(QStringLiteral("; "))
                                       << "though its printer failed:" << failure.what();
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
        // What this send added to the key's row, taken off what the row holds now. A split waits for the send's
        // answer, so the row holds what this send wrote.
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
        if (m_printingMarks.contains(row.key) || m_answeredMarks.contains(row.key))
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
            qCInfo(lcKitchen).noquote() << "Marks of kitchen sends of deleted orders stay for now:" << failure.what();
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
    // A send of the order still printing is not one the kitchen may lack: its mark waits for its printers.
    std::vector<QString> marks;
    for (const KeyValue &row : unconfirmedRows(m_database, orderUuid + QLatin1Char('/'))) {
        if (!m_printingMarks.contains(row.key))
            marks.push_back(row.key);
    }
    if (marks.empty())
        return;
    m_database.remove<KeyValue>(Query().in(QStringLiteral("key"), marks));
    for (const QString &mark : marks)
        m_answeredMarks.erase(mark);
    removeAnsweredFiles(marks);
    qCInfo(lcKitchen).noquote() << "The unconfirmed kitchen sends of order" << orderUuid << "are forgotten.";
}

QCoro::Task<PrintReport> PrintService::sendUnconfirmedNow(QString orderUuid, QString languageCode)
{
    PrintReport report;
    // The sends of this order before this one have answered (they are awaited first); a mark of one whose every
    // printer printed is no dish to print again.
    std::vector<QString> marks;
    std::vector<KitchenItem> added;
    std::vector<KitchenItem> cancelled;
    for (const KeyValue &row : unconfirmedRows(m_database, orderUuid + QLatin1Char('/'))) {
        if (m_printingMarks.contains(row.key) || m_answeredMarks.contains(row.key))
            continue;
        marks.push_back(row.key);
        const QJsonObject value = QJsonDocument::fromJson(row.value.toUtf8()).object();
        addItems(added, itemsOf(value.value(QStringLiteral("added"))));
        addItems(cancelled, itemsOf(value.value(QStringLiteral("cancelled"))));
    }
    if (marks.empty())
        co_return report;
    const std::vector<LocalPrinter> printers = active(QStringLiteral("kitchen"));
    if (printers.empty())
        throw NoPrinterException();
    const LocalOrder order = m_database.selectSingle<LocalOrder>(Query().eq(QStringLiteral("uuid"), orderUuid));
    const Routing routing(m_database, printers, {&added, &cancelled});
    std::set<QString> failedKeys;
    QCoro::Task<> printing = printKitchen(order, printers, routing, added, cancelled, languageCode, report, failedKeys);
    co_await std::move(printing);

    // What a failed printer had stays marked, in one mark; everything else is confirmed. A dish that no printer takes
    // has nobody to be told: it is confirmed too, and named when the store no longer knows its product.
    const auto failedOnly = [&](std::vector<KitchenItem> items) {
        std::erase_if(items, [&](const KitchenItem &item) {
            if (!routing.anyTakes(printers, item)) {
                if (!routing.knows(item.productId))
                    report.unrouted << itemText(item);
                return true;
            }
            return !failedKeys.contains(lineKey(item.productId, item.note));
        });
        return items;
    };
    const std::vector<KitchenItem> stillAdded = failedOnly(added);
    const std::vector<KitchenItem> stillCancelled = failedOnly(cancelled);
    try {
        m_database.transaction([&] {
            m_database.remove<KeyValue>(Query().in(QStringLiteral("key"), marks));
            if (!stillAdded.empty() || !stillCancelled.empty())
                m_database.setValue(unconfirmedKeyPrefix() + orderUuid + QLatin1Char('/') + m_uuids(),
                                    unconfirmedValue(order, stillAdded, stillCancelled));
        });
    } catch (const StoreException &failure) {
        if (stillAdded.empty() && stillCancelled.empty()) {
            // Every dish is out: the marks are no sign of a missing dish any more, here or at the next start.
            for (const QString &mark : marks)
                keepAnswered(mark);
            qCWarning(lcKitchen).noquote() << "The marks of the kitchen sends of order" << order.name
                                           << "printed again wait for the store:" << failure.what();
        } else {
            // The tickets are out; the marks stay, and the order is listed again at the next start.
            qCWarning(lcKitchen).noquote() << "The unconfirmed kitchen sends of order" << order.name
                                           << "were printed again but stay marked:" << failure.what();
        }
    }
    co_return report;
}

} // namespace zarvo
