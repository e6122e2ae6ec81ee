/*
 * Draws the order-action pictures as stroked paths instead of loading image files. Shapes are laid
 * out on a 24 by 24 grid with y pointing down, and actionPixmap scales that grid to the requested
 * size. actionIcon calls it twice, for the normal and the disabled look.
 */
#include "ui/floor/action_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace zarvo {

namespace {

// An arrow head at `tip` pointing along (dx, dy) (a unit direction), in a 24-unit square.
void arrowHead(QPainterPath &path, QPointF tip, QPointF direction)
{
    // The side vector is the direction turned by a right angle, so the head spreads evenly. For
    // tip (20, 8) and direction (1, 0), back is (15.5, 8) and the strokes run from (15.5, 11.5) to
    // the tip and on to (15.5, 4.5).
    const QPointF back = tip - direction * 4.5;
    const QPointF side(-direction.y() * 3.5, direction.x() * 3.5);
    path.moveTo(back + side);
    path.lineTo(tip);
    path.lineTo(back - side);
}

} // namespace

QPixmap actionPixmap(ActionIcon icon, const QColor &color, int size, qreal devicePixelRatio)
{
    // Size is in logical units: 22 at ratio 2 gives a 44-pixel image that the painter still sees
    // as 22 wide. The scale of 22/24 then fits the grid, and thins the 2-unit pen alike.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (icon) {
    case ActionIcon::addNote:
        // A sheet with a folded corner and a plus.
        path.moveTo(14, 3);
        path.lineTo(6, 3);
        path.quadTo(4, 3, 4, 5);
        path.lineTo(4, 19);
        path.quadTo(4, 21, 6, 21);
        path.lineTo(18, 21);
        path.quadTo(20, 21, 20, 19);
        path.lineTo(20, 9);
        path.lineTo(14, 3);
        path.lineTo(14, 9);
        path.lineTo(20, 9);
        path.moveTo(12, 12);
        path.lineTo(12, 18);
        path.moveTo(9, 15);
        path.lineTo(15, 15);
        break;
    case ActionIcon::swap:
        path.moveTo(4, 8);
        path.lineTo(19, 8);
        arrowHead(path, QPointF(20, 8), QPointF(1, 0));
        path.moveTo(20, 16);
        path.lineTo(5, 16);
        arrowHead(path, QPointF(4, 16), QPointF(-1, 0));
        break;
    case ActionIcon::split:
        // One way in from the bottom that forks into two.
        path.moveTo(12, 21);
        path.lineTo(12, 13);
        path.lineTo(6, 5);
        // The direction must have length 1 or the head changes size. The branch runs (-6, -8) over
        // a length of 10, hence (-0.6, -0.8).
        arrowHead(path, QPointF(5.2, 3.9), QPointF(-0.6, -0.8));
        path.moveTo(12, 13);
        path.lineTo(18, 5);
        arrowHead(path, QPointF(18.8, 3.9), QPointF(0.6, -0.8));
        break;
    case ActionIcon::remove:
        // A bin with its lid.
        path.moveTo(4, 6);
        path.lineTo(20, 6);
        path.moveTo(9, 6);
        path.lineTo(9, 4);
        path.lineTo(15, 4);
        path.lineTo(15, 6);
        path.moveTo(6, 6);
        path.lineTo(7, 20);
        path.quadTo(7.2, 21, 8.5, 21);
        path.lineTo(15.5, 21);
        path.quadTo(16.8, 21, 17, 20);
        path.lineTo(18, 6);
        path.moveTo(10, 10);
        path.lineTo(10, 17);
        path.moveTo(14, 10);
        path.lineTo(14, 17);
        break;
    case ActionIcon::minus:
    case ActionIcon::plus:
        // Both share the circle and the horizontal bar; plus only adds the vertical one.
        path.addEllipse(QPointF(12, 12), 9, 9);
        path.moveTo(8, 12);
        path.lineTo(16, 12);
        if (icon == ActionIcon::plus) {
            path.moveTo(12, 8);
            path.lineTo(12, 16);
        }
        break;
    }
    painter.drawPath(path);
    return pixmap;
}

QIcon actionIcon(ActionIcon icon, const QColor &color, int size)
{
    // Without an application object there is no screen ratio to ask for, so 1.0 is used.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QIcon result(actionPixmap(icon, color, size, ratio));
    // Disabled buttons show the same picture faded.
    QColor faded = color;
    faded.setAlphaF(0.38);
    result.addPixmap(actionPixmap(icon, faded, size, ratio), QIcon::Disabled);
    return result;
}

} // namespace zarvo
