#pragma once

#include <QCoroTask>
#include <QObject>

#include <exception>

namespace zarvo {

// One run of a long operation that a screen follows: the shape of every progress stream of the till.
// The service that starts the run hands it to its caller, who owns it. A subclass adds a typed
// `progressed(value)` signal and the latest value; this base carries how the run ends. The run works on the
// UI event loop; destroying it cancels it.
class ProgressRun : public QObject {
    Q_OBJECT

public:
    enum class Outcome { running, done, failed, cancelled };

    ~ProgressRun() override;

    Outcome outcome() const { return m_outcome; }
    bool isRunning() const { return m_outcome == Outcome::running; }
    // The failure that ended the run (Outcome::failed), else null.
    std::exception_ptr failure() const { return m_failure; }
    // Rethrows the failure of a failed run; does nothing otherwise.
    void rethrowFailure() const;

    // Stops the run at its next step: the request or transaction under way finishes on its own, nothing after
    // it is done, and no further progress is reported. The run then ends as cancelled.
    void cancel();
    bool isCancelRequested() const { return m_cancelRequested; }

    // Resolves once the run has ended, however it ended; at once when it already has.
    QCoro::Task<> ended();

Q_SIGNALS:
    // Emitted once, when the run ends (see outcome()).
    void finished();

protected:
    explicit ProgressRun(QObject *parent = nullptr) : QObject(parent) {}

    // For the code that runs the work: records the end and tells the followers.
    void finish(Outcome outcome, std::exception_ptr failure = {});

private:
    Outcome m_outcome = Outcome::running;
    std::exception_ptr m_failure;
    bool m_cancelRequested = false;
};

} // namespace zarvo
