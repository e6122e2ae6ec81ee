#include "bench_main.h"
#include "bench_size.h"

#include "net/http_server.h"
#include "sync/odoo_api.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// A master-data answer shaped like the back office's "/load", about `megabytes` long.
QByteArray loadAnswer(int megabytes)
{
    zarvo::Json products = zarvo::Json::array();
    std::size_t size = 0;
    for (int i = 1; size < static_cast<std::size_t>(megabytes) * 1'000'000; ++i) {
        zarvo::Json product = {{"id", i},
                               {"display_name", "Product " + std::to_string(i) + " (مشروب)"},
                               {"lst_price", 1.5 + i % 10},
                               {"pos_categ_ids", {1 + i % 5}},
                               {"taxes_id", {1}},
                               {"barcode", std::to_string(2000000000000LL + i)},
                               {"available_in_pos", true},
                               {"write_date", "2026-01-01 00:00:00"}};
        size += product.dump().size() + 1;
        products.push_back(std::move(product));
    }
    const zarvo::Json answer = {
        {"config_id", 1},
        {"session_id", 1},
        {"data", {{"product.product", {{"data", std::move(products)}, {"fields", zarvo::Json::array()}}}}}};
    return zarvo::toJsonBytes(answer);
}

const QByteArray &answer30MB()
{
    static const QByteArray text = loadAnswer(zarvo::benchsize::sized(30, 1));
    return text;
}

// The decode itself, as the background worker runs it.
void BM_ParseLoadAnswer(benchmark::State &state)
{
    const QByteArray &text = answer30MB();
    for (auto _ : state) {
        auto value = zarvo::Json::parse(text.constBegin(), text.constEnd());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseLoadAnswer)->Unit(benchmark::kMillisecond);

// Dropping the decoded master data, which happens on whichever thread lets go of it last.
void BM_ReleaseLoadAnswer(benchmark::State &state)
{
    const QByteArray &text = answer30MB();
    for (auto _ : state) {
        state.PauseTiming();
        auto value = std::make_unique<zarvo::Json>(zarvo::Json::parse(text.constBegin(), text.constEnd()));
        state.ResumeTiming();
        value.reset();
    }
}
BENCHMARK(BM_ReleaseLoadAnswer)->Unit(benchmark::kMillisecond);

// The client's decode: off the event loop and the value handed back to it.
void BM_ClientDecodeLoadAnswer(benchmark::State &state)
{
    const QByteArray &text = answer30MB();
    for (auto _ : state) {
        auto value = QCoro::waitFor(zarvo::OdooApi::decode(text));
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ClientDecodeLoadAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

// A typical small answer, decoded inline on the event loop.
void BM_ClientDecodeSmallAnswer(benchmark::State &state)
{
    const QByteArray text = zarvo::toJsonBytes(
        zarvo::Json{{"results", {{"0b6f0c1e-8d7f-4a55-9a7e-1c2f3e4d5a6b", {{"ok", true}, {"id", 4711}}}}}});
    for (auto _ : state) {
        auto value = QCoro::waitFor(zarvo::OdooApi::decode(text));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ClientDecodeSmallAnswer)->Unit(benchmark::kMicrosecond);

// A back office on loopback, on a thread of its own so that sending the answer costs the measured loop nothing.
class AnswerServer : public QThread {
public:
    explicit AnswerServer(QByteArray answer) : m_answer(std::move(answer))
    {
        start();
        m_ready.acquire();
    }
    ~AnswerServer() override
    {
        quit();
        wait();
    }
    quint16 port() const { return m_port; }

protected:
    void run() override
    {
        const QByteArray answer = m_answer;
        zarvo::HttpServer server([answer](zarvo::HttpRequest) -> QCoro::Task<zarvo::HttpResponse> {
            co_return zarvo::HttpResponse::text(200, answer, "application/json");
        });
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.port();
        m_ready.release();
        exec();
    }

private:
    QByteArray m_answer;
    QSemaphore m_ready;
    quint16 m_port = 0;
};

// The longest stretch the event loop stands still while a 30 MB "/load" answer arrives, is decoded and is dropped
// (reported as longest_gap_ms; the target is under 50 ms). A 1 ms timer ticks on the loop throughout.
void BM_LoadAnswerEventLoopGap(benchmark::State &state)
{
    const AnswerServer server(answer30MB());
    const zarvo::OdooApi api(QStringLiteral("http://127.0.0.1:%1").arg(server.port()), QStringLiteral("token"));
    qint64 longest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 gap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            gap = std::max(gap, now - last);
            last = now;
        });
        clock.start();
        ticker.start(1);
        {
            zarvo::LoadResult result = QCoro::waitFor(api.load(1));
            benchmark::DoNotOptimize(result.data.models.size());
            zarvo::releaseInBackground(std::move(result.data));
        }
        // A few more turns of the loop, for anything left to run on it after the drop.
        QEventLoop settle;
        QTimer::singleShot(20, &settle, &QEventLoop::quit);
        settle.exec();
        ticker.stop();
        gap = std::max(gap, clock.elapsed() - last);
        longest = std::max(longest, gap);
    }
    state.counters["longest_gap_ms"] = static_cast<double>(longest);
    state.SetBytesProcessed(state.iterations() * answer30MB().size());
}
BENCHMARK(BM_LoadAnswerEventLoopGap)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(zarvo::benchsize::iterations(5));

} // namespace

ZARVO_BENCHMARK_MAIN()
