/*
 * Decides which page covers the window: the child, the paused screen or the stale screen. The
 * constructor and every change of a watched value lead to rebuild(), which reads the inputs again
 * and either updates the page in place or has showPage() swap it. Values named by the readings
 * join the watched set as they turn up.
 */
#include "ui/gates/frozen_gate.h"

#include "ui/gates/frozen_screen.h"
#include "ui/gates/gate_page.h"
#include "ui/gates/stale_sync_screen.h"

#include <QDialog>
#include <QTimer>
#include <QVBoxLayout>

namespace zarvo {

FrozenGate::FrozenGate(Inputs inputs, QWidget *parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("frozen.gate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    watch(m_inputs.profile);
    rebuild();
    if (!m_page)
        showPage(Showing::child, m_inputs.makeChild(this));
}

// m_watched is destroyed before m_inputs, so a value dying with the inputs would otherwise run the
// handler that erases from a set already gone.
FrozenGate::~FrozenGate()
{
    // The inputs may hold the last reference to a watched value: nothing is heard of it once this gate goes.
    for (const LiveBase *value : m_watched)
        disconnect(value, nullptr, this, nullptr);
    m_watched.clear();
}

// Connects a value once, although rebuild() passes the same pointers on every run; repeated
// connections would multiply the rebuilds.
void FrozenGate::watch(const LiveBase *value)
{
    if (!value || !m_watched.insert(value).second)
        return;
    connect(value, &LiveBase::changed, this, &FrozenGate::rebuild);
    connect(value, &QObject::destroyed, this, [this, value] { m_watched.erase(value); });
}

void FrozenGate::rebuild()
{
    Showing wanted = Showing::child;
    std::optional<QString> message;
    std::optional<StaleCause> cause;
    if (m_inputs.setUp && m_inputs.setUp()) {
        if (!m_started) {
            // Set before the call, so that a change signalled during start-up can re-enter
            // rebuild() without starting the services twice.
            m_started = true;
            if (m_inputs.startServices)
                m_inputs.startServices();
        }
        if (m_inputs.pause) {
            const Reading<QString> pause = m_inputs.pause();
            watch(pause.first);
            message = pause.second;
        }
        // Only the presence of a message counts: a pause with an empty text still freezes the
        // till, and FrozenScreen then shows its default sentence.
        if (message) {
            wanted = Showing::frozen;
        } else if (m_inputs.stale) {
            const Reading<StaleCause> stale = m_inputs.stale();
            watch(stale.first);
            if (stale.second && *stale.second != StaleCause::ok) {
                cause = stale.second;
                wanted = Showing::stale;
            }
        }
    }

    // Having no page counts as a change, so the first run builds the child although m_showing
    // already says child.
    if (wanted == m_showing && m_page) {
        // The same screen with what it shows brought up to date.
        if (wanted == Showing::frozen && message != m_message)
            if (auto *frozen = qobject_cast<FrozenScreen *>(m_page))
                frozen->setMessage(*message);
        if (wanted == Showing::stale && cause != m_cause)
            if (auto *stale = qobject_cast<StaleSyncScreen *>(m_page))
                stale->setCause(*cause);
        m_message = message;
        m_cause = cause;
        return;
    }
    m_message = message;
    m_cause = cause;
    switch (wanted) {
    case Showing::child:
        showPage(wanted, m_inputs.makeChild(this));
        break;
    case Showing::frozen:
        showPage(wanted, m_inputs.makeFrozen(*message, this));
        break;
    case Showing::stale:
        showPage(wanted, m_inputs.makeStale(*cause, this));
        break;
    }
}

void FrozenGate::showPage(Showing showing, QWidget *page)
{
    m_showing = showing;
    replaceGatePage(*this, m_page, page);
}

} // namespace zarvo
