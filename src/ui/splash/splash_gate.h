#pragma once

#include "look/art/splash_painter.h"

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;

namespace zarvo {

class FrameClock;
class SplashView;

// One of the five scenes, each equally likely, differing from start to start.
SplashKind randomSplashKind();

// The first screen: shows the splash for `duration`, or until the first tap, then cross-fades to the child.
// The child is made only at that switch, so nothing it starts begins while the splash shows. The change
// happens once; later taps and the end of the duration do nothing.
class SplashGate : public QWidget {
    Q_OBJECT
public:
    using ChildFactory = std::function<QWidget *(QWidget *parent)>;

    static constexpr std::chrono::milliseconds defaultDuration{3500};
    static constexpr std::chrono::milliseconds fadeDuration{450};

    struct Options {
        std::chrono::milliseconds duration = defaultDuration;
        bool english = true;
        QString version;                // empty until known; see setVersion
        FrameClock *clock = nullptr;    // the system clock when none
        std::optional<SplashKind> kind; // a random scene when none
    };

    SplashGate(ChildFactory child, Options options, QWidget *parent = nullptr);

    SplashKind kind() const { return m_kind; }
    bool isFinished() const { return m_finished; }
    // The splash while it shows or fades out, else null.
    SplashView *splash() const;
    // The child once the splash has ended, else null.
    QWidget *child() const { return m_child; }

    // Passes a version that became known to the splash.
    void setVersion(const QString &version);

    // Ends the splash: once only.
    void finish();

Q_SIGNALS:
    // The splash has fully faded out and been removed.
    void splashGone();

private:
    void onTick();
    void setFade(double progress);

    ChildFactory m_makeChild;
    std::chrono::milliseconds m_duration;
    FrameClock *m_clock;
    bool m_ownClock;
    SplashKind m_kind;
    qint64 m_startMs;
    qint64 m_finishMs = 0;
    bool m_finished = false;
    QPointer<SplashView> m_splash;
    QPointer<QWidget> m_child;
    QGraphicsOpacityEffect *m_splashFade = nullptr;
    QGraphicsOpacityEffect *m_childFade = nullptr;
};

} // namespace zarvo
