#pragma once

#include "look/art/chef_painter.h"
#include "ui/splash/painted_scene_view.h"

namespace zarvo {

// The loader's animated chef. A new mood changes what he does from the next frame on; his time runs on,
// so the animation never restarts.
class ChefScene : public PaintedSceneView {
    Q_OBJECT
public:
    explicit ChefScene(ChefMood mood, FrameClock *clock = nullptr, QWidget *parent = nullptr);

    ChefMood mood() const { return m_painter.mood(); }
    void setMood(ChefMood mood);

protected:
    void paintFrame(QPainter &painter, QSizeF size, double seconds) const override;

private:
    ChefPainter m_painter;
};

} // namespace zarvo
