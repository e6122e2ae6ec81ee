/*
 * Draws an arc that a timer turns while the widget is shown.
 */
#include "ui/loader/busy_spinner.h"

#include <QPainter>
#include <QTimer>

namespace zarvo {

BusySpinner::BusySpinner(int size, QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Fifteen steps of 24 degrees make a full turn, so at 40 ms each it takes about 0.6 s.
        m_angle = (m_angle + 24) % 360;
        update();
    });
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double pen = std::max(2.0, width() / 9.0);
    QPen arc(palette().color(foregroundRole()), pen, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt counts in sixteenths of a degree, counter-clockwise when positive; the minus sign makes
    // the arc turn clockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

} // namespace zarvo
