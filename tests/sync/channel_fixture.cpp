/*
 * Connects a channel worker to the fake back office, a manual ticker and callbacks that record
 * their calls. The client source and the callbacks read the fixture's flags at the moment they are
 * called, so a test can change a flag between polls. Tests either run single rounds with poll and
 * pollFor, or start the loop and alternate nextWait with endWait.
 */
#include "channel_fixture.h"

#include <stdexcept>

namespace zarvo::test {

namespace {

// The address is taken by value because a coroutine keeps its own copy of such a parameter, while
// a reference could outlive the caller's temporary.
QCoro::Task<std::optional<OdooApi>> clientFor(QString address, bool signedIn)
{
    if (!signedIn)
        co_return std::nullopt;
    co_return OdooApi(address, QStringLiteral("device-token-1"));
}

QCoro::Task<Json> deviceInfo(bool fails)
{
    if (fails)
        throw std::runtime_error("no device report");
    co_return Json{{"app_version", "0.10.0"}, {"pending", 0}};
}

QCoro::Task<bool> answered(bool value)
{
    co_return value;
}

} // namespace

ChannelFixture::ChannelFixture()
{
    const ClientSource source = [this] { return clientFor(m_fake.address(), m_signedIn); };
    auto ticker = std::make_unique<ManualTicker>();
    // Shares the ticker's state before the worker takes ownership of the ticker below. Without it
    // the tests could neither see nor end a wait.
    m_ticks = ticker->state();
    m_syncWorker = std::make_unique<SyncWorker>(db(), source);
    m_worker = std::make_unique<ChannelWorker>(
        db(), source, [this] { return deviceInfo(m_deviceInfoFails); }, [this] { ++m_locks; }, [this] { ++m_reloads; },
        [this](QString kind) {
            m_reprints.push_back(kind);
            return answered(m_reprintPrints);
        },
        [this](std::int64_t id) {
            m_unlocks.push_back(id);
            return answered(std::ranges::find(m_employees, id) != m_employees.end());
        },
        sell(), *m_syncWorker, std::move(ticker));
    QObject::connect(m_worker.get(), &ChannelWorker::remoteOrderImported,
                     [this](const RemoteOrderEvent &event) { m_events.push_back(event); });
}

ChannelFixture::~ChannelFixture()
{
    // The worker goes first, while the sync worker it refers to and the members its callbacks
    // write to still exist. A test may already have reset it, which makes this a no-op.
    m_worker.reset();
}

Json ChannelFixture::poll(int hold)
{
    const std::optional<Json> answer = runTask(m_worker->runOnce(hold));
    if (!answer)
        throw std::logic_error("no client was signed in");
    return *answer;
}

Json ChannelFixture::pollFor(Json answer)
{
    // An answer that brings its own "control" is left as it is, so a test can send a deliberately
    // different one.
    if (!answer.contains("control"))
        answer["control"] = m_fake.channelState()["control"];
    m_fake.queueChannelAnswer(std::move(answer));
    return poll();
}

std::vector<Json> ChannelFixture::polls() const
{
    std::vector<Json> bodies;
    for (const RecordedRequest &request : m_fake.requestsTo(QStringLiteral("/channel")))
        bodies.push_back(request.json());
    return bodies;
}

Json ChannelFixture::lastAcks() const
{
    const std::vector<Json> bodies = polls();
    if (bodies.empty() || !bodies.back().contains("info") || !bodies.back()["info"].contains("ack"))
        return Json::array();
    return bodies.back()["info"]["ack"];
}

std::chrono::milliseconds ChannelFixture::nextWait()
{
    // A wait after the one ended last: the loop may have polled and begun its next wait in one turn.
    if (!waitUntil([this] { return m_worker->isWaiting() && m_ticks->starts != m_startsWhenEnded; }))
        throw std::logic_error("the loop never waited");
    return m_ticks->interval;
}

void ChannelFixture::endWait()
{
    // Must be noted before firing: the loop may begin its next wait inside fire, and a count taken
    // afterwards would make nextWait miss that wait.
    m_startsWhenEnded = m_ticks->starts;
    if (!ManualTicker::fire(*m_ticks))
        throw std::logic_error("no wait to end");
}

} // namespace zarvo::test
