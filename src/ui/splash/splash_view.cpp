#include "ui/splash/splash_view.h"

#include "ui/splash/splash_scene_view.h"
#include "ui/widgets/common_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace zarvo {

namespace {

// The splash's own colours; they do not follow the theme.
const QColor brown(0x3E, 0x2A, 0x10);

QString css(const QColor &colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(colour)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

QString splashTitle(bool english)
{
    return english ? QStringLiteral("Zarvo POS") : QStringLiteral("زارفو");
}

QString splashCaption(SplashKind kind, bool english)
{
    switch (kind) {
    case SplashKind::scooter:
        return english ? QStringLiteral("Delivering your menu…") : QStringLiteral("نوصّل قائمتك…");
    case SplashKind::burger:
        return english ? QStringLiteral("Stacking your burgers…") : QStringLiteral("نرصّ البرجر…");
    case SplashKind::coffee:
        return english ? QStringLiteral("Brewing a fresh start…") : QStringLiteral("نحضّر بداية طازجة…");
    case SplashKind::pizza:
        return english ? QStringLiteral("Tossing the pizza…") : QStringLiteral("نقلب البيتزا…");
    case SplashKind::register_:
        return english ? QStringLiteral("Counting the coins…") : QStringLiteral("نعدّ النقود…");
    }
    return {};
}

QString splashVersionLine(const QString &version, bool english)
{
    if (version.isEmpty())
        return {};
    return (english ? QStringLiteral("Version ") : QStringLiteral("الإصدار ")) + version;
}

SplashView::SplashView(SplashKind kind, bool english, FrameClock *clock, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_english(english)
{
    setObjectName(QStringLiteral("splash"));
    setAccessibleName(splashTitle(english));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The splash fills whatever screen it gets; the scene's box follows the width (see resizeEvent).
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->addStretch();

    // The title row reads in the language's direction: logo first in English, first from the right in Arabic.
    auto *titleRow = new QWidget(this);
    titleRow->setLayoutDirection(english ? Qt::LeftToRight : Qt::RightToLeft);
    auto *titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(12);
    m_logo = new AppIcon(AppIcons::logo, 56, titleRow);
    m_logo->setObjectName(QStringLiteral("splash.logo"));
    titleLayout->addWidget(m_logo);
    titleLayout->addWidget(label(splashTitle(english), 40, QFont::Black, brown, titleRow));
    column->addWidget(titleRow, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    // The layout keeps an empty box where the scene goes. The scene itself spans the splash's whole width
    // at the box's height, behind the texts, so clouds and road drifting in and out past the sides of the
    // box are not cut off at its edges; the picture stays centred on the box.
    m_sceneBox = new QWidget(this);
    m_sceneBox->setFixedSize(520, qRound(520 / PaintedSceneView::aspectRatio));
    m_sceneBox->installEventFilter(this);
    column->addWidget(m_sceneBox, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    m_scene = new SplashSceneView(kind, clock, this);
    m_scene->lower();

    auto *caption = label(splashCaption(kind, english), 20, QFont::Bold, brown, this);
    caption->setObjectName(QStringLiteral("splash.caption"));
    column->addWidget(caption, 0, Qt::AlignHCenter);
    column->addSpacing(18);

    // Decoration only: the splash waits for nothing.
    auto *bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("splash.progress"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(220, 8);
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 4px; background: %1; }"
                                      "QProgressBar::chunk { border-radius: 4px; background: %2; }")
                           .arg(css(QColor(0x3E, 0x2A, 0x10, 0x55)), css(brown)));
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addSpacing(18);

    m_version = label(QString(), 0, QFont::DemiBold, QColor(0x3E, 0x2A, 0x10, 0x99), this);
    m_version->setObjectName(QStringLiteral("splash.version"));
    column->addWidget(m_version, 0, Qt::AlignHCenter);
    column->addStretch();
}

void SplashView::setVersion(const QString &version)
{
    m_version->setText(splashVersionLine(version, m_english));
}

void SplashView::paintEvent(QPaintEvent *)
{
    // Warm light from a little above the middle, fading to amber at the edges.
    QPainter painter(this);
    const QPointF centre(width() / 2.0, height() / 2.0 - 0.1 * height());
    QRadialGradient gradient(centre, 1.1 * std::min(width(), height()));
    gradient.setColorAt(0, QColor(0xFF, 0xF3, 0xC4));
    gradient.setColorAt(0.5, QColor(0xFF, 0xD5, 0x4F));
    gradient.setColorAt(1, QColor(0xFF, 0xA0, 0x00));
    gradient.setSpread(QGradient::PadSpread);
    painter.fillRect(rect(), gradient);
}

void SplashView::resizeEvent(QResizeEvent *event)
{
    // 520 wide, narrower on a narrower screen, always of ratio 1.4.
    const int width = std::min(520, this->width());
    m_sceneBox->setFixedSize(width, m_scene->heightForWidth(width));
    QWidget::resizeEvent(event);
    if (layout())
        layout()->activate();
    placeScene();
}

bool SplashView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sceneBox && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeScene();
    return QWidget::eventFilter(watched, event);
}

void SplashView::placeScene()
{
    const QRect box = m_sceneBox->geometry();
    m_scene->setGeometry(0, box.top(), width(), box.height());
}

void SplashView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void SplashView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

} // namespace zarvo
