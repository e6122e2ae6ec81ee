/*
 * Measures store reads and selling operations on tills that differ only in how much history lies
 * under today's work. Each till is built on first use and kept until the process ends: HistoryTill
 * writes the catalogue, HistoryWriter bulk-inserts the closed sessions, and SellService then makes
 * today's sales. The benchmarks share these tills and leave some of their changes behind, so the
 * order of registration matters. Most pick their till by the size argument, while the pair
 * benchmarks read the empty and the largest one side by side. Work that only prepares or undoes a
 * round runs with the timing paused.
 */
#include "bench_main.h"
#include "bench_size.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "data/master_tables.h"
#include "data/sales_tables.h"
#include "sell/credit_ledger.h"
#include "sell/sell_service.h"

#include <QDir>
#include <QTemporaryDir>

#include <time.h>

#include <map>
#include <memory>

// What the till's everyday operations cost as its store fills with years of sales. Each benchmark runs over
// stored histories of 0, 20,000, 200,000 and 1,000,000 order lines: closed and uploaded sessions of paid
// orders of 20 lines, a quarter of them sold on account to one of 2,000 customers, with settlements, refunds,
// cash moves, kitchen cancellations, approvals and remote orders among them. Above the history lies today:
// an open session with 20 paid orders, cash moves and approvals that wait for upload, so that every size has
// the same work waiting.

namespace {

using namespace zarvo;

// The benchmarks index the product list directly, up to m_products[200], so this must stay above
// 200.
constexpr int kProducts = 300;
// Used as a modulus wherever sales are spread over customers, so it must not be 0.
const int kCustomers = zarvo::benchsize::sized(2000);
constexpr int kLinesPerOrder = 20;
// Orders are paid a minute apart, so a full session takes 250 minutes of its day. 1,000,000 lines
// are 50,000 orders, or 200 sessions on 200 consecutive days.
constexpr int kOrdersPerSession = 250;
constexpr std::int64_t kConfigId = 1;
// Lets sessionClose open and close sessions of its own while today's session of the first
// configuration stays open.
constexpr std::int64_t kOtherConfigId = 2;
// These three ids are repeated as plain numbers in the payment_method_ids of the pos.config record
// that HistoryTill writes; change both together.
constexpr std::int64_t kCashId = 1;
constexpr std::int64_t kCardId = 2;
constexpr std::int64_t kAccountId = 3;
// 2024-01-01T00:00:00Z: the history's first day.
constexpr std::int64_t kHistoryStartMicros = 1704067200LL * 1000000LL;

// Customers after the history's, with sales on account only today (see HistoryTill::today).
const std::int64_t kFirstRegular = kCustomers + 1;
constexpr int kRegulars = 5;
// Matches the history at its full size: 50,000 orders hold 12,500 sales on account, which gives
// 2,000 customers 6 each and the first 500 of them a seventh.
constexpr int kRegularSales = 7;

const Cashier kCashier{std::int64_t(1), QStringLiteral("Bench")};

// Converts microseconds since the Unix epoch, in UTC, to the text form that the time columns hold.
QString storedTime(std::int64_t micros)
{
    return DateTime::utc(micros).toStoredText();
}

// Prices run from 1.25 (id 17) to 17.25 (id 16). The catalogue and the history share this
// function, so a refund can work out the price of the line it returns instead of reading it back.
double productPrice(int id)
{
    return 1.25 + id % 17;
}

// Writes the history straight into the tables, as years of selling would have left it.
class HistoryWriter {
public:
    // The writer keeps a reference to the store, so it must not outlive it; HistoryTill uses it as
    // a temporary.
    HistoryWriter(AppDatabase &store, int lines) : m_store(store), m_lines(lines) {}

    // Walks sessions, then orders, then lines until m_lines sale lines are written. Everything is
    // derived from the running order number, so the same size always gives the same rows. Refund
    // lines are not counted: 1,000,000 sale lines come with 1,000 refund lines on top.
    void write()
    {
        if (m_lines == 0)
            return;
        // A single transaction, since SQLite would otherwise commit every row separately.
        m_store.transaction([this] {
            // Each add() chain below must supply its values in the order of the column list given
            // here, with addNull() or an empty optional where a row has no value.
            BulkInsert sessions(m_store, LocalSession::table(),
                                {"uuid", "config_id", "server_id", "server_name", "state", "opening_cash", "opened_at",
                                 "opened_by", "cashier_name", "closed_at", "counted_cash", "next_sequence", "z_number",
                                 "sync_state"});
            BulkInsert orders(m_store, LocalOrder::table(),
                              {"uuid", "session_uuid", "name", "sequence_number", "table_id", "partner_id",
                               "employee_id", "employee_name", "state", "created_at", "paid_at", "amount_total",
                               "amount_tax", "amount_paid", "sync_state", "server_id", "refund_of_uuid"});
            BulkInsert lines(m_store, LocalOrderLine::table(),
                             {"uuid", "order_uuid", "position", "product_id", "product_name", "qty", "price_unit",
                              "tax_ids", "subtotal", "subtotal_incl", "refunded_line_uuid"});
            BulkInsert payments(
                m_store, LocalPayment::table(),
                {"uuid", "order_uuid", "payment_method_id", "method_name", "is_cash", "amount", "created_at"});
            BulkInsert moves(
                m_store, LocalCashMove::table(),
                {"uuid", "session_uuid", "type", "amount", "reason", "employee_name", "created_at", "sync_state"});
            BulkInsert voids(m_store, KitchenVoid::table(),
                             {"uuid", "session_uuid", "order_uuid", "order_name", "product_id", "product_name", "qty",
                              "voided_at", "sync_state"});
            BulkInsert approvals(
                m_store, ApprovalLog::table(),
                {"uuid", "session_uuid", "action", "requested_by", "approved_by", "created_at", "sync_state"});
            BulkInsert inbox(m_store, RemoteInboxData::table(),
                             {"remote_uuid", "order_uuid", "order_name", "state", "received_at", "acked"});

            int written = 0;
            int order = 0;
            // The loop has no limit on sessions; it ends because each order writes at least one
            // line. 20,000 lines fill four sessions of 250 orders.
            for (int session = 0; written < m_lines; ++session) {
                const QString sessionUuid = QStringLiteral("h-session-%1").arg(session);
                // One session a day, each opened exactly 24 hours after the one before.
                const std::int64_t opened = kHistoryStartMicros + std::int64_t(session) * 86400LL * 1000000LL;
                // Declared outside the order loop because the session row needs the final count
                // for its next_sequence.
                int sequence = 0;
                for (; sequence < kOrdersPerSession && written < m_lines; ++sequence, ++order) {
                    const QString uuid = QStringLiteral("h-order-%1").arg(order);
                    // The first order is paid one minute after opening and the 250th after 250
                    // minutes, well before the session closes at twelve hours.
                    const std::int64_t paid = opened + std::int64_t(sequence + 1) * 60LL * 1000000LL;
                    const bool onAccount = order % 4 == 3;
                    // Orders 3, 7 and 11 go to customers 1, 2 and 3. With 2,000 customers, order
                    // 8,003 comes round to customer 1 again.
                    const std::optional<std::int64_t> customer =
                        onAccount ? std::optional<std::int64_t>(order / 4 % kCustomers + 1) : std::nullopt;
                    // The last order takes only the lines that are left, so the total is met
                    // exactly even when it is not a multiple of 20.
                    const int count = std::min(kLinesPerOrder, m_lines - written);
                    double total = 0;
                    for (int l = 0; l < count; ++l) {
                        // The step of 13 shares no factor with the 300 products, so the lines of
                        // one order all name different products.
                        const int product = (order * 7 + l * 13) % kProducts + 1;
                        const double price = productPrice(product);
                        total += price;
                        lines.add(QStringLiteral("%1-l%2").arg(uuid).arg(l))
                            .add(uuid)
                            .add(l + 1)
                            .add(product)
                            .add(QStringLiteral("Product %1").arg(product))
                            .add(1.0)
                            .add(price)
                            .add(QStringLiteral("[]"))
                            .add(price)
                            .add(price)
                            .addNull()
                            .insert();
                    }
                    // Counted before the refund is written, which keeps the refund's line out of
                    // the total.
                    written += count;
                    // The order follows its lines because its total is summed while they are
                    // written.
                    addOrder(orders, uuid, sessionUuid, order, sequence, customer, paid, total, std::nullopt);
                    // Sales on account have odd numbers, so the methods come out as half cash
                    // (even orders), a quarter card (1, 5, 9) and a quarter customer account (3,
                    // 7, 11).
                    payments.add(uuid + QStringLiteral("-p"))
                        .add(uuid)
                        .add(onAccount   ? kAccountId
                             : order % 2 ? kCardId
                                         : kCashId)
                        .add(onAccount   ? QStringLiteral("Customer Account")
                             : order % 2 ? QStringLiteral("Card")
                                         : QStringLiteral("Cash"))
                        .add(!onAccount && order % 2 == 0)
                        .add(total)
                        .add(storedTime(paid))
                        .insert();

                    // Every 50th order is refunded in part; every 40th order's customer settles on account.
                    if (order % 50 == 10) {
                        const QString refund = uuid + QStringLiteral("-r");
                        // The formula of the sale's lines with l = 0. Order 10 sold product 71 at
                        // 4.25 on that line, so its refund totals -4.25.
                        const int product = (order * 7) % kProducts + 1;
                        const double price = productPrice(product);
                        lines.add(refund + QStringLiteral("-l0"))
                            .add(refund)
                            .add(1)
                            .add(product)
                            .add(QStringLiteral("Product %1").arg(product))
                            .add(-1.0)
                            .add(price)
                            .add(QStringLiteral("[]"))
                            .add(-price)
                            .add(-price)
                            .add(uuid + QStringLiteral("-l0"))
                            .insert();
                        // Paid 1,000 microseconds after the sale, so a millisecond later, and long
                        // before the next order a minute on.
                        addOrder(orders, refund, sessionUuid, order, sequence, customer, paid + 1000, -price, uuid);
                        payments.add(refund + QStringLiteral("-p"))
                            .add(refund)
                            .add(onAccount ? kAccountId : kCashId)
                            .add(onAccount ? QStringLiteral("Customer Account") : QStringLiteral("Cash"))
                            .add(!onAccount)
                            .add(-price)
                            .add(storedTime(paid + 1000))
                            .insert();
                    }
                    if (order % 40 == 20) {
                        // A settlement is an order without lines and with a total of 0. Order 60
                        // gets both a refund and a settlement, so the two need different uuid
                        // suffixes.
                        const QString settlement = uuid + QStringLiteral("-s");
                        // The customer is counted separately from the sales on account: order 20
                        // settles for customer 1, order 60 for customer 2. At the full size 1,250
                        // customers settle once each.
                        const std::int64_t who = order / 40 % kCustomers + 1;
                        addOrder(orders, settlement, sessionUuid, order, sequence, who, paid + 2000, 0.0, std::nullopt);
                        // 15 comes in as cash and -15 goes to the customer account, so the
                        // payments add up to the order's total of 0. The method id in the uuid
                        // keeps the two rows apart.
                        for (const auto &[method, amount] : {std::pair{kCashId, 15.0}, std::pair{kAccountId, -15.0}}) {
                            payments.add(settlement + QStringLiteral("-p%1").arg(method))
                                .add(settlement)
                                .add(method)
                                .add(method == kCashId ? QStringLiteral("Cash") : QStringLiteral("Customer Account"))
                                .add(method == kCashId)
                                .add(amount)
                                .add(storedTime(paid + 2000))
                                .insert();
                        }
                    }
                    if (order % 100 == 5) {
                        // Orders 5, 105, 205 and so on each leave a kitchen cancellation, an
                        // approval and a remote order. All three are stored as already synced or
                        // acknowledged, so they add to the size of their tables but not to the
                        // work waiting for upload.
                        voids.add(uuid + QStringLiteral("-v"))
                            .add(sessionUuid)
                            .add(uuid)
                            .add(QStringLiteral("H-%1").arg(order))
                            .add(1)
                            .add(QStringLiteral("Product 1"))
                            .add(1.0)
                            .add(storedTime(paid))
                            .add(QStringLiteral("synced"))
                            .insert();
                        approvals.add(uuid + QStringLiteral("-a"))
                            .add(sessionUuid)
                            .add(QStringLiteral("remove_sent"))
                            .add(QStringLiteral("Bench"))
                            .add(QStringLiteral("Bench"))
                            .add(storedTime(paid))
                            .add(QStringLiteral("synced"))
                            .insert();
                        inbox.add(uuid + QStringLiteral("-remote"))
                            .add(uuid)
                            .add(QStringLiteral("H-%1").arg(order))
                            .add(QStringLiteral("received"))
                            .add(storedTime(paid))
                            .add(true)
                            .insert();
                    }
                }
                const std::int64_t closed = opened + 12LL * 3600LL * 1000000LL;
                // The two moves of 20 cancel each other out.
                for (const char *type : {"in", "out"}) {
                    moves.add(QStringLiteral("%1-%2").arg(sessionUuid, QString::fromLatin1(type)))
                        .add(sessionUuid)
                        .add(QString::fromLatin1(type))
                        .add(20.0)
                        .add(QStringLiteral("Change"))
                        .add(QStringLiteral("Bench"))
                        .add(storedTime(opened + 3600LL * 1000000LL))
                        .add(QStringLiteral("synced"))
                        .insert();
                }
                // Written last, when the number of orders is known. After 250 orders numbered 1 to
                // 250, sequence is 250 and next_sequence becomes 251.
                sessions.add(sessionUuid)
                    .add(kConfigId)
                    .add(std::int64_t(session + 1))
                    .add(QStringLiteral("POS/%1").arg(session + 1))
                    .add(QStringLiteral("closed"))
                    .add(100.0)
                    .add(storedTime(opened))
                    .add(QStringLiteral("Bench"))
                    .add(QStringLiteral("Bench"))
                    .add(storedTime(closed))
                    .add(100.0)
                    .add(sequence + 1)
                    .add(session + 1)
                    .add(QStringLiteral("close_synced"))
                    .insert();
            }
        });
    }

private:
    // Writes the order row for sales, refunds and settlements alike. A refund or settlement is
    // given the number and sequence of the sale it follows, so it repeats that sale's
    // sequence_number, table and server_id; its uuid and name tell it apart.
    void addOrder(BulkInsert &orders, const QString &uuid, const QString &session, int order, int sequence,
                  std::optional<std::int64_t> customer, std::int64_t paid, double total,
                  const std::optional<QString> &refundOf)
    {
        // mid(8) cuts off the prefix "h-order-", so "h-order-10-r" is named "H-10-r". The table id
        // stays within 1 to 30, the tables HistoryTill creates, and the order counts as created 30
        // seconds before it was paid.
        orders.add(uuid)
            .add(session)
            .add(QStringLiteral("H-%1").arg(uuid.mid(8)))
            .add(sequence + 1)
            .add(std::int64_t(order % 30 + 1))
            .add(customer)
            .add(1)
            .add(QStringLiteral("Bench"))
            .add(QStringLiteral("paid"))
            .add(storedTime(paid - 30LL * 1000000LL))
            .add(storedTime(paid))
            .add(total)
            .add(0.0)
            .add(total)
            .add(QStringLiteral("synced"))
            .add(std::int64_t(order + 1))
            .add(refundOf)
            .insert();
    }

    AppDatabase &m_store;
    int m_lines;
};

// A till with its catalogue, three payment methods (one a customer account), 2,000 customers, 30 tables, the
// service charge on, the stored history, and today's open session.
class HistoryTill {
public:
    // The steps depend on each other: the catalogue must be stored before m_products is read, and
    // today() needs both the products and the open session. Only today's part goes through
    // SellService; the catalogue and the history are inserted directly.
    explicit HistoryTill(int historyLines)
        : m_store(QDir(m_dir.path()).filePath(AppDatabase::fileName())), m_sell(m_store)
    {
        m_store.transaction([this] {
            m_store.insert(TaxesCompanion::insert(QStringLiteral("VAT"), 15, QStringLiteral("percent"), 1, false));
            m_store.insert(TaxesCompanion::insert(QStringLiteral("Incl."), 10, QStringLiteral("percent"), 2, true));
            for (std::int64_t id = 1; id <= kProducts; ++id) {
                // Products are split evenly over three cases: product 3 has no tax, product 4 has
                // tax 1 and product 5 has tax 2, the two taxes inserted above.
                const char *taxes = id % 3 == 0 ? "[]" : id % 3 == 1 ? "[1]" : "[2]";
                m_store.insert(ProductsCompanion::insert(id, QStringLiteral("Product %1").arg(id),
                                                         productPrice(int(id)), id, {}, {}, QStringLiteral("[]"),
                                                         QString::fromLatin1(taxes)));
            }
            // The id must stay above all the other products, because the list is sorted by id and
            // its last entry is dropped below.
            m_store.insert(ProductsCompanion::insert(999, QStringLiteral("Service charge"), 0, 999));
            // The product id in this text must match the service charge product inserted just
            // above.
            m_store.setValue(QStringLiteral("pos.settings"),
                             QStringLiteral(R"({"service_charge": true, "service_charge_percent": 12.5, )"
                                            R"("service_charge_product_id": 999})"));
            // Stores a method twice: as a row of the payment methods and as a raw master record,
            // whose split_transactions is true only for the customer account.
            const auto method = [this](std::int64_t id, const char *name, bool cash, bool account) {
                m_store.insert(PaymentMethodsCompanion::insert(QString::fromUtf8(name), id, cash, {}, id));
                m_store.insert(MasterRecordsCompanion::insert(
                    QStringLiteral("pos.payment.method"), id,
                    QStringLiteral(R"({"id": %1, "split_transactions": %2})")
                        .arg(id)
                        .arg(account ? QStringLiteral("true") : QStringLiteral("false"))));
            };
            method(kCashId, "Cash", true, false);
            method(kCardId, "Card", false, false);
            method(kAccountId, "Customer Account", false, true);
            m_store.insert(MasterRecordsCompanion::insert(QStringLiteral("pos.config"), kConfigId,
                                                          QStringLiteral(R"({"payment_method_ids": [1, 2, 3]})")));
            // The regulars take the ids directly after the history's customers, 2,001 to 2,005
            // when there are 2,000.
            for (int customer = 1; customer <= kCustomers + kRegulars; ++customer)
                m_store.insert(MasterRecordsCompanion::insert(
                    QStringLiteral("res.partner"), customer,
                    QStringLiteral(R"({"name": "Customer %1", "phone": "555-%1"})").arg(customer)));
            m_store.insert(RestaurantFloorsCompanion::insert(QStringLiteral("Hall"), 1));
            for (std::int64_t table = 1; table <= 30; ++table)
                m_store.insert(RestaurantTablesCompanion::insert(1, table, table, 4));
        });
        // Sorted by id, so m_products[i] is product i + 1; the benchmarks rely on this to know
        // which products are on a draft.
        m_products = m_store.select<Product>(Query().orderBy(QStringLiteral("id")));
        // Takes the service charge off the list, so no draft ever taps it as an ordinary product.
        m_products.pop_back();
        HistoryWriter(m_store, historyLines).write();
        // Must be set before today() runs, as every draft there is opened in this session.
        m_session = m_sell.startSession(kCashier, kConfigId, std::nullopt, 100).uuid;
        today();
    }

    // The 100-line draft that the taps go to.
    const QString &longDraft()
    {
        // Built on first request rather than in the constructor, so the draft and its 100 lines
        // are not in the store while the first reads are measured. It holds products 1 to 100.
        if (m_longDraft.isEmpty()) {
            m_longDraft = m_sell.draftFor(kCashier, m_session).uuid;
            for (std::size_t i = 0; i < 100; ++i)
                m_sell.addProduct(m_longDraft, m_products[i]);
        }
        return m_longDraft;
    }

    // A draft of the open session with `lines` lines.
    QString draft(std::size_t lines, std::size_t first = 0)
    {
        // The product index wraps around at the end of the list: draft(5, 10) taps products 11 to
        // 15, and draft(5, 298) taps 299, 300, 1, 2 and 3. Up to 300 lines the products are all
        // different.
        const QString uuid = m_sell.draftFor(kCashier, m_session).uuid;
        for (std::size_t i = 0; i < lines; ++i)
            m_sell.addProduct(uuid, m_products[(first + i) % m_products.size()]);
        return uuid;
    }

    // The order of these members matters: the folder must exist before the store opens its file in
    // it, and the service is built on the store. They are destroyed in reverse, so the folder goes
    // last.
    QTemporaryDir m_dir;
    AppDatabase m_store;
    SellService m_sell;
    std::vector<Product> m_products;
    QString m_session;
    // Today's paid sales, all waiting for upload.
    std::vector<QString> m_todaysSales;

private:
    // Today so far: 20 paid sales of 20 lines (every fourth on account), two cash moves and two approvals,
    // all waiting for upload.
    void today()
    {
        const PaymentMethod cash = m_store.selectSingle<PaymentMethod>(Query().eq(QStringLiteral("id"), kCashId));
        for (int n = 0; n < 20; ++n) {
            // Each sale starts 11 products further on; the last covers products 210 to 229, so the
            // list does not wrap.
            const QString uuid = draft(kLinesPerOrder, std::size_t(n) * 11);
            if (n % 4 == 3) {
                // Runs for n = 3, 7, 11, 15 and 19, so customers 4, 8, 12, 16 and 20 have a sale
                // on account today even when the history is empty.
                m_sell.payOnAccount(uuid, std::int64_t(n + 1), m_sell.due(m_sell.order(uuid)).toDouble());
            } else {
                m_sell.addPayment(uuid, cash, m_sell.due(m_sell.order(uuid)).toDouble());
            }
            m_sell.validate(uuid);
            // refundDraft takes its sales from this list and returns two lines of each, so only
            // the 20-line sales are added, not the one-line sales of the regulars.
            m_todaysSales.push_back(uuid);
        }
        // The regulars: customers the history does not know, each with the same sales on account today at
        // every size of history, as many as a customer of the history has.
        for (int n = 0; n < kRegulars * kRegularSales; ++n) {
            const QString uuid = draft(1, std::size_t(n));
            // 35 sales dealt out in turn: regular 2,001 gets n = 0, 5, 10 and so on up to 30,
            // which makes seven.
            m_sell.payOnAccount(uuid, kFirstRegular + n % kRegulars, m_sell.due(m_sell.order(uuid)).toDouble());
            m_sell.validate(uuid);
        }
        for (const char *type : {"in", "out"})
            m_sell.addCashMove(10, kCashier, QStringLiteral("Change"), m_session, QString::fromLatin1(type));
        for (int n = 0; n < 2; ++n)
            m_sell.logApproval(QStringLiteral("discount"), QStringLiteral("Bench"), 1, {}, QStringLiteral("Bench"),
                               m_session);
    }

    // Empty until longDraft() is first called.
    QString m_longDraft;
};

// Returns the till for a history size and builds it if there is none yet. Changes made by one
// benchmark are therefore seen by all later ones of the same size.
HistoryTill &till(std::int64_t historyLines)
{
    // The tills are held by pointer because HistoryTill cannot be moved, and references handed out
    // must stay valid while other sizes are added.
    static std::map<std::int64_t, std::unique_ptr<HistoryTill>> tills;
    std::unique_ptr<HistoryTill> &found = tills[historyLines];
    // Built once per size for all the benchmarks, before the first one's timing starts.
    if (!found)
        found = std::make_unique<HistoryTill>(int(historyLines));
    return *found;
}

HistoryTill &till(benchmark::State &state)
{
    // The argument set by historySizes; a benchmark registered without it must name its size
    // itself, as openCreditSalesInTurns does.
    return till(state.range(0));
}

// CPU time of the calling thread in microseconds. Time spent waiting or preempted by other
// processes does not count, which steadies the comparison of two short reads.
double threadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

void historySizes(benchmark::internal::Benchmark *benchmark)
{
    // The largest size is written out again in openCreditSalesInTurns; the two must stay equal for
    // the till to be shared.
    benchmark->ArgName("history_lines")
        ->Arg(0)
        ->Arg(zarvo::benchsize::sized(20000))
        ->Arg(zarvo::benchsize::sized(200000, 20))
        ->Arg(zarvo::benchsize::sized(1000000, 30))
        ->Unit(benchmark::kMicrosecond);
}

// The reads first: the benchmarks after them add orders to today's session.

// What an upload pass selects: the waiting sessions, cash moves, orders (with their lines and payments),
// kitchen cancellations, approvals and acknowledgements, the sessions of the waiting records that the back
// office knows, and what holds back the closing of a session; then the count of waiting records.
void uploadSelection(benchmark::State &state)
{
    HistoryTill &t = till(state);
    AppDatabase &store = t.m_store;
    const QString syncState = QStringLiteral("sync_state");
    // Orders and cash moves that failed before count as waiting too, so both states are selected.
    const std::vector<QString> waiting = {QStringLiteral("pending"), QStringLiteral("error")};
    std::size_t selected = 0;
    for (auto _ : state) {
        // An assignment, not a sum: the count starts afresh in each pass, so the counter shows the
        // records of one pass.
        selected = store.select<LocalSession>(Query().eq(syncState, QStringLiteral("pending_open"))).size();
        const auto moves = store.select<LocalCashMove>(Query().in(syncState, waiting));
        const auto orders = store.select<LocalOrder>(Query()
                                                         .eq(QStringLiteral("state"), QStringLiteral("paid"))
                                                         .in(syncState, waiting)
                                                         .orderBy(QStringLiteral("paid_at")));
        // Holds one entry per move and order, repeats included. Today's 55 sales and two moves all
        // name the same session.
        std::vector<QString> sessions;
        for (const LocalCashMove &move : moves)
            sessions.push_back(move.sessionUuid);
        for (const LocalOrder &order : orders)
            sessions.push_back(order.sessionUuid);
        // The result is dropped; the query runs only for its cost.
        store.select<LocalSession>(
            Query().in(QStringLiteral("uuid"), sessions).ne(syncState, QStringLiteral("pending_open")));
        // Two queries per waiting order, so the 55 sales of today cost 110, the same at each
        // history size.
        for (const LocalOrder &order : orders) {
            selected +=
                store
                    .select<LocalOrderLine>(
                        Query().eq(QStringLiteral("order_uuid"), order.uuid).orderBy(QStringLiteral("position")))
                    .size();
            selected += store.select<LocalPayment>(Query().eq(QStringLiteral("order_uuid"), order.uuid)).size();
        }
        selected += store.select<KitchenVoid>(Query().eq(syncState, QStringLiteral("pending"))).size();
        // One unsynced order or cash move is enough to hold a closing back, so both queries stop
        // at the first row.
        for (const LocalSession &closing :
             store.select<LocalSession>(Query().eq(syncState, QStringLiteral("pending_close")))) {
            store.select<LocalOrder>(Query()
                                         .eq(QStringLiteral("session_uuid"), closing.uuid)
                                         .eq(QStringLiteral("state"), QStringLiteral("paid"))
                                         .ne(syncState, QStringLiteral("synced"))
                                         .limit(1));
            store.select<LocalCashMove>(Query()
                                            .eq(QStringLiteral("session_uuid"), closing.uuid)
                                            .ne(syncState, QStringLiteral("synced"))
                                            .limit(1));
        }
        selected += store.select<ApprovalLog>(Query().eq(syncState, QStringLiteral("pending"))).size();
        selected += store.select<RemoteInboxData>(Query().eq(QStringLiteral("acked"), false)).size();
        // Counts inside SQLite in one statement; the result is not added to the selected records.
        benchmark::DoNotOptimize(store.rawSelect(QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM local_orders WHERE state = 'paid' AND sync_state IN ('pending', 'error')) + "
            "(SELECT COUNT(*) FROM local_cash_moves WHERE sync_state IN ('pending', 'error')) + "
            "(SELECT COUNT(*) FROM local_sessions WHERE sync_state IN ('pending_open', 'pending_close')) AS waiting")));
        selected += orders.size() + moves.size();
    }
    state.counters["records"] = double(selected);
    // Read after the timed loop, because it counts the whole table. The figure is above the
    // nominal size, as it includes the refund lines and today's lines.
    state.counters["stored_lines"] =
        double(store.rawSelect(QStringLiteral("SELECT COUNT(*) AS n FROM local_order_lines"))
                   .at(0)
                   .read<std::int64_t>(QStringLiteral("n")));
}
BENCHMARK(uploadSelection)->Apply(historySizes);

// Every customer who owes, with name and phone.
void creditBalances(benchmark::State &state)
{
    HistoryTill &t = till(state);
    CreditLedger ledger(t.m_store);
    std::size_t owing = 0;
    for (auto _ : state)
        owing = ledger.balances().size();
    // The figure of the last pass, not a sum over the passes.
    state.counters["customers"] = double(owing);
}
BENCHMARK(creditBalances)->Apply(historySizes);

// One customer's sales on account still open.
void openCreditSales(benchmark::State &state)
{
    HistoryTill &t = till(state);
    CreditLedger ledger(t.m_store);
    std::int64_t customer = 0;
    // Goes through customers 1 to 2,000 in turn, so the time is an average over customers with
    // different numbers of sales. Over the empty history only five of them have any.
    for (auto _ : state)
        benchmark::DoNotOptimize(ledger.openOrders(customer++ % kCustomers + 1));
}
BENCHMARK(openCreditSales)->Apply(historySizes);

// One customer's open sales read over an empty history and over 1,000,000 stored lines, in turns within one
// run, so that the machine's load weighs on both alike: the CPU time of each and their ratio (goal: at most 1.5).
// Each round reads the customer customerOf(round).
template <typename CustomerOf> void openCreditSalesInTurns(benchmark::State &state, CustomerOf customerOf)
{
    // Either till is built here if no earlier benchmark has done so, for example when this one is
    // run alone.
    CreditLedger empty(till(0).m_store);
    // The same size expression as the last one in historySizes, so the till in the map is found
    // again. Another number would build one more large store.
    CreditLedger full(till(zarvo::benchsize::sized<std::int64_t>(1000000, 30)).m_store);
    double emptyCpu = 0;
    double fullCpu = 0;
    std::size_t open = 0;
    std::int64_t round = 0;
    for (auto _ : state) {
        const std::int64_t partner = customerOf(round++);
        const double start = threadCpuMicros();
        const std::vector<OpenCreditOrder> fromEmpty = empty.openOrders(partner);
        // Ends the first reading and starts the second, so nothing falls between the two. Both
        // results live until the end of the round, which keeps freeing them out of the measured
        // time.
        const double middle = threadCpuMicros();
        const std::vector<OpenCreditOrder> fromFull = full.openOrders(partner);
        const double end = threadCpuMicros();
        emptyCpu += middle - start;
        fullCpu += end - middle;
        open += fromEmpty.size() + fromFull.size();
    }
    const double rounds = double(state.iterations());
    state.counters["empty_us"] = emptyCpu / rounds;
    state.counters["full_us"] = fullCpu / rounds;
    // The ratio of the summed times, so a single round disturbed by noise weighs little.
    state.counters["ratio"] = fullCpu / emptyCpu;
    // Halved because open adds up both stores: a regular with seven open sales in each adds 14 a
    // round and is shown as 7.
    state.counters["open_sales"] = double(open) / rounds / 2;
}

// The customers of the history: over the million lines each also has the history's own sales, which the empty
// history lacks, so this pair weighs those sales as well as the size of the history.
void openCreditSalesPair(benchmark::State &state)
{
    // The remainder keeps the customer within 1 to 2,000, whatever the number of rounds.
    openCreditSalesInTurns(state, [](std::int64_t round) { return round % kCustomers + 1; });
}
BENCHMARK(openCreditSalesPair)->Unit(benchmark::kMicrosecond);

// Today's regulars, with the same sales over both histories: what the million stored lines of other customers
// cost one customer's read.
void regularsOpenCreditSalesPair(benchmark::State &state)
{
    // Rounds 0 to 4 read the five regulars, and round 5 starts again with the first.
    openCreditSalesInTurns(state, [](std::int64_t round) { return kFirstRegular + round % kRegulars; });
}
BENCHMARK(regularsOpenCreditSalesPair)->Unit(benchmark::kMicrosecond);

// One tap on a product already on the 100-line draft: the line's quantity goes up and the order is recomputed.
void tapMerge(benchmark::State &state)
{
    HistoryTill &t = till(state);
    // Fetched before the loop, so building the draft on the first call is not timed.
    const QString &draft = t.longDraft();
    for (auto _ : state)
        t.m_sell.addProduct(draft, t.m_products[50]);
}
BENCHMARK(tapMerge)->Apply(historySizes);

// One tap that adds a new line to the 100-line draft (taken off again outside the measure).
void tapNewLine(benchmark::State &state)
{
    HistoryTill &t = till(state);
    const QString &draft = t.longDraft();
    for (auto _ : state) {
        // Product 201, which is not among the draft's products 1 to 100.
        t.m_sell.addProduct(draft, t.m_products[200]);
        state.PauseTiming();
        // Without taking the line off, the next tap would find the product on the draft and
        // measure a merge instead. It also keeps the draft at its 100 products for the next round.
        for (const LocalOrderLine &line : t.m_sell.linesOf(draft)) {
            if (line.productId == t.m_products[200].id)
                t.m_sell.setQty(line.uuid, 0);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(tapNewLine)->Apply(historySizes);

// A cash payment of a 5-line draft and its validation.
void paymentAndValidation(benchmark::State &state)
{
    HistoryTill &t = till(state);
    const PaymentMethod cash = t.m_store.selectSingle<PaymentMethod>(Query().eq(QStringLiteral("id"), kCashId));
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round moves five products on, so the same five return after 60 rounds. The paid
        // orders stay in today's session, and the waiting work grows with every round.
        const QString draft = t.draft(5, round++ * 5);
        // Worked out while the timing is paused, so the measure covers only adding the payment and
        // validating.
        const double due = t.m_sell.due(t.m_sell.order(draft)).toDouble();
        state.ResumeTiming();
        t.m_sell.addPayment(draft, cash, due + 5);
        benchmark::DoNotOptimize(t.m_sell.validate(draft));
    }
}
BENCHMARK(paymentAndValidation)->Apply(historySizes);

// A refund draft of two lines of one of today's sales (discarded outside the measure).
void refundDraft(benchmark::State &state)
{
    HistoryTill &t = till(state);
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Goes through the 20 larger sales of today again and again; each has the two lines that
        // are read below.
        const QString sale = t.m_todaysSales[round++ % t.m_todaysSales.size()];
        const std::vector<LocalOrderLine> lines = t.m_sell.linesOf(sale);
        const LineQuantities quantities = {{lines[0].uuid, 1.0}, {lines[1].uuid, 1.0}};
        state.ResumeTiming();
        const LocalOrder refund = t.m_sell.createRefund(kCashier, t.m_session, sale, quantities);
        state.PauseTiming();
        // The refund is never validated, and discarding it keeps drafts from piling up over the
        // rounds.
        t.m_sell.discardDraft(refund.uuid);
        state.ResumeTiming();
    }
}
BENCHMARK(refundDraft)->Apply(historySizes);

// Three lines of a 10-line bill, one of them sent to the kitchen, moved to a new bill.
void split(benchmark::State &state)
{
    HistoryTill &t = till(state);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh bill of products 41 to 50 for each round, since the split changes it.
        const QString bill = t.draft(10, 40);
        const std::vector<LocalOrderLine> lines = t.m_sell.linesOf(bill);
        // Marks one unit of the first line as sent to the kitchen by writing the row directly, so
        // the split has a sent quantity to deal with.
        t.m_store.insert(KitchenSentCompanion::insert(bill, SellService::kitchenLineKey(lines[0].productId, {}),
                                                      lines[0].productId, lines[0].productName, 1, {}));
        // Each product was tapped once, so a quantity of 1 moves the whole line and leaves seven
        // on the bill.
        const SellService::SplitRequest request = {{lines[0].uuid, 1.0}, {lines[3].uuid, 1.0}, {lines[6].uuid, 1.0}};
        state.ResumeTiming();
        const LocalOrder moved = t.m_sell.splitOrder(bill, request, kCashier);
        state.PauseTiming();
        // Both halves are discarded, so no open bills remain in today's session.
        t.m_sell.discardDraft(bill);
        t.m_sell.discardDraft(moved.uuid);
        state.ResumeTiming();
    }
}
BENCHMARK(split)->Apply(historySizes);

// Closing a session (of a second till configuration) with three paid orders and an empty draft to clear.
void sessionClose(benchmark::State &state)
{
    HistoryTill &t = till(state);
    for (auto _ : state) {
        state.PauseTiming();
        // Closing uses the session up, so each round opens a new one.
        const QString session = t.m_sell.startSession(kCashier, kOtherConfigId, std::nullopt, 50).uuid;
        for (int n = 0; n < 3; ++n) {
            const QString order = t.m_sell.draftFor(kCashier, session).uuid;
            t.m_sell.addProduct(order, t.m_products[std::size_t(n)]);
            // The orders are marked as paid directly in the table, without a payment or
            // validation, which keeps the preparation short. They are left pending, so each round
            // adds three orders to those waiting for upload.
            LocalOrdersCompanion paid;
            paid.state = QStringLiteral("paid");
            paid.syncState = QStringLiteral("pending");
            t.m_store.update(paid, Query().eq(QStringLiteral("uuid"), order));
        }
        t.m_sell.draftFor(kCashier, session);
        state.ResumeTiming();
        benchmark::DoNotOptimize(t.m_sell.closeSession(session, std::nullopt, 60));
    }
}
BENCHMARK(sessionClose)->Apply(historySizes);

} // namespace

ZARVO_BENCHMARK_MAIN();
