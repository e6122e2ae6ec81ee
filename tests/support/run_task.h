#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zarvo::test {

namespace detail {

template <typename T> struct TaskState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template <> struct TaskState<void> {
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

// The state is shared, not referenced: a task abandoned at its deadline may still finish later.
template <typename T> QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<TaskState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

} // namespace detail

// Runs a task to completion on a nested event loop and gives its value, or rethrows its failure.
// A task that has not finished by the deadline fails the caller with std::runtime_error.
template <typename T> T runTask(QCoro::Task<T> task, std::chrono::milliseconds deadline = std::chrono::seconds(30))
{
    auto state = std::make_shared<detail::TaskState<T>>();
    auto driver = detail::drive(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(deadline, &loop, [&loop] { loop.exit(1); });
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw std::runtime_error("the task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// Runs a task that must fail with an exception of type E, and gives that exception.
template <typename E, typename T>
E failureOf(QCoro::Task<T> task, std::chrono::milliseconds deadline = std::chrono::seconds(30))
{
    try {
        runTask(std::move(task), deadline);
    } catch (const E &e) {
        return e;
    }
    throw std::logic_error("the task did not fail as expected");
}

// Runs the event loop until `done` holds, for tests that wait on something without a task to await. The
// deadline only stops a test that would otherwise hang; gives whether `done` held at its last look, with no turn
// of the event loop since (a condition that itself turns the loop could otherwise be asked again into a moment
// where a screen is being made again).
template <typename Condition>
bool waitUntil(Condition done, std::chrono::milliseconds deadline = std::chrono::seconds(60))
{
    QEventLoop loop;
    bool expired = false;
    QTimer::singleShot(deadline, &loop, [&expired] { expired = true; });
    bool held = done();
    while (!held && !expired) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
        held = done();
    }
    return held;
}

} // namespace zarvo::test
