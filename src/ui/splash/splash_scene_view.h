#pragma once

#include "look/art/splash_painter.h"
#include "ui/splash/painted_scene_view.h"

namespace zarvo {

// The animated scene in the middle of the splash screen.
class SplashSceneView : public PaintedSceneView {
    Q_OBJECT
public:
    explicit SplashSceneView(SplashKind kind, FrameClock *clock = nullptr, QWidget *parent = nullptr);

    SplashKind kind() const { return m_painter.kind(); }

protected:
    void paintFrame(QPainter &painter, QSizeF size, double seconds) const override;

private:
    SplashPainter m_painter;
};

} // namespace zarvo
