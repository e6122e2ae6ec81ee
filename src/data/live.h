#pragma once

#include "data/sql_value.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <concepts>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zarvo {

class AppDatabase;

// SQL names of tables touched by a write.
using TableSet = QSet<QString>;

// Narrows what a watched value hears of one table: only writes that may touch rows whose `column` holds
// `value` (the value reads nothing else of that table).
struct WatchKey {
    QString table;
    QString column;
    SqlValue value;
};
using WatchKeys = std::vector<WatchKey>;

// The untyped side of a watched value: its change signal and what makes it recompute.
//
// Watchers are told synchronously inside the write that concerns them, so a failure of theirs (the
// computation or whatever listens to changed()) is caught here, logged and held as the value's error:
// the writer's commit succeeded and must be reported as such.
class LiveBase : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~LiveBase() override;

    bool hasError() const { return bool(m_error); }
    std::exception_ptr error() const { return m_error; }
    // The failure's text, empty when there is none.
    QString errorText() const;

    // Recomputes; emits changed() only when the value (or the failure) differs from before.
    virtual void refresh() = 0;
    // Recompute after every write that touches one of the tables (of a keyed table, only the rows of its key).
    void refreshOnWritesTo(AppDatabase &database, const TableSet &tables, const WatchKeys &keys = {});
    // Recompute whenever another watched value changes.
    void refreshOnChangeOf(const LiveBase &input);

Q_SIGNALS:
    void changed();

protected:
    friend class AppDatabase;

    // refresh(), with any failure held as this value's error and logged instead of passed on.
    void refreshGuarded();
    // Recomputes without telling anyone yet; true when the listeners are to hear of it (notifyChanged()).
    // The store recomputes all the values a write concerns this way, under one read of the file, and tells
    // their listeners afterwards. A value without a computation of its own refreshes as usual.
    virtual bool recomputeSilently()
    {
        refresh();
        return false;
    }
    // recomputeSilently(), with any failure held and logged like refreshGuarded().
    bool recomputeGuarded();
    // Emits changed(); a listener's failure is held and logged like a failed computation.
    void notifyChanged();

    std::exception_ptr m_error;

private:
    // The store that tells this value of writes, while both exist.
    AppDatabase *m_store = nullptr;
};

// A value that screens and services watch: the current value or the failure that computing it
// raised, recomputed by its rule whenever what it depends on changes. Values that can be compared
// signal only when they differ; others signal after every recomputation.
template <class T> class Live : public LiveBase {
public:
    using Compute = std::function<T()>;

    // Computes at once; later recomputations happen on refresh().
    explicit Live(Compute compute) : m_compute(std::move(compute)) { recompute(); }
    // A value set from outside (a notifier's state); refresh() keeps it.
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
        const bool differs = m_error || !sameValue(value);
        m_value = std::move(value);
        m_error = nullptr;
        if (differs)
            notifyChanged();
    }

    void refresh() override
    {
        if (recompute())
            notifyChanged();
    }

    // Lets go of the current value before each recomputation instead of after it, so that a large value is never
    // held twice. For a value that is not compared and that nothing reads while it is computed: a reader meanwhile
    // finds neither value nor failure.
    void releaseBeforeRecompute() { m_releaseFirst = true; }

protected:
    bool recomputeSilently() override { return recompute(); }

private:
    bool sameValue(const T &value) const
    {
        if constexpr (std::equality_comparable<T>)
            return m_value && *m_value == value;
        else
            return false;
    }

    // Whether the outcome differs from the one before.
    bool recompute()
    {
        if (!m_compute)
            return false;
        if (m_releaseFirst)
            m_value.reset();
        try {
            T value = m_compute();
            const bool differs = m_error || !sameValue(value);
            m_value = std::move(value);
            m_error = nullptr;
            return differs;
        } catch (...) {
            const QString before = errorText();
            m_value.reset();
            m_error = std::current_exception();
            return before.isNull() || before != errorText();
        }
    }

    Compute m_compute;
    std::optional<T> m_value;
    bool m_releaseFirst = false;
};

template <class T> using LivePtr = std::shared_ptr<Live<T>>;

} // namespace zarvo
