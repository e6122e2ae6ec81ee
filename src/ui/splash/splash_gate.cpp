/*
 * Shows the splash, then swaps in the child with a cross-fade, all timed by one frame clock. A tap
 * or the elapsed duration leads to finish, which creates the child and starts the fade; later
 * ticks advance it through setFade until the splash is deleted and splashGone is emitted.
 */
#include "ui/splash/splash_gate.h"

#include "look/art/frame_clock.h"
#include "ui/splash/splash_view.h"

#include <QGraphicsOpacityEffect>
#include <QRandomGenerator>
#include <QStackedLayout>

namespace zarvo {

SplashKind randomSplashKind()
{
    return allSplashKinds[QRandomGenerator::global()->bounded(static_cast<quint32>(allSplashKinds.size()))];
}

SplashGate::SplashGate(ChildFactory child, Options options, QWidget *parent)
    : QWidget(parent), m_makeChild(std::move(child)), m_duration(options.duration),
      m_clock(options.clock ? options.clock : new SystemFrameClock(this)), m_ownClock(!options.clock),
      m_kind(options.kind.value_or(randomSplashKind())), m_startMs(m_clock->nowMs())
{
    auto *stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    m_splash = new SplashView(m_kind, options.english, m_clock, this);
    m_splash->setVersion(options.version);
    stack->addWidget(m_splash);
    connect(m_splash, &SplashView::tapped, this, &SplashGate::finish);
    connect(m_clock, &FrameClock::ticked, this, &SplashGate::onTick);
}

SplashView *SplashGate::splash() const
{
    return m_splash;
}

void SplashGate::setVersion(const QString &version)
{
    if (m_splash)
        m_splash->setVersion(version);
}

void SplashGate::finish()
{
    if (m_finished)
        return;
    // Set before the child is made, so a call to finish from within the factory returns at once.
    m_finished = true;
    m_finishMs = m_clock->nowMs();
    m_child = m_makeChild(this);
    auto *stack = static_cast<QStackedLayout *>(layout());
    // The factory may return null; the splash then fades out alone.
    if (m_child) {
        stack->addWidget(m_child);
        m_child->raise();
        m_childFade = new QGraphicsOpacityEffect(m_child);
        m_child->setGraphicsEffect(m_childFade);
    }
    m_splashFade = new QGraphicsOpacityEffect(m_splash);
    m_splash->setGraphicsEffect(m_splashFade);
    // Starts with the child fully transparent, so it does not flash over the splash before the
    // next tick.
    setFade(0);
}

void SplashGate::onTick()
{
    const qint64 now = m_clock->nowMs();
    if (!m_finished) {
        if (now - m_startMs >= m_duration.count())
            finish();
        return;
    }
    // At 225 ms after the switch, progress is 225 / 450 = 0.5.
    if (m_splash)
        setFade(static_cast<double>(now - m_finishMs) / static_cast<double>(fadeDuration.count()));
}

void SplashGate::setFade(double progress)
{
    // Both fade linearly at once: the splash out, the child in.
    if (progress >= 1) {
        // Deleting the splash also deletes its opacity effect and clears the QPointer, so splash()
        // returns null from here on.
        delete m_splash;
        m_splashFade = nullptr;
        // Qt deletes the effect when it is replaced, hence the pointer is cleared next.
        if (m_child)
            m_child->setGraphicsEffect(nullptr);
        m_childFade = nullptr;
        disconnect(m_clock, &FrameClock::ticked, this, &SplashGate::onTick);
        // Nothing animates here any more: stop our own frame timer.
        if (m_ownClock)
            m_clock->deleteLater();
        Q_EMIT splashGone();
        return;
    }
    m_splashFade->setOpacity(1 - progress);
    if (m_childFade)
        m_childFade->setOpacity(progress);
}

} // namespace zarvo
