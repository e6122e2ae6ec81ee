#include "root/online_probe.h"

#include "sync/api_exception.h"

#include <QDebug>
#include <QPointer>

namespace zarvo {

OnlineProbe::OnlineProbe(LivePtr<std::optional<ServerProfile>> profile, ApiFactory apiFactory,
                         std::unique_ptr<Ticker> waits)
    : StateNotifier<std::optional<bool>>(std::nullopt), m_profile(std::move(profile)),
      m_apiFactory(std::move(apiFactory)), m_waits(std::move(waits))
{
}

OnlineProbe::~OnlineProbe()
{
    stop();
}

void OnlineProbe::start()
{
    if (m_running)
        return;
    m_running = true;
    m_profileWatch = connect(m_profile.get(), &LiveBase::changed, this, [this] { restart(); });
    restart();
}

void OnlineProbe::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_round;
    disconnect(m_profileWatch);
    m_waits->stop();
}

void OnlineProbe::restart()
{
    ++m_round;
    m_probing = false;
    m_waits->stop();
    m_address.reset();
    const std::optional<std::optional<ServerProfile>> &current = m_profile->current();
    if (m_profile->hasError() || !current || !*current) {
        // Without a profile there is no server to ask.
        m_error = nullptr;
        publish(std::nullopt);
        return;
    }
    m_address = (*current)->baseUrl;
    probe(m_round, *m_address);
}

QCoro::Task<> OnlineProbe::probe(std::uint64_t round, QString address)
{
    QPointer<OnlineProbe> self(this);
    ++m_probesSent;
    m_probing = true;
    bool answered = false;
    try {
        // A client without a token, made for each probe: an address it refuses fails like any unreachable server.
        const OdooApi client = m_apiFactory(address, std::nullopt);
        auto ping = client.ping();
        co_await std::move(ping);
        answered = true;
    } catch (const ApiException &) {
        answered = false;
    } catch (...) {
        if (self)
            ++self->m_probesEnded;
        if (self && self->m_running && self->m_round == round) {
            self->m_probing = false;
            self->failWith(std::current_exception());
        }
        co_return;
    }
    if (!self)
        co_return;
    ++m_probesEnded;
    if (!m_running || m_round != round)
        co_return;
    m_error = nullptr;
    publish(answered);
    m_probing = false;
    waitForNext(round, answered);
}

void OnlineProbe::observe(const QString &baseUrl, bool reached)
{
    if (!m_running || !m_address || m_error || OdooApi::normalizeBaseUrl(*m_address) != baseUrl)
        return;
    if (state() == std::optional<bool>(reached))
        return;
    publish(reached);
    // A probe under way starts the pause itself when it ends.
    if (!m_probing)
        waitForNext(m_round, reached);
}

void OnlineProbe::waitForNext(std::uint64_t round, bool answered)
{
    // The wait runs as a repeating ticker that is never stopped from inside its own tick: a tick sends the
    // next probe, and the probe's end starts the ticker afresh with the next interval. A tick that comes while a
    // probe is still under way is ignored.
    m_waits->start(answered ? afterSuccess : afterFailure, [this, round] {
        // The probe runs on the next turn of the event loop, never inside the ticker's own call, since its end
        // restarts that ticker.
        QMetaObject::invokeMethod(
            this,
            [this, round] {
                if (m_probing || !m_running || m_round != round || !m_address)
                    return;
                probe(round, *m_address);
            },
            Qt::QueuedConnection);
    });
}

void OnlineProbe::failWith(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        qWarning() << "Online probe stopped:" << error.what();
    } catch (...) {
        qWarning() << "Online probe stopped";
    }
    m_waits->stop();
    m_error = failure;
    notifyChanged();
}

} // namespace zarvo
