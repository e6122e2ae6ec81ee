#include "ui/widgets/app_style.h"

#include "core/art/frame_clock.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace zarvo {

namespace {

// Fusion, with a button's icon kept beside its text in a right-to-left layout too. Fusion centres the two as one
// block but then aligns the text to the far (left) end of what the icon leaves, away from the icon.
class ReadingSideStyle : public QProxyStyle {
public:
    ReadingSideStyle() : QProxyStyle(QStyleFactory::create(u"Fusion"_qs)) {}

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (element != CE_PushButtonLabel || !button || button->direction != Qt::RightToLeft || button->icon.isNull() ||
            button->text.isEmpty() || (button->features & QStyleOptionButton::HasMenu)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // Icon, a gap, then the text, centred as one block and read from the right: the icon on the right.
        const QRect box = button->rect;
        const QIcon::Mode mode = !(button->state & State_Enabled)   ? QIcon::Disabled
                                 : (button->state & State_HasFocus) ? QIcon::Active
                                                                    : QIcon::Normal;
        const QIcon::State state = (button->state & State_On) ? QIcon::On : QIcon::Off;
        const QPixmap pixmap =
            button->icon.pixmap(button->iconSize, painter->device()->devicePixelRatio(), mode, state);
        const QSize iconSize = pixmap.deviceIndependentSize().toSize();
        constexpr int spacing = 4;
        const int textFlags = Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute | Qt::TextShowMnemonic;
        const int textWidth = painter->fontMetrics().boundingRect(box, textFlags, button->text).width();
        const int blockWidth = std::min(box.width(), iconSize.width() + spacing + textWidth);
        const int left = box.x() + (box.width() - blockWidth) / 2;
        const QRect textBox(left, box.y(), std::max(0, blockWidth - iconSize.width() - spacing), box.height());
        const QRect iconBox(textBox.right() + 1 + spacing, box.y() + (box.height() - iconSize.height()) / 2,
                            iconSize.width(), iconSize.height());
        painter->drawPixmap(iconBox, pixmap);
        drawItemText(painter, textBox, textFlags, button->palette, button->state & State_Enabled, button->text,
                     QPalette::ButtonText);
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
        QApplication::setStyle(new ReadingSideStyle);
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
