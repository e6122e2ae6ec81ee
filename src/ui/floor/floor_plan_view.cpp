#include "ui/floor/floor_plan_view.h"

#include "l10n/app_localizations.h"
#include "look/art/frame_clock.h"
#include "look/odoo_color.h"
#include "ui/widgets/app_style.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace zarvo {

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
    setObjectName(u"table."_qs + number);
    setAccessibleName(number);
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

} // namespace zarvo
