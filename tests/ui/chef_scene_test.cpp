#include "support/artefacts.h"
#include "support/manual_frame_clock.h"
#include "ui/loader/chef_scene.h"
#include "ui/splash/splash_scene_view.h"

#include <gtest/gtest.h>

using namespace zarvo;

namespace {

// What a view shows, without any window background.
QImage shown(QWidget &view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

template <typename Painter> QImage expected(const Painter &painter, QSize size, double seconds)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    painter.paint(canvas, QSizeF(size), seconds);
    canvas.end();
    return image;
}

} // namespace

TEST(ChefScene, ShowsTheFrameOfItsClockAndKeepsTimeAcrossMoods)
{
    test::ManualFrameClock clock;
    clock.advance(5000); // the view's time starts when it is made, not when the clock did
    ChefScene scene(ChefMood::cooking, &clock);
    scene.resize(420, 300);
    EXPECT_EQ(shown(scene), expected(ChefPainter(ChefMood::cooking), {420, 300}, 0));

    clock.advance(770);
    EXPECT_DOUBLE_EQ(scene.elapsedSeconds(), 0.77);
    EXPECT_EQ(shown(scene), expected(ChefPainter(ChefMood::cooking), {420, 300}, 0.77));

    // A new mood continues the same time: the confetti shows at once, where it is at 0.77 s.
    scene.setMood(ChefMood::celebrating);
    EXPECT_EQ(scene.mood(), ChefMood::celebrating);
    EXPECT_EQ(shown(scene), expected(ChefPainter(ChefMood::celebrating), {420, 300}, 0.77));
}

TEST(ChefScene, KeepsItsRatioInsideAnyBox)
{
    test::ManualFrameClock clock;
    ChefScene scene(ChefMood::sad, &clock);
    EXPECT_EQ(scene.heightForWidth(700), 500);
    // A box wider than 1.4 : 1 shows the picture at full height, centred.
    scene.resize(1000, 300);
    EXPECT_EQ(scene.pictureBox(), QRectF(290, 0, 420, 300));
    const QImage image = shown(scene);
    EXPECT_EQ(image.copy(290, 0, 420, 300), expected(ChefPainter(ChefMood::sad), {420, 300}, 0));
    EXPECT_EQ(image.pixelColor(100, 150).alpha(), 0);
}

TEST(SplashSceneView, ShowsItsSceneAtTheClocksTime)
{
    test::ManualFrameClock clock;
    SplashSceneView view(SplashKind::register_, &clock);
    view.resize(700, 500);
    clock.advance(1234);
    EXPECT_EQ(shown(view), expected(SplashPainter(SplashKind::register_), {700, 500}, 1.234));
}
