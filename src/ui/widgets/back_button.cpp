/*
 * Paints the arrow in code and keeps it, the tooltip and the accessible name in step: one refresh
 * sets all three, run by the constructor and again by changeEvent when something they depend on
 * changes.
 */
#include "ui/widgets/back_button.h"

#include "l10n/app_localizations.h"
#include "look/app_theme.h"
#include "ui/widgets/app_style.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>

namespace zarvo {

namespace {

// The arrow in the theme's text colour.
QIcon arrowIcon(bool rightToLeft)
{
    const qreal ratio = qGuiApp->devicePixelRatio();
    const int size = 24;
    // Sized in device pixels: at a ratio of 2 it is 48 by 48, while the drawing below still counts
    // in 24 by 24 units.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (rightToLeft) {
        // Mirrors the drawing: x becomes 24 - x, so the tip at 5 lands on 19.
        painter.translate(size, 0);
        painter.scale(-1, 1);
    }
    QPen pen(appThemeInForce().colors.onSurface, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawLine(QPointF(5, 12), QPointF(19, 12));
    painter.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

BackButton::BackButton(const QString &key, QWidget *parent) : QPushButton(parent)
{
    setObjectName(key);
    setProperty("kind", QStringLiteral("text"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(44, 44);
    // Inside a dialog, Enter must not press the arrow as the default button.
    setAutoDefault(false);
    refresh();
}

void BackButton::refresh()
{
    const QString back = AppLocalizations::of(this).text(QStringLiteral("Back"), QStringLiteral("رجوع"));
    setToolTip(back);
    setAccessibleName(back);
    setIcon(arrowIcon(layoutDirection() == Qt::RightToLeft));
}

void BackButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    switch (event->type()) {
    case QEvent::LanguageChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::ParentChange:
        refresh();
        break;
    default:
        break;
    }
}

} // namespace zarvo
