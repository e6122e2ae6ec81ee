/*
 * Runs the till's polling of the back office as one coroutine loop. start() calls runOnce(), turns
 * its result or failure into a pause, and sleeps in wait() until endWait() resumes it. runOnce()
 * reads the stored state, sends it with the queued acknowledgements, then applies the answer in a
 * fixed order: control, drops, commands, settings, orders. The acknowledgements of commands gather
 * in m_pendingAcks and leave with a later poll. The coroutines can outlive the worker, so after an
 * await they test a QPointer before they touch a member again.
 */
#include "sync/channel_worker.h"

#include "data/app_database.h"
#include "sell/pos_mode.h"
#include "sell/pos_settings.h"
#include "sync/api_exception.h"
#include "sync/device_control.h"
#include "sync/failure_text.h"
#include "sync/notices.h"
#include "sync/sync_worker.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace zarvo {

namespace {

// The longest wait the back office may ask for between polls.
constexpr std::chrono::seconds kLongestPollAfter{24 * 60 * 60};

// Being [[noreturn]], it lets callers read the checked value on the next line without another
// branch.
[[noreturn]] void malformed(const char *what)
{
    throw FormatException(QStringLiteral("Invalid back-office answer: ") + QLatin1String(what));
}

// A member of another type counts as missing: a numeric "note" gives the fallback, which is a null
// string unless the caller passes one.
QString textOr(const Json &object, const char *key, const QString &fallback = {})
{
    const Json *value = presentMember(object, key);
    return value && value->is_string() ? value->get<QString>() : fallback;
}

// A whole number of seconds or a version sent as a JSON number, truncated; none for another type or a number
// too large to count with.
std::optional<std::int64_t> truncated(const Json &value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned() || !value.is_number())
        return std::nullopt;
    const double whole = std::trunc(value.get<double>());
    // The bounds differ on purpose. The largest int64 has no exact double and rounds up to 2^63,
    // which no longer fits, so the upper test is >=; the smallest, -2^63, is exact and still
    // allowed.
    if (!std::isfinite(whole) || whole < double(std::numeric_limits<std::int64_t>::min()) ||
        whole >= double(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return std::int64_t(whole);
}

// A missing version counts as 0, which cannot trigger a lock order against a stored version of 0
// or more. 3.9 is read as 3, while the text "3" is malformed.
std::int64_t controlVersion(const Json &control)
{
    const Json *value = presentMember(control, "version");
    if (!value)
        return 0;
    const std::optional<std::int64_t> version = truncated(*value);
    if (!version)
        malformed("control.version");
    return *version;
}

// Only a JSON true counts: 1, "true" and a missing member all read as false.
bool isTrue(const Json &object, const char *key)
{
    const Json *value = presentMember(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// The wait the answer asks for before the next poll: "poll_after" truncated; absent, null or below 1 second is
// none.
std::chrono::seconds pollAfter(const Json &answer)
{
    const Json *value = presentMember(answer, "poll_after");
    if (!value)
        return std::chrono::seconds(0);
    if (!value->is_number())
        malformed("poll_after");
    const std::optional<std::int64_t> seconds = truncated(*value);
    // A number outside the int64 range has no truncated value, so its sign decides: -1e30 gives no
    // wait, 1e30 gives the longest one.
    if (!seconds)
        return value->get<double>() < 0 ? std::chrono::seconds(0) : kLongestPollAfter;
    // 7.9 waits 7 seconds, 0.5 and -3 wait none, and 100000 is cut to 86400. With a wait of 0,
    // start() polls again at once.
    return std::chrono::seconds(std::clamp<std::int64_t>(*seconds, 0, kLongestPollAfter.count()));
}

// Joins code and message with ": ", unlike the command executor's sellError(), which puts a bare
// ":" between them.
QString sellFailure(const SellException &failure)
{
    return failure.message().isEmpty() ? failure.code() : failure.code() + QStringLiteral(": ") + failure.message();
}

void logLine(const QString &prefix, const QString &text)
{
    qDebug().noquote() << prefix + text;
}

} // namespace

// Parks the coroutine that awaits it: await_ready() is false, so it suspends, and the handle goes
// into m_waiter, where endWait() finds it. A set m_waiter therefore means that a wait is in
// progress.
struct ChannelWorker::WaitAwaiter {
    ChannelWorker *worker;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { worker->m_waiter = handle; }
    void await_resume() const noexcept {}
};

// The database, the sell service and the sync worker are held by reference and must outlive the
// worker. The executor is given m_clientSource, not the parameter, which has been moved from by
// then; this relies on m_clientSource being declared before m_executor. A null ticker is replaced
// by a TimerTicker.
ChannelWorker::ChannelWorker(AppDatabase &database, ClientSource clientSource, DeviceInfoSource deviceInfo,
                             std::function<void()> onLock, AfterReloadCallback afterReload, ReprintCallback reprint,
                             UnlockAsCallback unlockAs, SellService &sell, SyncWorker &syncWorker,
                             std::unique_ptr<Ticker> ticker, QObject *parent)
    : QObject(parent), m_database(database), m_clientSource(std::move(clientSource)),
      m_deviceInfo(std::move(deviceInfo)), m_onLock(std::move(onLock)), m_sell(sell), m_syncWorker(syncWorker),
      m_ticker(ticker ? std::move(ticker) : std::make_unique<TimerTicker>()),
      m_executor(std::make_unique<CommandExecutor>(database, sell, m_clientSource, std::move(reprint),
                                                   std::move(unlockAs), std::move(afterReload)))
{
}

ChannelWorker::~ChannelWorker()
{
    // A loop that waits ends here, while the worker is still whole; a poll on the network finds the worker gone
    // when its answer comes and ends without applying it.
    stop();
    // endWait() leaves the ticker alone when nothing waits, so it is stopped here as well.
    m_ticker->stop();
}

std::vector<Json> ChannelWorker::pendingAcknowledgements() const
{
    std::vector<Json> acks;
    acks.reserve(m_pendingAcks.size());
    for (const PendingAck &pending : m_pendingAcks)
        acks.push_back(pending.ack);
    return acks;
}

void ChannelWorker::stop()
{
    // Set before endWait(), which resumes the loop directly: the loop must find the flag at the
    // top of its next round, or it would poll again.
    m_stopped = true;
    endWait();
}

QCoro::Task<> ChannelWorker::start()
{
    // m_running stays true until the loop itself leaves, so a start() made after stop() but during
    // a last poll does nothing. Nothing clears m_stopped, so a start() after the loop has ended
    // leaves at the first check.
    if (m_running)
        co_return;
    m_running = true;
    QPointer<ChannelWorker> self(this);
    std::chrono::seconds backOff = firstBackOff;
    for (;;) {
        if (!self)
            co_return;
        if (m_stopped) {
            m_running = false;
            co_return;
        }
        std::chrono::seconds pause{0};
        try {
            QCoro::Task<std::optional<Json>> poll = runOnce();
            const std::optional<Json> answer = co_await std::move(poll);
            pause = answer ? pollAfter(*answer) : idleWait;
            // An answer without a client also counts as a good round and resets the back-off.
            backOff = firstBackOff;
        } catch (const ApiException &failure) {
            logLine(QStringLiteral("Channel: "), failure.toString());
            pause = backOff;
            // The pause takes the old value before it doubles, so failures in a row wait 5, 10,
            // 20, 40, 60 and then 60 seconds again. Other kinds of failure leave the back-off as
            // it is.
            backOff = std::min(backOff * 2, longestBackOff);
        } catch (...) {
            // Whatever else went wrong (a malformed answer, the store) never ends the loop.
            logLine(QStringLiteral("Channel error: "), failureText(std::current_exception()));
            pause = idleWait;
        }
        if (!self)
            co_return;
        if (pause.count() > 0) {
            QCoro::Task<> waiting = wait(pause);
            co_await std::move(waiting);
        }
    }
}

QCoro::Task<> ChannelWorker::wait(std::chrono::seconds length)
{
    // A wait that would begin after stop() would only keep a stopped worker's loop asleep.
    if (m_stopped || m_waiter)
        co_return;
    QPointer<ChannelWorker> self(this);
    // The tick only asks for the end on the next turn of the event loop: the ticker is stopped (and may be
    // restarted by the next wait) outside its own callback.
    m_ticker->start(length, [self] {
        if (self)
            QMetaObject::invokeMethod(self.data(), &ChannelWorker::endWait, Qt::QueuedConnection);
    });
    // The ticker already runs here, but its tick only queues endWait(), so m_waiter is filled
    // before that call can look at it.
    co_await WaitAwaiter{this};
}

void ChannelWorker::endWait()
{
    // Emptied before the resume because the resumed loop may reach its next wait() within this
    // call; clearing it afterwards would lose the new handle. It also makes a second endWait()
    // harmless.
    const std::coroutine_handle<> waiter = std::exchange(m_waiter, {});
    if (!waiter)
        return;
    // Must come before the resume, or it could stop the ticker that the next wait has just
    // started.
    m_ticker->stop();
    waiter.resume();
}

// Looks the session up afresh on each call; without a profile or its configId there is no session.
std::optional<LocalSession> ChannelWorker::openSession()
{
    const std::optional<ServerProfile> profile = m_database.getProfile();
    if (!profile || !profile->configId)
        return std::nullopt;
    return m_sell.openSession(*profile->configId);
}

QCoro::Task<std::optional<Json>> ChannelWorker::runOnce(int hold)
{
    QPointer<ChannelWorker> self(this);
    QCoro::Task<std::optional<OdooApi>> source = m_clientSource();
    const std::optional<OdooApi> client = co_await std::move(source);
    if (!self || !client)
        co_return std::nullopt;

    // sessionOpen is used twice: for the request, and later to decide whether the orders of the
    // answer may be imported.
    const DeviceControl stored = DeviceControl::load(m_database);
    const bool sessionOpen = openSession().has_value();
    const QString noticesHash = m_database.getValue(Notices::hashKey()).value_or(QString());

    std::optional<Json> info;
    if (m_deviceInfo) {
        std::exception_ptr failure;
        try {
            QCoro::Task<Json> building = m_deviceInfo();
            info = co_await std::move(building);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return std::nullopt;
        // A failed status map does not stop the poll; the request then goes out without it.
        if (failure)
            logLine(QStringLiteral("Device info: "), failureText(failure));
    }

    // The acknowledgements this request carries; only these are settled by its answer, whatever other polls add
    // or settle meanwhile.
    std::vector<std::uint64_t> carried;
    if (!m_pendingAcks.empty()) {
        Json acks = Json::array();
        for (const PendingAck &pending : m_pendingAcks) {
            acks.push_back(pending.ack);
            carried.push_back(pending.serial);
        }
        // The acknowledgements travel inside the info map, so a missing or non-object map is
        // replaced by an empty one to hold them.
        if (!info || !info->is_object())
            info = Json::object();
        (*info)["ack"] = std::move(acks);
    }

    QCoro::Task<Json> request =
        client->channel(sessionOpen && !stored.frozen, stored.version, hold, std::move(info), noticesHash);
    Json answer = co_await std::move(request);
    if (!self)
        co_return std::nullopt;

    const Json *found = presentMember(answer, "control");
    if (!found || !found->is_object())
        malformed("control");
    const Json control = *found;
    // Called for its check alone: a malformed version throws here, before an acknowledgement is
    // dropped or a part of the answer is applied.
    controlVersion(control);
    // Reached only once an answer has come, so a failed request leaves its acknowledgements queued
    // for the next poll. If 4 and 5 were carried and another poll added 6 meanwhile, 6 stays.
    std::erase_if(m_pendingAcks, [&carried](const PendingAck &pending) {
        return std::ranges::find(carried, pending.serial) != carried.end();
    });

    applyControl(control);
    applyDrops(control);
    if (const Json *commands = presentMember(control, "commands"); commands && commands->is_array()) {
        // Commands run one after another, in the order of the answer. An entry that is not an
        // object is skipped without an acknowledgement.
        for (const Json &command : *commands) {
            if (!command.is_object())
                continue;
            QCoro::Task<Json> running = m_executor->run(command);
            Json ack = co_await std::move(running);
            if (!self)
                co_return std::nullopt;
            // Queued as soon as the command ends, so the result is kept even if a later step of
            // this poll throws.
            m_pendingAcks.push_back({m_nextAckSerial++, std::move(ack)});
        }
    }
    // Comes before the orders, so they are imported with the new mode and settings already saved.
    applySettings(answer);

    const Json *orders = presentMember(answer, "orders");
    // Orders that are passed over here are neither recorded nor acknowledged.
    if (orders && orders->is_array() && !orders->empty() && sessionOpen && !isTrue(control, "frozen")) {
        // Read again: a command of this answer may have closed the session.
        if (const std::optional<LocalSession> session = openSession()) {
            if (importOrders(*orders, *session)) {
                if (!self)
                    co_return std::nullopt;
                // Nothing after this await touches the worker, so self is not tested again; a step
                // added below would need that test.
                QCoro::Task<> acknowledging = m_syncWorker.pushRemoteAcks(*client);
                co_await std::move(acknowledging);
            }
        }
    }
    co_return answer;
}

void ChannelWorker::applyControl(const Json &control)
{
    // The control is a full state, not a patch: without "frozen" or "message" the till is stored
    // as not frozen and with no message.
    DeviceControl received;
    received.version = controlVersion(control);
    received.frozen = isTrue(control, "frozen");
    received.message = textOr(control, "message");
    // Read now rather than when the poll began: a poll running beside this one may have stored it meanwhile, and
    // a lock order is acted on once per version.
    const DeviceControl stored = DeviceControl::load(m_database);
    if (received == stored)
        return;
    // Stored before the lock callback runs, so a repeated answer is no longer newer. With 7
    // stored, a "lock" at version 8 calls m_onLock once; the same version with another message is
    // stored but does not lock again.
    received.store(m_database);
    const QString command = textOr(control, "command");
    if (received.version > stored.version && (command == QLatin1String("lock") || command == QLatin1String("freeze")) &&
        m_onLock)
        m_onLock();
}

void ChannelWorker::applyDrops(const Json &control)
{
    const Json *drops = presentMember(control, "drops");
    if (!drops || !drops->is_array())
        return;
    // The set merges repeated uuids; empty strings and other types are ignored.
    QSet<QString> uuids;
    for (const Json &drop : *drops) {
        if (drop.is_string() && !drop.get_ref<const std::string &>().empty())
            uuids.insert(drop.get<QString>());
    }
    if (uuids.isEmpty())
        return;
    // A failure is logged and swallowed here so that the commands, settings and orders of the same
    // answer are still handled.
    try {
        m_sell.dropPending(uuids);
    } catch (...) {
        logLine(QStringLiteral("Apply drops: "), failureText(std::current_exception()));
    }
}

void ChannelWorker::applySettings(const Json &answer)
{
    // Each part on its own: a setting the till cannot take must not hold back the orders after it.
    const auto guarded = [](const auto &work) {
        try {
            work();
        } catch (...) {
            logLine(QStringLiteral("Channel error: "), failureText(std::current_exception()));
        }
    };
    const Json none;
    const Json *notices = presentMember(answer, "notices");
    const Json *hash = presentMember(answer, "notices_hash");
    // Notices are saved on every answer, with a null value for a missing part, while mode and
    // settings are touched only when the answer has them.
    guarded([&] { Notices::save(m_database, notices ? *notices : none, hash ? *hash : none); });
    if (const Json *mode = presentMember(answer, "mode"))
        guarded([&] { PosMode::save(m_database, *mode); });
    if (const Json *settings = presentMember(answer, "settings"))
        guarded([&] { PosSettings::save(m_database, *settings); });
}

bool ChannelWorker::importOrders(const Json &orders, const LocalSession &session)
{
    QPointer<ChannelWorker> self(this);
    const Cashier cashier{session.cashierEmployeeId, session.cashierName, false};
    bool looked = false;
    for (const Json &order : orders) {
        const Json *uuid = presentMember(order, "uuid");
        if (!uuid || !uuid->is_string() || uuid->get_ref<const std::string &>().empty()) {
            // Without its uuid an order can be neither recorded nor acknowledged.
            logLine(QStringLiteral("Channel error: "), QStringLiteral("a remote order without a uuid was skipped"));
            continue;
        }
        // Set before the import is tried, so duplicates, rejections and failed imports also make
        // runOnce() push the acknowledgements.
        looked = true;
        const QString remoteUuid = uuid->get<QString>();
        std::optional<QString> rejection;
        try {
            const RemoteImport result = m_sell.importRemoteOrder(cashier, order, session.uuid);
            // After stop() an order is still imported, but no longer announced.
            if (!result.duplicate && !m_stopped) {
                Q_EMIT remoteOrderImported(
                    RemoteOrderEvent{result, textOr(order, "note"), textOr(order, "table_name")});
                // A slot may have deleted the worker, so the loop must not go on to use m_sell;
                // the caller makes the same test before it continues.
                if (!self)
                    return true;
            }
        } catch (const SellException &refusal) {
            rejection = sellFailure(refusal);
        } catch (const std::invalid_argument &shape) {
            rejection = QString::fromUtf8(shape.what());
        } catch (...) {
            // A passing failure (the store) rejects nothing: the order comes again with a later answer.
            logLine(QStringLiteral("Channel error: "), failureText(std::current_exception()));
            continue;
        }
        // Only a sales rule or an order of the wrong shape gets this far with a reason; the order
        // is then recorded as rejected under its uuid.
        if (!rejection)
            continue;
        logLine(QStringLiteral("Channel error: "),
                QStringLiteral("remote order %1 rejected: %2").arg(remoteUuid, *rejection));
        try {
            m_sell.rejectRemoteOrder(remoteUuid, *rejection);
        } catch (...) {
            logLine(QStringLiteral("Channel error: "), failureText(std::current_exception()));
        }
    }
    return looked;
}

} // namespace zarvo
