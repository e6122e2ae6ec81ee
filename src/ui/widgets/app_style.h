#pragma once

#include "look/app_theme.h"

#include <QObject>
#include <QPointer>

#include <chrono>

namespace zarvo {

class FrameClock;

// Puts a theme in force for every window at once: Qt's Fusion style drawn with the theme's palette and the one
// style sheet, so no screen sets colours of its own. Stops a change that is under way. Under that style a label
// draws plain text unless it asks for Qt::RichText.
void applyAppTheme(AppThemeChoice choice);
// The chosen theme (sunshine before any is applied; while a change animates, the one it moves to).
AppThemeChoice currentAppTheme();
// The colours on screen now: the chosen theme's, or while a change animates the blend the screens show.
// Controls that paint themselves take their colours from here.
const AppTheme &appThemeInForce();

// The one place that applies the stored choice to every screen: applies it at once when made, then moves the
// whole application's colours from the old scheme to the new one over 200 ms (evenly) on every change. A change
// during a change starts from the colours on screen. The frames come from `clock`, or while a change runs from
// a frame clock of its own.
class ThemeApplier : public QObject {
public:
    static constexpr std::chrono::milliseconds animationDuration{200};

    explicit ThemeApplier(ThemeChoiceNotifier &notifier, FrameClock *clock = nullptr, QObject *parent = nullptr);
    ~ThemeApplier() override;

    // Moves the colours to `choice` over the animation.
    void animateTo(AppThemeChoice choice);
    bool isAnimating() const { return m_animating; }

private:
    void onFrame();
    void stop();

    QPointer<FrameClock> m_clock;
    bool m_ownClock;
    bool m_animating = false;
    AppTheme m_from;
    AppThemeChoice m_to = AppThemeChoice::sunshine;
    qint64 m_startMs = 0;
    quint64 m_generation = 0;
};

} // namespace zarvo
