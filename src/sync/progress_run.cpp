#include "sync/progress_run.h"

#include <QCoroSignal>
#include <QPointer>

namespace zarvo {

ProgressRun::~ProgressRun()
{
    // Whoever waits on ended() must not wait for ever on an object that is gone.
    if (isRunning()) {
        m_outcome = Outcome::cancelled;
        Q_EMIT finished();
    }
}

void ProgressRun::rethrowFailure() const
{
    if (m_outcome == Outcome::failed && m_failure)
        std::rethrow_exception(m_failure);
}

void ProgressRun::cancel()
{
    m_cancelRequested = true;
}

QCoro::Task<> ProgressRun::ended()
{
    if (!isRunning())
        co_return;
    co_await qCoro(this, &ProgressRun::finished);
}

void ProgressRun::finish(Outcome outcome, std::exception_ptr failure)
{
    if (!isRunning())
        return;
    m_outcome = outcome;
    m_failure = std::move(failure);
    Q_EMIT finished();
}

} // namespace zarvo
