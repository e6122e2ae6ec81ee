#include "ui/widgets/app_style.h"

#include "look/art/frame_clock.h"
#include "ui/widgets/dialog_scrim.h"

#include <QApplication>
#include <QLabel>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

namespace zarvo {

namespace {

// Qt's Fusion style, under which every label that was left to guess its text format draws plain text. Labels show
// names, notes and messages that come from outside (a waiter's name, a product, a note from the menu), and Qt
// would draw one that looks like markup ("<b>Yusuf") as rich text. A label that is meant to draw markup says so
// with Qt::RichText and escapes what it shows.
class TillStyle : public QProxyStyle {
public:
    TillStyle() : QProxyStyle(QStyleFactory::create(u"Fusion"_qs)) {}

    using QProxyStyle::polish;
    void polish(QWidget *widget) override
    {
        QProxyStyle::polish(widget);
        if (auto *label = qobject_cast<QLabel *>(widget); label && label->textFormat() == Qt::AutoText)
            label->setTextFormat(Qt::PlainText);
    }
};

AppThemeChoice g_current = AppThemeChoice::sunshine;
// Bumped by every change of theme, so an animation under way knows when it was overtaken.
quint64 g_generation = 0;

AppTheme &inForce()
{
    static AppTheme theme = themeOf(AppThemeChoice::sunshine);
    return theme;
}

// Draws every window with `theme`'s colours from now on.
void putInForce(const AppTheme &theme)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    inForce() = theme;
    static bool styled = false;
    if (!styled) {
        styled = true;
        // Fusion everywhere, labels drawing plain text; the common buttons keep their icon beside their text
        // themselves.
        QApplication::setStyle(new TillStyle);
        // What stands behind a modal dialog is dimmed, so the dialog reads as a box of its own.
        installDialogScrims();
    }
    QApplication::setPalette(paletteOf(theme));
    app->setStyleSheet(styleSheetOf(theme));
}

} // namespace

void applyAppTheme(AppThemeChoice choice)
{
    ++g_generation;
    g_current = choice;
    putInForce(themeOf(choice));
}

AppThemeChoice currentAppTheme()
{
    return g_current;
}

const AppTheme &appThemeInForce()
{
    return inForce();
}

ThemeApplier::ThemeApplier(ThemeChoiceNotifier &notifier, FrameClock *clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_ownClock(!clock)
{
    applyAppTheme(notifier.state());
    connect(&notifier, &LiveBase::changed, this, [this, &notifier] { animateTo(notifier.state()); });
}

ThemeApplier::~ThemeApplier()
{
    stop();
}

void ThemeApplier::animateTo(AppThemeChoice choice)
{
    stop();
    // From what the screens show now, which is the old theme or, mid-change, the blend on screen.
    m_from = inForce();
    m_to = choice;
    g_current = choice;
    m_generation = ++g_generation;
    if (!m_clock)
        m_clock = new SystemFrameClock(this);
    m_startMs = m_clock->nowMs();
    m_animating = true;
    connect(m_clock, &FrameClock::ticked, this, &ThemeApplier::onFrame);
}

void ThemeApplier::onFrame()
{
    if (!m_clock || g_generation != m_generation) {
        stop(); // another theme was put in force meanwhile
        return;
    }
    const double t = std::clamp(
        static_cast<double>(m_clock->nowMs() - m_startMs) / static_cast<double>(animationDuration.count()), 0.0, 1.0);
    const AppTheme target = themeOf(m_to);
    putInForce(t >= 1 ? target : lerpTheme(m_from, target, t));
    if (t >= 1)
        stop();
}

void ThemeApplier::stop()
{
    if (!m_animating)
        return;
    m_animating = false;
    if (m_clock)
        disconnect(m_clock, &FrameClock::ticked, this, &ThemeApplier::onFrame);
    // Nothing animates: our own frame timer stops with its clock.
    if (m_ownClock && m_clock) {
        m_clock->deleteLater();
        m_clock = nullptr;
    }
}

} // namespace zarvo
