/*
 * Paints a label's text by hand on one line, cut with an ellipsis when narrow, while text() keeps
 * the whole string.
 */
#include "ui/widgets/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace zarvo {

ElidedLabel::ElidedLabel(int shortest, QWidget *parent) : QLabel(parent), m_shortest(shortest)
{
    setTextFormat(Qt::PlainText);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * m_shortest, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    // Drawing by hand does not mirror the alignment: in a right-to-left layout, left alignment has
    // to become right here.
    painter.drawText(area, int(QStyle::visualAlignment(layoutDirection(), alignment())), shown);
}

} // namespace zarvo
