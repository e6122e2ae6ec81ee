#pragma once

#include "data/live.h"
#include "data/settings_tables.h"
#include "data/state_notifier.h"
#include "sync/auth_service.h"
#include "sync/ticker.h"

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace zarvo {

// Whether the back-office server of the stored profile answers: none until the first probe has ended, then true
// or false. A probe is GET "/ping" with the client's own time-outs; any back-office failure counts as
// unreachable, and any other failure ends the probing and is held as this value's error. The next probe follows
// 60 s after an answer and 15 s after a failure. Every new profile value starts again with a probe at once;
// without a profile nothing is sent and the value is none.
// Between probes, what the till's other requests to that server showed (`observe`) sets the value at once, so the
// value follows a failed upload or a refused connection without waiting for the next probe; the pause that follows
// is then the one after such a probe result, counted from that moment.
class OnlineProbe : public StateNotifier<std::optional<bool>> {
public:
    static constexpr std::chrono::seconds afterSuccess{60};
    static constexpr std::chrono::seconds afterFailure{15};

    // `waits` times the pause between probes; it is started with one interval and stopped at its first tick.
    OnlineProbe(LivePtr<std::optional<ServerProfile>> profile, ApiFactory apiFactory, std::unique_ptr<Ticker> waits);
    ~OnlineProbe() override;

    // Starts probing for the current profile and follows its changes; a second call does nothing.
    void start();
    // Ends the probing; a probe under way is forgotten when it ends.
    void stop();
    bool isRunning() const { return m_running; }
    // What a request to `baseUrl` (normalised) showed: the server answered, or could not be reached. Requests to
    // another server than the profile's, and outcomes that do not change the value, are ignored.
    void observe(const QString &baseUrl, bool reached);
    // Probes sent since the start, for tests and diagnostics.
    int probesSent() const { return m_probesSent; }
    // Probes that have ended, those whose answer came too late to count included.
    int probesEnded() const { return m_probesEnded; }

private:
    void restart();
    QCoro::Task<> probe(std::uint64_t round, QString address);
    void failWith(std::exception_ptr failure);
    // Starts the pause before the next probe of this round: the long one after an answer, the short one after none.
    void waitForNext(std::uint64_t round, bool answered);

    LivePtr<std::optional<ServerProfile>> m_profile;
    ApiFactory m_apiFactory;
    std::unique_ptr<Ticker> m_waits;
    // The server of the current profile.
    std::optional<QString> m_address;
    QMetaObject::Connection m_profileWatch;
    // Moves on with every restart and stop, so an answer that arrives for an earlier round is dropped.
    std::uint64_t m_round = 0;
    int m_probesSent = 0;
    int m_probesEnded = 0;
    bool m_running = false;
    bool m_probing = false;
};

} // namespace zarvo
