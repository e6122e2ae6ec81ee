#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent>

#include <exception>
#include <optional>

namespace zarvo {

// Runs `work` on the thread pool and awaits it. The work's own exception reaches the caller as it
// was thrown; a QFuture would wrap anything that is not a QException.
template <typename T, typename Work> QCoro::Task<T> runInBackground(Work work)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    // The future is a named local: GCC 12 destroys temporaries of a co_await operand twice.
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() -> Outcome {
        try {
            return {work(), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace zarvo
