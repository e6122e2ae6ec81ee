#pragma once

#include "data/live.h"

#include <utility>

namespace zarvo {

// A value that only its owner's operations change. Watchers see it as any other watched value:
// state() and the changed() signal after each change.
template <class T> class StateNotifier : public LiveBase {
public:
    explicit StateNotifier(T initial) : m_state(std::move(initial)) {}

    const T &state() const { return m_state; }

    // Nothing to recompute: the state is only what was published.
    void refresh() override { Q_EMIT changed(); }

protected:
    void publish(T state)
    {
        m_state = std::move(state);
        Q_EMIT changed();
    }

private:
    T m_state;
};

} // namespace zarvo
