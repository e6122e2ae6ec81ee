/*
 * Measures an automatic receipt print by running the real sell and print services over a temporary
 * store. The fixture sells and pays one order before timing starts, and each round then prints
 * that same order again. The print service is given a factory whose transports add the size of
 * what they receive to a counter in the fixture, from which the benchmark reports the bytes per
 * receipt. As printing is a coroutine and the benchmark loop is not, a helper runs an event loop
 * until the job ends.
 */
#include "bench_main.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"
#include "data/device_tables.h"
#include "data/master_tables.h"
#include "printing/print_service.h"
#include "printing/printer_repository.h"
#include "printing/template_repository.h"
#include "sell/sell_service.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace zarvo;

// Takes the bytes and ends at once: what is measured is the job up to the hand-over.
class CaptureTransport : public PrinterTransport {
public:
    // The total lives outside the transport because the factory makes a new transport at each
    // call; the counter must outlive them all.
    explicit CaptureTransport(qsizetype &received) : m_received(received) {}
    QCoro::Task<> send(QByteArray bytes) override
    {
        m_received += bytes.size();
        co_return;
    }

private:
    qsizetype &m_received;
};

// Blocks until the task ends, then returns its result or rethrows its exception. Events are still
// handled meanwhile, so work that needs the event loop can go on.
template <typename T> T wait(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    // Kept in a named variable because the coroutine reaches the locals through this closure,
    // which must live until the coroutine ends.
    auto drive = [&](QCoro::Task<T> running) -> QCoro::Task<> {
        // A failure is stored rather than let out, so that the lines below still run and the loop
        // is told to quit.
        try {
            result.emplace(co_await std::move(running));
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    QCoro::Task<> driving = drive(std::move(task));
    // A QCoro task starts at once and may be finished already. Its quit() then came before exec()
    // and had no effect, so entering the loop would wait forever.
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

// A till with a company, VAT, 40 products and a paid 40-line cash order; one 80 mm raster receipt printer with
// a drawer that prints automatically.
class PaidOrder {
public:
    PaidOrder()
        : m_store(QDir(m_dir.path()).filePath(AppDatabase::fileName())), m_sell(m_store),
          m_templates(m_store, assetFileLoader(QStringLiteral(ZARVO_TEST_DATA_DIR))),
          m_print(m_store, m_templates, QStringLiteral(ZARVO_TEST_DATA_DIR "/assets"),
                  [this](const LocalPrinter &) { return std::make_unique<CaptureTransport>(m_received); })
    {
        m_store.transaction([this] {
            m_store.insert(MasterRecordsCompanion::insert(
                QStringLiteral("res.company"), 1,
                QStringLiteral(R"({"id": 1, "name": "Café Nour", "vat": "300000000000003"})")));
            m_store.insert(MasterRecordsCompanion::insert(QStringLiteral("res.currency"), 1,
                                                          QStringLiteral(R"({"id": 1, "symbol": "SR"})")));
            m_store.insert(TaxesCompanion::insert(QStringLiteral("VAT 15%"), 15, QStringLiteral("percent"), 1, false));
            // Prices run from 4.5 to 10.5: product 1 costs 4.5 + 1 = 5.5, product 7 costs 4.5 + 0
            // = 4.5.
            for (std::int64_t id = 1; id <= 40; ++id)
                m_store.insert(ProductsCompanion::insert(id, QStringLiteral("Chicken burger meal %1").arg(id),
                                                         4.5 + id % 7, id, {}, {}, QStringLiteral("[]"),
                                                         QStringLiteral("[1]")));
            m_store.insert(PaymentMethodsCompanion::insert(QStringLiteral("Cash"), 1, true, {}, 1));
            m_store.insert(MasterRecordsCompanion::insert(
                QStringLiteral("pos.payment.method"), 1,
                QStringLiteral(R"({"id":1,"name":"Cash","is_cash_count":true,"split_transactions":false})")));
            m_store.insert(MasterRecordsCompanion::insert(QStringLiteral("pos.config"), 1,
                                                          QStringLiteral(R"({"id":1,"payment_method_ids":[1]})")));
        });
        // The address is just part of the record: the factory above ignores the printer it is
        // given, and its transport opens no connection.
        PrinterRepository(m_store).save(LocalPrintersCompanion::insert(
            QStringLiteral("Counter"), {}, QStringLiteral("receipt"), QStringLiteral("network"),
            std::optional(QStringLiteral("127.0.0.1")), std::int64_t(9100), std::nullopt, std::int64_t(80),
            QStringLiteral("raster"), true, QStringLiteral("[]"), true, true));

        const Cashier cashier{std::int64_t(1), QStringLiteral("Bench")};
        const QString session = m_sell.startSession(cashier, 1, std::nullopt, 100).uuid;
        m_order = m_sell.draftFor(cashier, session).uuid;
        for (const Product &product : m_store.select<Product>(Query().orderBy(QStringLiteral("id"))))
            m_sell.addProduct(m_order, product);
        const PaymentMethod cash = m_store.selectSingle<PaymentMethod>(Query().eq(QStringLiteral("id"), 1));
        // Paid after the last product is added, since the amount is read from the order's total at
        // this point; it is 10 more than that total.
        m_sell.addPayment(m_order, cash, m_sell.order(m_order).amountTotal + 10);
        m_sell.validate(m_order);
    }

    // Members are built in this order and destroyed in reverse: the folder outlives the database
    // opened in it, and the counter outlives the print service whose transports refer to it.
    QTemporaryDir m_dir;
    AppDatabase m_store;
    SellService m_sell;
    TemplateRepository m_templates;
    qsizetype m_received = 0;
    PrintService m_print;
    QString m_order;
};

// The automatic receipt of a paid 40-line cash order, from the order's uuid to the ESC/POS bytes (drawer
// pulse, raster pages, cut) handed to the transport.
void receiptJobToTransport(benchmark::State &state)
{
    PaidOrder till;
    for (auto _ : state) {
        const PrintReport report = wait(till.m_print.printReceipt(till.m_order, true));
        if (report.printed.size() != 1)
            state.SkipWithError("the receipt did not print");
    }
    // The counter adds up over all rounds, so it is divided by their number: 3 rounds of 20,000
    // bytes give 60,000 / 3 = 20,000.
    state.counters["bytes"] = double(till.m_received) / double(state.iterations());
}
BENCHMARK(receiptJobToTransport)->Unit(benchmark::kMillisecond);

} // namespace

ZARVO_BENCHMARK_MAIN();
