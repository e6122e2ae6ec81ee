#include "ui/widgets/common_controls.h"
#include "ui/widgets/follow_language.h"

#include "l10n/app_localizations.h"
#include "look/art/frame_clock.h"
#include "look/odoo_color.h"
#include "sync/auth_service.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/dialog_fit.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/screen_flow.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zarvo {

namespace {

QString g_assetDir;

// The picture cache: one parsed vector picture per asset path, filled ahead of time by precacheIcons.
struct PictureCache {
    QMutex mutex;
    QHash<QString, QByteArray> svgs;
};

PictureCache &pictureCache()
{
    static PictureCache cache;
    return cache;
}

QString iconPath(AppIcons icon)
{
    return QDir(assetDir()).filePath(u"icons/"_qs + appIconName(icon) + u".svg"_qs);
}

QByteArray loadSvg(const QString &path)
{
    PictureCache &cache = pictureCache();
    {
        QMutexLocker lock(&cache.mutex);
        if (const auto it = cache.svgs.constFind(path); it != cache.svgs.constEnd())
            return *it;
    }
    QFile file(path);
    QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QMutexLocker lock(&cache.mutex);
    cache.svgs.insert(path, data);
    return data;
}

void setKey(QWidget *widget, const QString &key, const QString &accessibleName)
{
    widget->setObjectName(key);
    widget->setAccessibleName(accessibleName);
}

} // namespace

QString appIconName(AppIcons icon)
{
    static const char *const names[] = {"categories", "check",   "chef",     "error",    "floors",     "image",
                                        "language",   "lock",    "logo",     "logout",   "offline",    "online",
                                        "payments",   "printer", "products", "register", "restaurant", "server",
                                        "settings",   "shop",    "sync",     "tables",   "taxes",      "user"};
    return QString::fromLatin1(names[static_cast<int>(icon)]);
}

void setAssetDir(const QString &dir)
{
    g_assetDir = dir;
}

QString assetDir()
{
    if (g_assetDir.isEmpty())
        return QDir(QCoreApplication::applicationDirPath()).filePath(u"data/assets"_qs);
    return g_assetDir;
}

QPixmap appIconPixmap(AppIcons icon, int size, qreal devicePixelRatio)
{
    QByteArray svg = loadSvg(iconPath(icon));
    // Each picture is a disc ringed in dark slate; on a dark theme the ring turns light, so the disc stands out.
    const ColorScheme &colors = appThemeInForce().colors;
    if (colors.dark) {
        static const QByteArray darkRing = QByteArrayLiteral("stroke=\"#1E293B\"");
        const qsizetype at = svg.indexOf(darkRing);
        if (at >= 0)
            svg.replace(at, darkRing.size(),
                        QByteArray("stroke=\"" + iconRing(colors).name().toUpper().toLatin1() + '"'));
    }
    QSvgRenderer renderer(svg);
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

void precacheIcons()
{
    QStringList paths;
    for (int i = 0; i <= static_cast<int>(AppIcons::user); ++i)
        paths << iconPath(static_cast<AppIcons>(i));
    // Not awaited: the pictures arrive in the cache while the first frame is built.
    (void)QtConcurrent::run([paths] {
        for (const QString &path : paths)
            loadSvg(path);
    });
}

AppIcon::AppIcon(AppIcons icon, int size, QWidget *parent) : QLabel(parent), m_icon(icon), m_size(size)
{
    setFixedSize(size, size);
    setIcon(icon);
}

void AppIcon::setIcon(AppIcons icon)
{
    m_icon = icon;
    setPixmap(appIconPixmap(icon, m_size, devicePixelRatioF()));
}

void AppIcon::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A new theme may ring the disc differently.
    if (event->type() == QEvent::PaletteChange)
        setPixmap(appIconPixmap(m_icon, m_size, devicePixelRatioF()));
}

GlassCard::GlassCard(QWidget *child, std::optional<int> padding, QWidget *parent) : QFrame(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    const int p = padding.value_or(0);
    layout->setContentsMargins(p, p, p, p);
    if (child)
        layout->addWidget(child);
}

void GlassCard::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = appThemeInForce().colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = colors.surface;
    fill.setAlphaF(0.85f);
    QColor border = colors.outlineVariant.isValid() ? colors.outlineVariant : colors.onSurface;
    border.setAlphaF(0.5f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

SectionTitle::SectionTitle(AppIcons icon, const QString &title, QWidget *trailing, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new AppIcon(icon, 34));
    m_title = new QLabel(title);
    m_title->setProperty("kind", u"sectionTitle"_qs);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    if (trailing)
        row->addWidget(trailing);
}

ArtBackground::ArtBackground(const QString &assetPath, QWidget *child, QWidget *parent)
    : QWidget(parent), m_assetPath(assetPath),
      m_picture(QDir(assetDir()).filePath(assetPath.startsWith(u"assets/"_qs) ? assetPath.mid(7) : assetPath))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child, 0, Qt::AlignCenter);
}

ArtBackground::ArtBackground(const QString &assetPath, QWidget *child, const ThemeChoiceNotifier &theme,
                             QWidget *parent)
    : ArtBackground(assetPath, child, parent)
{
    m_theme = &theme;
    connect(&theme, &LiveBase::changed, this, qOverload<>(&QWidget::update));
}

void ArtBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_picture.isNull()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    const AppThemeChoice theme = m_theme ? m_theme->state() : currentAppTheme();
    const bool untinted = m_assetPath.endsWith(u"home_bg_dark.png"_qs);
    if (m_tintedFor != static_cast<int>(theme)) {
        const auto filter = untinted ? std::nullopt : artFilter(theme);
        m_tinted = filter ? applyColorMatrix(m_picture, *filter) : m_picture;
        m_tintedFor = static_cast<int>(theme);
    }
    // Cover: scale to fill, centred, cropping what the proportions leave over.
    const QSizeF scaled = QSizeF(m_tinted.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_tinted);
}

OnlineChip::OnlineChip(const OnlineState &online, QWidget *parent) : QFrame(parent), m_online(&online)
{
    setProperty("kind", u"chip"_qs);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(6);
    m_icon = new AppIcon(AppIcons::online, 22);
    m_text = new QLabel;
    row->addWidget(m_icon);
    row->addWidget(m_text);
    connect(&online, &LiveBase::changed, this, &OnlineChip::refresh);
    refresh();
}

void OnlineChip::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

void OnlineChip::refresh()
{
    m_offline = m_online && !m_online->hasError() && m_online->state() == false;
    m_icon->setIcon(m_offline ? AppIcons::offline : AppIcons::online);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_text->setText(m_offline ? l10n.text(u"Offline"_qs, u"غير متصل"_qs) : l10n.text(u"Online"_qs, u"متصل"_qs));
}

namespace {

// Material's standard curve for changes on screen: leaves quickly, settles slowly (cubic Bezier 0.4, 0, 0.2, 1).
double fastOutSlowIn(double t)
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

} // namespace

FloorPlanTile::FloorPlanTile(const RestaurantTable &table, std::optional<QColor> color, std::optional<QString> label,
                             double textSize, FloorPlanView *plan)
    : QPushButton(plan), m_plan(plan), m_table(table), m_color(std::move(color)), m_label(std::move(label)),
      m_textSize(textSize)
{
    const QString number = QString::number(table.tableNumber);
    setKey(this, u"table."_qs + number, number);
    setToolTip(tip());
    setCursor(Qt::PointingHandCursor);
}

QColor FloorPlanTile::targetColor() const
{
    // A tile in the theme's colour follows the theme as it changes, frame by frame.
    return m_color.value_or(appThemeInForce().colors.primary);
}

QColor FloorPlanTile::shownColor() const
{
    return m_colorMoving ? lerpColor(m_from, targetColor(), m_progress) : targetColor();
}

QString FloorPlanTile::tip() const
{
    return QString::number(m_table.seats) + AppLocalizations::of(this).text(u" seats"_qs, u" مقاعد"_qs);
}

void FloorPlanTile::setData(const RestaurantTable &table, std::optional<QColor> color, std::optional<QString> label)
{
    const QColor shown = shownColor();
    const QColor oldTarget = targetColor();
    const bool seatsChanged = table.seats != m_table.seats;
    m_table = table;
    m_label = std::move(label);
    m_color = std::move(color);
    if (seatsChanged)
        setToolTip(tip());
    // A new colour moves from the one on screen; the same colour again leaves a change under way alone.
    if (targetColor() != oldTarget) {
        m_from = shown;
        m_progress = 0;
        m_colorMoving = true;
        m_colorStartMs = m_plan->frameClock().nowMs();
        m_plan->wantFrames(this);
    }
    update();
}

bool FloorPlanTile::onFrame(qint64 nowMs)
{
    if (m_colorMoving) {
        const double t = static_cast<double>(nowMs - m_colorStartMs) / static_cast<double>(colorDuration.count());
        m_progress = fastOutSlowIn(t);
        if (t >= 1)
            m_colorMoving = false;
        update();
    }
    if (m_pressing && !m_longPress && nowMs - m_pressStartMs >= longPressDuration.count()) {
        // A long press shows the tip and is no tap: the button lets go without a click.
        m_longPress = true;
        setDown(false);
        showTip(-1);
    }
    return m_colorMoving || (m_pressing && !m_longPress);
}

void FloorPlanTile::showTip(int milliseconds)
{
    // Centred just under the tile, clear of the finger on it. Qt places a tip 2 px right of and 16 px below
    // the point it is given, and pads it by about 5 px on each side.
    const QString text = tip();
    const int halfWidth = QFontMetrics(QToolTip::font()).horizontalAdvance(text) / 2 + 5;
    const QPoint at = mapToGlobal(QPoint(width() / 2 - halfWidth - 2, height() - 12));
    QToolTip::showText(at, text, this, QRect(), milliseconds);
}

void FloorPlanTile::mousePressEvent(QMouseEvent *event)
{
    QPushButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isDown())
        return;
    m_pressing = true;
    m_longPress = false;
    m_pressStartMs = m_plan->frameClock().nowMs();
    m_plan->wantFrames(this);
}

void FloorPlanTile::mouseMoveEvent(QMouseEvent *event)
{
    if (m_longPress) {
        event->accept(); // the press is spent on the tip: moving back onto the tile makes no tap
        return;
    }
    QPushButton::mouseMoveEvent(event);
}

void FloorPlanTile::mouseReleaseEvent(QMouseEvent *event)
{
    const bool longPress = m_longPress;
    m_pressing = false;
    m_longPress = false;
    QPushButton::mouseReleaseEvent(event); // not down after a long press: no click
    if (longPress) {
        // The release hid the tip: it stays a moment longer for the finger that covered it.
        showTip(static_cast<int>(tipAfterRelease.count()));
        event->accept();
    }
}

void FloorPlanTile::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setToolTip(tip());
}

void FloorPlanTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1); // the 2 px border lies inside the edge
    QPainterPath shape;
    if (m_table.shape == u"round"_qs)
        shape.addEllipse(box);
    else
        shape.addRoundedRect(box, 8, 8);
    const QColor color = shownColor();
    // Raised: a soft shadow under the tile.
    painter.fillPath(shape.translated(0, 2), QColor(0, 0, 0, 50));
    painter.fillPath(shape, isDown() ? color.darker(115) : color);
    painter.setPen(QPen(QColor(30, 41, 59), 2));
    painter.drawPath(shape);

    // White as the plan draws it, or black where white would not read on the table's colour.
    painter.setPen(inkOn(shownColor()));
    const TextLayout text = textLayout();
    const QString number = QString::number(m_table.tableNumber);
    const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
    const QFontMetricsF nm(text.numberFont);
    const QFontMetricsF lm(text.labelFont);
    const double numberHeight = nm.height() * text.shrink;
    const double labelHeight = text.lines.size() * lm.height();
    double top = inner.center().y() - (numberHeight + labelHeight) / 2;
    painter.save();
    painter.translate(inner.center().x(), top + numberHeight / 2);
    painter.scale(text.shrink, text.shrink);
    painter.setFont(text.numberFont);
    const double numberWidth = nm.horizontalAdvance(number);
    painter.drawText(QRectF(-numberWidth / 2, -nm.height() / 2, numberWidth, nm.height()), Qt::AlignCenter, number);
    painter.restore();
    top += numberHeight;
    painter.setFont(text.labelFont);
    for (const QString &line : text.lines) {
        painter.drawText(QRectF(inner.left(), top, inner.width(), lm.height()), Qt::AlignCenter, line);
        top += lm.height();
    }
}

FloorPlanTile::TextLayout FloorPlanTile::textLayout() const
{
    // The number and the label, centred within a 4 px margin, never enlarged. The number shrinks to fit; the label
    // shrinks with it down to the theme's smallest text, then wraps onto the lines the tile has room for, the last
    // one elided.
    TextLayout text;
    const QString number = QString::number(m_table.tableNumber);
    text.numberFont = font();
    text.numberFont.setPixelSize(qRound(m_textSize));
    text.numberFont.setWeight(QFont::ExtraBold);
    text.labelFont = font();
    text.labelFont.setPixelSize(qRound(m_textSize * 0.6));
    text.labelFont.setWeight(QFont::Bold);
    const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
    const QFontMetricsF nm(text.numberFont);
    double labelHeight = 0;
    if (m_label) {
        const QFontMetricsF natural(text.labelFont);
        const double width = std::max(nm.horizontalAdvance(number), natural.horizontalAdvance(*m_label));
        const double height = nm.height() + natural.height();
        const double together =
            std::min({1.0, inner.width() / std::max(width, 1.0), inner.height() / std::max(height, 1.0)});
        const int smallest = appThemeInForce().smallestTextPx;
        text.labelFont.setPixelSize(std::max(smallest, int(std::floor(m_textSize * 0.6 * together))));
        const QFontMetricsF lm(text.labelFont);
        // The label takes at most the room the number leaves at its smallest readable size.
        const double room = inner.height() - std::min(nm.height() * together, double(smallest) * 1.4);
        const int maxLines = std::max(1, int(room / lm.height()));
        QTextLayout layout(*m_label, text.labelFont);
        QTextOption wrap(Qt::AlignHCenter);
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrap);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(inner.width());
            text.lines << m_label->mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (text.lines.size() > maxLines) {
            const QString rest = QStringList(text.lines.mid(maxLines - 1)).join(u' ');
            text.lines = text.lines.mid(0, maxLines - 1);
            text.lines << lm.elidedText(rest, Qt::ElideRight, inner.width());
        }
        labelHeight = text.lines.size() * lm.height();
    }
    text.shrink = std::max(0.1, std::min({1.0, inner.width() / std::max(nm.horizontalAdvance(number), 1.0),
                                          (inner.height() - labelHeight) / std::max(nm.height(), 1.0)}));
    return text;
}

bool FloorPlanTile::hitButton(const QPoint &pos) const
{
    if (m_table.shape != u"round"_qs)
        return QPushButton::hitButton(pos);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    return circle.contains(pos);
}

FloorPlanView::FloorPlanView(std::vector<RestaurantTable> tables, std::function<void(const RestaurantTable &)> onTap,
                             ColorOf colorOf, LabelOf labelOf, double textSize, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_colorOf(std::move(colorOf)), m_labelOf(std::move(labelOf)),
      m_textSize(textSize)
{
    setLayoutDirection(Qt::LeftToRight);
    setMinimumSize(120, 80);
    setTables(std::move(tables));
}

FloorPlanView::~FloorPlanView() = default;

void FloorPlanView::setTables(std::vector<RestaurantTable> tables)
{
    m_tables = std::move(tables);
    // Keep the tile of every table that stays, so its colour can move; make the others.
    std::vector<FloorPlanTile *> old = std::move(m_tiles);
    m_tiles.clear();
    for (const RestaurantTable &table : m_tables) {
        std::optional<QColor> color = m_colorOf ? m_colorOf(table) : std::nullopt;
        if (!color)
            color = parseOdooColor(table.color);
        std::optional<QString> label = m_labelOf ? m_labelOf(table) : std::nullopt;
        const auto same = std::find_if(old.begin(), old.end(),
                                       [&](const FloorPlanTile *tile) { return tile && tile->table().id == table.id; });
        FloorPlanTile *tile = nullptr;
        if (same != old.end()) {
            tile = *same;
            *same = nullptr;
            tile->setData(table, color, std::move(label));
        } else {
            tile = new FloorPlanTile(table, color, std::move(label), m_textSize, this);
            connect(tile, &QPushButton::clicked, this, [this, tile] {
                if (m_onTap)
                    m_onTap(tile->table());
            });
            tile->show();
        }
        tile->raise(); // a later table is drawn over an earlier one
        m_tiles.push_back(tile);
    }
    for (FloorPlanTile *gone : old)
        delete gone;
    place();
}

void FloorPlanView::refresh()
{
    setTables(m_tables);
}

FloorPlanTile *FloorPlanView::tile(std::int64_t tableNumber) const
{
    for (FloorPlanTile *tile : m_tiles)
        if (tile->table().tableNumber == tableNumber)
            return tile;
    return nullptr;
}

void FloorPlanView::setFrameClock(FrameClock *clock)
{
    if (m_clock)
        disconnect(m_clock, &FrameClock::ticked, this, &FloorPlanView::onFrame);
    if (m_ownClock && m_clock)
        m_clock->deleteLater();
    m_clock = clock;
    m_ownClock = !clock;
    if (m_clock && !m_framed.empty())
        connect(m_clock, &FrameClock::ticked, this, &FloorPlanView::onFrame);
}

FrameClock &FloorPlanView::frameClock()
{
    if (!m_clock) {
        m_clock = new SystemFrameClock(this);
        m_ownClock = true;
    }
    return *m_clock;
}

void FloorPlanView::wantFrames(FloorPlanTile *tile)
{
    if (std::find(m_framed.begin(), m_framed.end(), tile) != m_framed.end())
        return;
    if (m_framed.empty())
        connect(&frameClock(), &FrameClock::ticked, this, &FloorPlanView::onFrame, Qt::UniqueConnection);
    m_framed.emplace_back(tile);
}

void FloorPlanView::onFrame()
{
    const qint64 now = frameClock().nowMs();
    std::vector<QPointer<FloorPlanTile>> framed = std::move(m_framed);
    m_framed.clear();
    for (const QPointer<FloorPlanTile> &tile : framed)
        if (tile && tile->onFrame(now))
            m_framed.push_back(tile);
    if (m_framed.empty()) {
        disconnect(m_clock, &FrameClock::ticked, this, &FloorPlanView::onFrame);
        // Nothing moves: a clock of our own stops until it is needed again.
        if (m_ownClock) {
            m_clock->deleteLater();
            m_clock = nullptr;
        }
    }
}

double FloorPlanView::scaleFor(const QSize &space) const
{
    double right = 1, bottom = 1;
    for (const RestaurantTable &t : m_tables) {
        right = std::max(right, t.positionH + t.width);
        bottom = std::max(bottom, t.positionV + t.height);
    }
    return std::min(space.width() / right, space.height() / bottom);
}

QRectF FloorPlanView::tileRect(const RestaurantTable &t, const QSize &space) const
{
    const double scale = scaleFor(space);
    return QRectF(t.positionH * scale, t.positionV * scale, t.width * scale, t.height * scale);
}

void FloorPlanView::place()
{
    for (std::size_t i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setGeometry(tileRect(m_tables[i], size()).toRect());
}

void FloorPlanView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

NumPad::NumPad(std::function<void(const QString &)> onKey, bool decimal, int keyWidth, QWidget *parent)
    : QWidget(parent)
{
    setLayoutDirection(Qt::LeftToRight);
    const QStringList keys = {u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs, u"6"_qs,
                              u"7"_qs, u"8"_qs, u"9"_qs, u"."_qs, u"0"_qs, u"⌫"_qs};
    const int keyHeight = qRound(keyWidth * 0.8);
    setFixedSize(3 * keyWidth + 16, 4 * keyHeight + 24);
    for (int i = 0; i < keys.size(); ++i) {
        const QRect cell((i % 3) * (keyWidth + 8), (i / 3) * (keyHeight + 8), keyWidth, keyHeight);
        if (keys[i] == u"."_qs && !decimal)
            continue; // an empty space of the same size
        auto *key = new QPushButton(keys[i], this);
        setKey(key, u"numpad."_qs + keys[i], keys[i] == u"⌫"_qs ? u"Backspace"_qs : keys[i]);
        key->setProperty("kind", u"numpad"_qs);
        key->setGeometry(cell);
        key->setFocusPolicy(Qt::NoFocus);
        connect(key, &QPushButton::clicked, this, [onKey, text = keys[i]] { onKey(text); });
    }
}

QString NumPad::apply(const QString &current, const QString &key, bool decimal, int maxLength)
{
    if (key == u"⌫"_qs)
        return current.isEmpty() ? current : current.chopped(1);
    if (key == u"."_qs) {
        if (!decimal || current.contains(u'.'))
            return current;
        return current.isEmpty() ? u"0."_qs : current + u"."_qs;
    }
    const qsizetype point = current.indexOf(u'.');
    const bool roomForDecimal = point < 0 || current.size() - point - 1 < 2;
    if (current.size() >= maxLength || !roomForDecimal)
        return current;
    return current == u"0"_qs ? key : current + key;
}

namespace {

// A button whose icon stays beside its text in a right-to-left layout. The style sheet draws a styled button's
// label with the common style, which in a right-to-left window puts the icon at the centre and the text at the far
// (left) end; here the style draws the button without its label, then the text and the icon are placed as one
// centred block, the icon on the reading side.
class ReadingSideButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    // Room for the block below: the common size holds the text and the icon 4 px apart; the block keeps them
    // further apart and gives the text a pixel on either side, so in either direction the whole text shows.
    QSize sizeHint() const override { return QPushButton::sizeHint() + QSize(extraWidth(), 0); }
    QSize minimumSizeHint() const override { return QPushButton::minimumSizeHint() + QSize(extraWidth(), 0); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (layoutDirection() != Qt::RightToLeft || icon().isNull() || text().isEmpty() || menu()) {
            QPushButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        QStyleOptionButton bare = option;
        bare.text.clear();
        bare.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButton, bare);

        const QRect box = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : hasFocus() ? QIcon::Active : QIcon::Normal;
        const QPixmap pixmap =
            option.icon.pixmap(option.iconSize, devicePixelRatio(), mode, isChecked() ? QIcon::On : QIcon::Off);
        const QSize iconSize = pixmap.deviceIndependentSize().toSize();
        const int textWidth = fontMetrics().horizontalAdvance(option.text) + kTextSlack;
        const int blockWidth = std::min(box.width(), iconSize.width() + kSpacing + textWidth);
        const int left = box.x() + (box.width() - blockWidth) / 2;
        QStyleOptionButton label = option;
        label.icon = QIcon();
        label.rect = QRect(left, box.y(), std::max(0, blockWidth - iconSize.width() - kSpacing), box.height());
        painter.drawControl(QStyle::CE_PushButtonLabel, label);
        painter.drawPixmap(QRect(label.rect.right() + 1 + kSpacing, box.y() + (box.height() - iconSize.height()) / 2,
                                 iconSize.width(), iconSize.height()),
                           pixmap);
    }

private:
    // The gap between icon and text, and the room the text gets beyond its advance.
    static constexpr int kSpacing = 8;
    static constexpr int kTextSlack = 2;
    // What the common size (which keeps a gap of 4) lacks for that.
    int extraWidth() const { return icon().isNull() || text().isEmpty() ? 0 : kSpacing - 4 + kTextSlack; }
};

} // namespace

QFrame *dividerLine()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setEnabled(false);
    return line;
}

QPushButton *makeButton(ButtonKind kind, const QString &key, const QString &text, QWidget *parent)
{
    static const char *const kinds[] = {"filled", "tonal", "outlined", "text", "danger"};
    auto *button = new ReadingSideButton(text, parent);
    setKey(button, key, text);
    button->setProperty("kind", QString::fromLatin1(kinds[static_cast<int>(kind)]));
    button->setCursor(Qt::PointingHandCursor);
    if (kind == ButtonKind::filled)
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

namespace {

// The message as drawn: a file's path keeps its own left-to-right order inside a right-to-left sentence ("حُفظ
// التقرير: /…/reports/Z-0001.pdf" would otherwise show its first slash at the far end). A path runs from a word that
// starts one ("/x", "C:\x", "\\server") to the end of its line, as a path may hold spaces. The message itself stays
// plain.
QString withIsolatedPaths(const QString &message)
{
    static const QRegularExpression path(QStringLiteral(R"((?:^|(?<=\s))(?:/|[A-Za-z]:\\|\\\\)\S[^\n]*)"),
                                         QRegularExpression::MultilineOption);
    QString drawn = message;
    std::vector<std::pair<qsizetype, qsizetype>> found;
    for (QRegularExpressionMatchIterator it = path.globalMatch(message); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        found.emplace_back(match.capturedStart(), match.capturedEnd());
    }
    for (auto at = found.rbegin(); at != found.rend(); ++at) {
        drawn.insert(at->second, QChar(0x2069));
        drawn.insert(at->first, QChar(0x2066));
    }
    return drawn;
}

} // namespace

SnackBar::SnackBar(const QString &message, QWidget *parent) : QFrame(parent)
{
    setProperty("kind", u"snackBar"_qs);
    setObjectName(u"snackBar"_qs);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    auto *label = new QLabel(withIsolatedPaths(message));
    label->setWordWrap(true);
    row->addWidget(label);
    setAccessibleName(message);
}

namespace {

constexpr const char *kKeepClear = "keepClearOfMessages";
constexpr const char *kFloatingMessage = "floatingMessage";
constexpr const char *kMessageWidth = "messageWidth";
constexpr const char *kPlacingQueued = "messagesPlacingQueued";
// The room a message leaves around what it stands clear of, and above the window's top edge at the most.
constexpr int kMessageGap = 8;
// A message at a corner keeps this far from the window's sides, and is never narrower than the second figure.
constexpr int kMessageMargin = 16;
constexpr int kNarrowestMessage = 280;

// Places the window's floating messages again once a widget they must stand clear of showed, moved, grew or went.
class MessageClearance : public QObject {
public:
    static MessageClearance &instance()
    {
        static auto *clearance = new MessageClearance(qApp);
        return *clearance;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        const bool hidden = type == QEvent::Hide;
        if (hidden || type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) {
            // A widget that goes gives its room back (the screen a message was raised on, leaving).
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && (hidden || widget->isVisible()))
                placeLater(widget->window());
        }
        return false;
    }

private:
    // On the next turn, once per window: what is shown has settled by then, and a window part of which is being
    // taken down is not walked while it is.
    static void placeLater(QWidget *window)
    {
        if (window->property(kPlacingQueued).toBool())
            return;
        window->setProperty(kPlacingQueued, true);
        QTimer::singleShot(0, window, [window] {
            window->setProperty(kPlacingQueued, false);
            for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (child->property(kFloatingMessage).toBool() && child->isVisible())
                    placeMessage(child);
        });
    }

private:
    using QObject::QObject;
};

} // namespace

void keepClearOfMessages(QWidget *widget)
{
    widget->setProperty(kKeepClear, true);
    widget->installEventFilter(&MessageClearance::instance());
}

namespace {

// The widgets of `host`'s own window that messages stand clear of, with the gap around them.
std::vector<QRect> keptClearIn(QWidget *host)
{
    std::vector<QRect> kept;
    for (QWidget *widget : host->findChildren<QWidget *>()) {
        if (widget->property(kKeepClear).toBool() && widget->isVisible() && widget->window() == host)
            kept.emplace_back(QRect(widget->mapTo(host, QPoint(0, 0)), widget->size())
                                  .adjusted(-kMessageGap, -kMessageGap, kMessageGap, kMessageGap));
    }
    return kept;
}

bool clearOf(const QRect &place, const std::vector<QRect> &kept)
{
    return std::none_of(kept.begin(), kept.end(), [&place](const QRect &other) { return place.intersects(other); });
}

} // namespace

void placeMessage(QWidget *message, int width)
{
    QWidget *host = message->parentWidget();
    if (!host)
        return;
    // The width the message was made with; a place at a corner may take it narrower.
    if (width > 0 || !message->property(kFloatingMessage).toBool())
        message->setProperty(kMessageWidth, width > 0 ? width : message->width());
    message->setProperty(kFloatingMessage, true);
    const int wanted = std::max(message->property(kMessageWidth).toInt(), 1);
    // Its height at a width: a narrower message takes more lines. The lines are counted as its texts are laid out.
    // Its texts take the style sheet's font before they are measured.
    message->ensurePolished();
    const auto heightAt = [message](int width) {
        message->setFixedWidth(width);
        message->adjustSize();
        for (int pass = 0; pass < 2; ++pass) {
            if (QLayout *layout = message->layout())
                layout->activate();
            int lacking = 0;
            for (const QLabel *text : message->findChildren<QLabel *>())
                if (text->wordWrap() && text->isVisibleTo(message))
                    lacking = std::max(lacking, text->heightForWidth(text->width()) - text->height());
            if (lacking <= 0)
                break;
            message->resize(width, message->height() + lacking);
        }
        return message->height();
    };
    const int bottom = host->height() - themeOf(currentAppTheme()).snackBarBottomInset;
    const std::vector<QRect> kept = keptClearIn(host);

    // Centred at the foot, where it covers nothing kept clear.
    int height = heightAt(wanted);
    const int centre = (host->width() - wanted) / 2;
    if (clearOf(QRect(centre, bottom - height, wanted, height), kept)) {
        message->move(centre, bottom - height);
        return;
    }
    // Else at the foot's start corner, or its end corner, as wide as the room beside what it would cover there.
    const bool rightToLeft = host->layoutDirection() == Qt::RightToLeft;
    for (const bool atStart : {true, false}) {
        const bool left = atStart != rightToLeft;
        int room = host->width() - 2 * kMessageMargin;
        for (const QRect &other : kept) {
            if (other.top() >= bottom || other.bottom() < bottom - height)
                continue;
            const int reach = left ? other.left() - kMessageMargin : host->width() - kMessageMargin - other.right() - 1;
            room = std::min(room, std::max(reach, 0));
        }
        const int width = std::min(wanted, room);
        if (width < kNarrowestMessage)
            continue;
        const int tall = heightAt(width);
        const int x = left ? kMessageMargin : host->width() - kMessageMargin - width;
        if (clearOf(QRect(x, bottom - tall, width, tall), kept)) {
            message->move(x, bottom - tall);
            return;
        }
    }
    // Else centred, above whatever it would cover; each step moves it higher, so this ends.
    height = heightAt(wanted);
    int y = bottom - height;
    for (bool moved = true; moved && y > kMessageGap;) {
        moved = false;
        const QRect place(centre, y, wanted, height);
        for (const QRect &other : kept) {
            if (place.intersects(other)) {
                y = other.top() - height;
                moved = true;
                break;
            }
        }
    }
    message->move(centre, std::max(y, kMessageGap));
}

namespace {

// A message raised in a dialog takes a place of its own at the dialog's foot, below its buttons, so it hides none
// of the dialog's content: the dialog grows by the message (a dialog kept to its window gives the room from its
// scrolling part) and gives the room back when the message goes. False when the dialog is not laid out in a column.
bool placeBelowDialog(SnackBar *bar, QWidget *dialog)
{
    auto *column = qobject_cast<QBoxLayout *>(dialog->layout());
    if (!column || column->direction() != QBoxLayout::TopToBottom)
        return false;
    column->addWidget(bar, 0, Qt::AlignHCenter);
    if (dialog->property("fitsWindow").toBool())
        return true;
    const int room = bar->sizeHint().height() + std::max(column->spacing(), 0);
    dialog->resize(dialog->width(), dialog->height() + room);
    QObject::connect(bar, &QObject::destroyed, dialog, [dialog, room] {
        dialog->resize(dialog->width(), std::max(dialog->height() - room, dialog->minimumSizeHint().height()));
    });
    return true;
}

} // namespace

SnackBar *SnackBar::show(QWidget *window, const QString &message, int milliseconds)
{
    // A message raised while a dialog is open shows in that dialog, where the person is looking.
    QWidget *host = messageHost(window);
    auto *bar = new SnackBar(message, host);
    // Floating, 440 wide, 96 above the bottom edge and 16 from the sides at most.
    const AppTheme theme = themeOf(currentAppTheme());
    const int width = std::min(theme.snackBarWidth, host->width() - 32);
    bar->setFixedWidth(width);
    bar->adjustSize();
    if (!qobject_cast<QDialog *>(host) || !placeBelowDialog(bar, host))
        placeMessage(bar);
    bar->QFrame::show();
    bar->raise();
    QTimer::singleShot(milliseconds, bar, &QObject::deleteLater);
    return bar;
}

QDialog *makeConfirmDialog(QWidget *parent, const QString &key, const QString &title, const QString &text,
                           const QString &confirmText, bool dangerous)
{
    return makeConfirmDialog(
        parent, key,
        [title, text, confirmText](const AppLocalizations &) {
            return ConfirmTexts{title, text, confirmText, {}};
        },
        dangerous);
}

QDialog *makeConfirmDialog(QWidget *parent, const QString &key,
                           std::function<ConfirmTexts(const AppLocalizations &)> texts, bool dangerous)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(key);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(380);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    auto *heading = new QLabel;
    heading->setProperty("kind", u"sectionTitle"_qs);
    column->addWidget(heading);
    auto *body = new QLabel;
    body->setWordWrap(true);
    column->addWidget(body);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = makeButton(ButtonKind::text, key + u".cancel"_qs, QString());
    auto *confirm = makeButton(dangerous ? ButtonKind::danger : ButtonKind::filled, key + u".confirm"_qs, QString());
    confirm->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    followLanguage(
        dialog, [dialog, heading, body, cancel, confirm, texts = std::move(texts)](const AppLocalizations &l10n) {
            const ConfirmTexts shown = texts(l10n);
            dialog->setWindowTitle(shown.title);
            heading->setText(shown.title);
            body->setText(shown.text);
            setButtonText(cancel, shown.cancel.isEmpty() ? l10n.text(u"Cancel"_qs, u"إلغاء"_qs) : shown.cancel);
            setButtonText(confirm, shown.confirm);
        });
    return dialog;
}

bool askToConfirm(QWidget *parent, const QString &key, const QString &title, const QString &text,
                  const QString &confirmText, bool dangerous)
{
    return makeConfirmDialog(parent, key, title, text, confirmText, dangerous)->exec() == QDialog::Accepted;
}

QDialog *makeLogoutDialog(QWidget *parent)
{
    return makeConfirmDialog(parent, u"logout"_qs, [](const AppLocalizations &l10n) {
        return ConfirmTexts{
            l10n.text(u"Sign out"_qs, u"تسجيل الخروج"_qs),
            l10n.text(u"Sign out of this server? Local data stays on this computer until the next sync."_qs,
                      u"تسجيل الخروج من هذا الخادم؟ تبقى البيانات المحلية على هذا الجهاز حتى المزامنة التالية."_qs),
            l10n.text(u"Sign out"_qs, u"تسجيل الخروج"_qs),
            {}};
    });
}

QCoro::Task<bool> confirmLogout(QWidget *parent, AuthService &auth)
{
    QPointer<QWidget> screen(parent);
    QPointer<QDialog> dialog = makeLogoutDialog(parent);
    // A lock, or the screen going away, closes the dialog without an answer: that is a no.
    QCoro::Task<std::optional<int>> asking = awaitDialog(dialog);
    const std::optional<int> answer = co_await std::move(asking);
    if (dialog)
        dialog->deleteLater();
    if (answer != QDialog::Accepted)
        co_return false;
    // A failure here reaches the caller, and the route stays as it is.
    QCoro::Task<> logout = auth.logout();
    co_await std::move(logout);
    // Back to the first route, where the start gate now shows the login screen.
    if (stillShown(screen)) {
        if (Navigator *navigator = Navigator::of(screen))
            navigator->popToFirst();
    }
    co_return true;
}

QIcon appIconOf(AppIcons icon, int size)
{
    return QIcon(appIconPixmap(icon, size, qGuiApp->devicePixelRatio()));
}

void alignStart(QLabel *label)
{
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    label->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft));
}

QColor goodColor()
{
    return themeInfo(currentAppTheme()).dark ? QColor(0x81, 0xC7, 0x84) : QColor(0x2E, 0x7D, 0x32);
}

} // namespace zarvo
