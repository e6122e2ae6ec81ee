/*
 * Draws one kind of splash scene by passing each frame's size and time to the painter chosen at
 * construction.
 */
#include "ui/splash/splash_scene_view.h"

namespace zarvo {

SplashSceneView::SplashSceneView(SplashKind kind, FrameClock *clock, QWidget *parent)
    : PaintedSceneView(clock, parent), m_painter(kind)
{
    setObjectName(QStringLiteral("splash.scene"));
}

void SplashSceneView::paintFrame(QPainter &painter, QSizeF size, double seconds) const
{
    m_painter.paint(painter, size, seconds);
}

} // namespace zarvo
