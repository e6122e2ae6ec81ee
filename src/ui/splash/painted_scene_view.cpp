/*
 * Drives a fixed-ratio animation: each clock tick requests a repaint, and paintEvent fits the
 * picture into the view and has the subclass draw the frame for the elapsed time.
 */
#include "ui/splash/painted_scene_view.h"

#include "look/art/frame_clock.h"

#include <QPainter>

namespace zarvo {

// m_startMs reads m_clock, so m_clock must stay declared first in the class.
PaintedSceneView::PaintedSceneView(FrameClock *clock, QWidget *parent)
    : QWidget(parent), m_clock(clock ? clock : new SystemFrameClock(this)), m_startMs(m_clock->nowMs())
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_clock, &FrameClock::ticked, this, qOverload<>(&QWidget::update));
}

double PaintedSceneView::elapsedSeconds() const
{
    return static_cast<double>(m_clock->nowMs() - m_startMs) / 1000.0;
}

int PaintedSceneView::heightForWidth(int width) const
{
    // A width of 520 gives 371, rounded from 371.43.
    return qRound(width / aspectRatio);
}

QSize PaintedSceneView::sizeHint() const
{
    return {520, heightForWidth(520)};
}

QRectF PaintedSceneView::pictureBox() const
{
    // A 700 by 400 view gives a box of 560 by 400 at x 70.
    const double width = std::min<double>(this->width(), height() * aspectRatio);
    const double height = width / aspectRatio;
    return {(this->width() - width) / 2, (this->height() - height) / 2, width, height};
}

void PaintedSceneView::paintEvent(QPaintEvent *)
{
    const QRectF box = pictureBox();
    if (box.isEmpty())
        return;
    QPainter painter(this);
    painter.translate(box.topLeft());
    paintFrame(painter, box.size(), elapsedSeconds());
}

} // namespace zarvo
