#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zarvo {

class AppDatabase;

// SQL names of tables touched by a write.
using TableSet = QSet<QString>;

// The untyped side of a watched value: its change signal and what makes it recompute.
class LiveBase : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool hasError() const { return bool(m_error); }
    std::exception_ptr error() const { return m_error; }
    // The failure's text, empty when there is none.
    QString errorText() const;

    // Recomputes and emits changed(), also when the result is the same.
    virtual void refresh() = 0;
    // Recompute after every write that touches one of the tables.
    void refreshOnWritesTo(AppDatabase &database, const TableSet &tables);
    // Recompute whenever another watched value changes.
    void refreshOnChangeOf(const LiveBase &input);

Q_SIGNALS:
    void changed();

protected:
    std::exception_ptr m_error;
};

// A value that screens and services watch: the current value or the failure that computing it
// raised, recomputed by its rule whenever what it depends on changes.
template <class T> class Live : public LiveBase {
public:
    using Compute = std::function<T()>;

    // Computes at once; later recomputations happen on refresh().
    explicit Live(Compute compute) : m_compute(std::move(compute)) { recompute(); }
    // A value set from outside (a notifier's state); refresh() re-emits it.
    Live(std::in_place_t, T initial) : m_value(std::move(initial)) {}

    // The current value; rethrows the failure when the last computation failed.
    const T &value() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }
    // The current value, or nothing while there is a failure.
    const std::optional<T> &current() const { return m_value; }

    void set(T value)
    {
        m_value = std::move(value);
        m_error = nullptr;
        Q_EMIT changed();
    }

    void refresh() override
    {
        recompute();
        Q_EMIT changed();
    }

private:
    void recompute()
    {
        if (!m_compute)
            return;
        try {
            m_value = m_compute();
            m_error = nullptr;
        } catch (...) {
            m_value.reset();
            m_error = std::current_exception();
        }
    }

    Compute m_compute;
    std::optional<T> m_value;
};

template <class T> using LivePtr = std::shared_ptr<Live<T>>;

} // namespace zarvo
