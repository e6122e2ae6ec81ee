#pragma once

#include "data/live.h"

#include <concepts>
#include <utility>

namespace zarvo {

// A value that only its owner's operations change. Watchers see it as any other watched value:
// state() and the changed() signal after each change (a publication of an equal state is none).
template <class T> class StateNotifier : public LiveBase {
public:
    explicit StateNotifier(T initial) : m_state(std::move(initial)) {}

    const T &state() const { return m_state; }

    // Nothing to recompute: the state is only what was published.
    void refresh() override {}

protected:
    void publish(T state)
    {
        bool differs = true;
        if constexpr (std::equality_comparable<T>)
            differs = !(state == m_state);
        m_state = std::move(state);
        if (differs)
            notifyChanged();
    }

private:
    T m_state;
};

} // namespace zarvo
