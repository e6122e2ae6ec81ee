#pragma once

#include <QWidget>

class QPainter;

namespace zarvo {

class FrameClock;

// A view that shows a painted animation: a picture of aspect ratio 1.4 repainted on every frame of its
// clock with the seconds since the view was created. Only this view repaints per frame; what surrounds
// it is not touched.
class PaintedSceneView : public QWidget {
    Q_OBJECT
public:
    static constexpr double aspectRatio = 1.4;

    // Without a clock the view runs on its own system clock.
    explicit PaintedSceneView(FrameClock *clock = nullptr, QWidget *parent = nullptr);

    // Seconds since the view was created, by its clock.
    double elapsedSeconds() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The box the picture fills: the largest of ratio 1.4 inside the view, centred.
    QRectF pictureBox() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Paints the frame at `seconds` into (0, 0, size).
    virtual void paintFrame(QPainter &painter, QSizeF size, double seconds) const = 0;

private:
    FrameClock *m_clock;
    qint64 m_startMs;
};

} // namespace zarvo
