/*
 * Drives the start-up splash by a hand-advanced clock, so that timings are checked to the
 * millisecond without waiting. The gate tests build a gate whose factory counts its calls, move
 * the clock or click, then read the gate's state and the opacities of its two widgets. The view
 * tests build the splash alone and check its texts, its scene's running time and where the picture
 * lies at two window sizes. Time moves only through the clock, so each expectation holds for the
 * sum of the steps before it.
 */
#include "support/artefacts.h"
#include "support/manual_frame_clock.h"
#include "ui/splash/splash_gate.h"
#include "ui/splash/splash_scene_view.h"
#include "ui/splash/splash_view.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

using namespace zarvo;

namespace {

// A gate over a manual clock whose child counts how often it is made.
struct GateFixture {
    // Declared before the gate, which keeps its address: members are destroyed in reverse order,
    // so the clock outlives the gate.
    test::ManualFrameClock clock;
    int childrenMade = 0;
    // The factory captures this fixture's address to count its calls, so a fixture must stay where
    // it was built.
    SplashGate gate{[this](QWidget *parent) {
                        ++childrenMade;
                        auto *child = new QLabel(QStringLiteral("home"), parent);
                        child->setObjectName(QStringLiteral("home"));
                        return child;
                    },
                    SplashGate::Options{.clock = &clock, .kind = SplashKind::coffee}};

    GateFixture() { gate.resize(1366, 800); }

    // Runs the clock on in 16 ms frames, as the screen would.
    void run(qint64 ms)
    {
        // The last step is cut to what remains, so the steps add up to exactly ms: 3499 is 218
        // frames of 16 and one of 11. Zero or less moves nothing.
        for (qint64 step = 16; ms > 0; ms -= step)
            clock.advance(std::min(step, ms));
    }

    // A widget without an opacity effect is drawn in full, hence 1.0.
    static double opacity(QWidget *widget)
    {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    }
};

// The marker tells a label that is not there from one whose text is empty, which the version line
// is at first.
QString text(QWidget &root, const char *key)
{
    auto *label = root.findChild<QLabel *>(QString::fromLatin1(key));
    return label ? label->text() : QStringLiteral("<missing>");
}

} // namespace

TEST(SplashGate, WithoutATapSwitchesAfter3500msAndFadesOver450ms)
{
    GateFixture f;
    ASSERT_NE(f.gate.splash(), nullptr);
    EXPECT_EQ(f.gate.splash()->kind(), SplashKind::coffee);

    // One millisecond short of the switch; the next single step must bring it.
    f.run(3499);
    EXPECT_FALSE(f.gate.isFinished());
    EXPECT_EQ(f.childrenMade, 0); // the child is not built while the splash shows
    EXPECT_EQ(f.gate.child(), nullptr);

    f.run(1);
    EXPECT_TRUE(f.gate.isFinished());
    EXPECT_EQ(f.childrenMade, 1);
    ASSERT_NE(f.gate.child(), nullptr);
    ASSERT_NE(f.gate.splash(), nullptr);
    EXPECT_DOUBLE_EQ(GateFixture::opacity(f.gate.child()), 0);
    EXPECT_DOUBLE_EQ(GateFixture::opacity(f.gate.splash()), 1);

    // Linear cross-fade; the splash keeps animating under it.
    const double sceneTime = f.gate.splash()->scene()->elapsedSeconds();
    // Half of the 450 ms in one step, so both opacities meet at 0.5.
    f.clock.advance(225);
    EXPECT_DOUBLE_EQ(GateFixture::opacity(f.gate.child()), 0.5);
    EXPECT_DOUBLE_EQ(GateFixture::opacity(f.gate.splash()), 0.5);
    EXPECT_GT(f.gate.splash()->scene()->elapsedSeconds(), sceneTime);

    // At the fade's end the splash is gone and the child has lost its effect, not merely reached
    // opacity 1.
    f.clock.advance(225);
    EXPECT_EQ(f.gate.splash(), nullptr);
    EXPECT_EQ(f.gate.child()->graphicsEffect(), nullptr);
    EXPECT_EQ(f.childrenMade, 1);
}

TEST(SplashGate, FirstTapSwitchesAtOnceAndNothingLaterDoes)
{
    GateFixture f;
    // The child can count as visible at the end only if the gate itself is shown.
    f.gate.show();
    f.run(300);
    QTest::mouseClick(f.gate.splash(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_TRUE(f.gate.isFinished());
    EXPECT_EQ(f.childrenMade, 1);

    // A tap during the fade, and the end of the duration later, change nothing.
    QTest::mouseClick(f.gate.splash(), Qt::LeftButton, {}, QPoint(40, 40));
    f.run(100);
    EXPECT_DOUBLE_EQ(GateFixture::opacity(f.gate.child()), 100.0 / 450);
    // The clock ends at 300 + 100 + 3600 = 4000 ms, past both the fade and the 3500 ms at which an
    // untapped gate switches, so a second switch would show as a second child.
    f.run(3600);
    EXPECT_EQ(f.childrenMade, 1);
    EXPECT_EQ(f.gate.splash(), nullptr);
    EXPECT_TRUE(f.gate.child()->isVisible());
}

TEST(SplashGate, TapOnTheSceneCountsAsATapOnTheSplash)
{
    GateFixture f;
    f.gate.show();
    QTest::mouseClick(f.gate.splash()->scene(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(f.gate.isFinished());
}

TEST(SplashGate, EveryStartMayShowAnotherScene)
{
    std::set<SplashKind> seen;
    for (int i = 0; i < 60; ++i)
        seen.insert(randomSplashKind());
    // Even with just two kinds equally likely, sixty draws would all agree only once in 2^59 runs.
    EXPECT_GE(seen.size(), 2u);
}

TEST(SplashView, TextsInEnglishAndArabic)
{
    test::ManualFrameClock clock;
    SplashView english(SplashKind::pizza, true, &clock);
    EXPECT_EQ(text(english, "splash.caption"), QStringLiteral("Tossing the pizza…"));
    // No version yet: the line is empty, then it fills in without restarting the scene.
    EXPECT_EQ(text(english, "splash.version"), QString());
    clock.advance(500);
    english.setVersion(QStringLiteral("0.10.0+32"));
    EXPECT_EQ(text(english, "splash.version"), QStringLiteral("Version 0.10.0+32"));
    // Still the 500 ms run before the version was set; a restarted scene would read 0.
    EXPECT_DOUBLE_EQ(english.scene()->elapsedSeconds(), 0.5);

    SplashView arabic(SplashKind::register_, false, &clock);
    arabic.setVersion(QStringLiteral("0.10.0+32"));
    EXPECT_EQ(text(arabic, "splash.caption"), QStringLiteral("نعدّ النقود…"));
    EXPECT_EQ(text(arabic, "splash.version"), QStringLiteral("الإصدار 0.10.0+32"));
    EXPECT_EQ(arabic.scene()->kind(), SplashKind::register_);
    EXPECT_NE(arabic.findChild<QLabel *>(), nullptr);

    const std::vector<std::pair<SplashKind, QString>> captions{
        {SplashKind::scooter, QStringLiteral("Delivering your menu…")},
        {SplashKind::burger, QStringLiteral("Stacking your burgers…")},
        {SplashKind::coffee, QStringLiteral("Brewing a fresh start…")},
        {SplashKind::register_, QStringLiteral("Counting the coins…")}};
    for (const auto &[kind, caption] : captions)
        EXPECT_EQ(splashCaption(kind, true), caption);
    EXPECT_EQ(splashTitle(false), QStringLiteral("زارفو"));
}

TEST(SplashView, WholeScreenIntoArtefacts)
{
    test::ManualFrameClock clock;
    for (bool english : {true, false}) {
        for (SplashKind kind : {SplashKind::scooter, SplashKind::pizza}) {
            SplashView view(kind, english, &clock);
            view.setVersion(QStringLiteral("0.10.0+32"));
            // The same view takes both sizes in turn, so the second pass also checks that the
            // picture and texts move when a shown view shrinks.
            for (QSize size : {QSize(1366, 800), QSize(480, 640)}) {
                view.resize(size);
                view.show();
                clock.advance(700);
                const QString name =
                    QStringLiteral("%1-%2-%3x%4")
                        .arg(splashKindName(kind), english ? QStringLiteral("en") : QStringLiteral("ar"))
                        .arg(size.width())
                        .arg(size.height());
                EXPECT_TRUE(test::keepArtefact(view.grab().toImage(), QStringLiteral("splash-screen"), name));
                // The picture is at most 520 wide, of ratio 1.4, centred and on the screen.
                const QRectF box = view.scene()->pictureBox().translated(view.scene()->pos());
                // The box comes in the scene's coordinates and was shifted by the scene's position
                // to compare it with the view's own rectangle.
                EXPECT_TRUE(QRectF(view.rect()).contains(box)) << name.toStdString();
                EXPECT_NEAR(box.width() / box.height(), 1.4, 0.01);
                EXPECT_LE(box.width(), 520);
                // One pixel of slack leaves room for rounding to whole pixels.
                EXPECT_NEAR(box.center().x(), size.width() / 2.0, 1);
                // The texts sit below the picture.
                EXPECT_GT(view.findChild<QLabel *>(QStringLiteral("splash.caption"))->y(), box.bottom());
            }
        }
    }
}
