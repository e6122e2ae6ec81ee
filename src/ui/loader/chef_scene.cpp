/*
 * Shows the animated chef by handing each frame to a painter that holds the current mood.
 */
#include "ui/loader/chef_scene.h"

namespace zarvo {

ChefScene::ChefScene(ChefMood mood, FrameClock *clock, QWidget *parent)
    : PaintedSceneView(clock, parent), m_painter(mood)
{
    setObjectName(QStringLiteral("loader.chef"));
}

void ChefScene::setMood(ChefMood mood)
{
    const ChefPainter painter(mood);
    // When no repaint is needed, the old painter stays and update() is skipped.
    if (!painter.shouldRepaint(m_painter))
        return;
    m_painter = painter;
    update();
}

void ChefScene::paintFrame(QPainter &painter, QSizeF size, double seconds) const
{
    m_painter.paint(painter, size, seconds);
}

} // namespace zarvo
