#pragma once

#include "look/art/splash_painter.h"

#include <QPixmap>
#include <QWidget>

class QLabel;

namespace zarvo {

class FrameClock;
class SplashSceneView;

// The splash's texts in the user's language (English, else Arabic).
QString splashTitle(bool english);
QString splashCaption(SplashKind kind, bool english);
// "Version 0.10.0+32"; empty while the version is empty or unknown.
QString splashVersionLine(const QString &version, bool english);

// The splash screen: warm background, the product's logo and name, one animated scene with its caption, a
// busy bar and the version. Its colours are fixed: the splash looks the same in every theme.
class SplashView : public QWidget {
    Q_OBJECT
public:
    SplashView(SplashKind kind, bool english, FrameClock *clock = nullptr, QWidget *parent = nullptr);

    SplashKind kind() const { return m_kind; }
    SplashSceneView *scene() const { return m_scene; }

    // The version arrives when it is known; the line stays empty until then.
    void setVersion(const QString &version);

Q_SIGNALS:
    // A tap (press and release) anywhere on the splash.
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    SplashKind m_kind;
    bool m_english;
    void placeScene();

    QLabel *m_logo; // the logo icon at 56 x 56
    QWidget *m_sceneBox;
    SplashSceneView *m_scene;
    QLabel *m_version;
};

} // namespace zarvo
