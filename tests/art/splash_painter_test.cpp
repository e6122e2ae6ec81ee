#include "look/art/splash_painter.h"
#include "support/artefacts.h"

#include <gtest/gtest.h>

using namespace zarvo;
using zarvo::test::at;
using zarvo::test::near;

namespace {

QImage frame(SplashKind kind, double seconds, int width = 420, const QColor &background = {})
{
    return test::paintImage(width, background,
                            [&](QPainter &painter, QSizeF size) { SplashPainter(kind).paint(painter, size, seconds); });
}

bool transparent(const QColor &colour)
{
    return colour.alpha() == 0;
}

const QColor ink(0x1E, 0x29, 0x3B);

} // namespace

// Every scene at a few telling moments, on a light and a dark surface, kept for a person to look at.
TEST(SplashPainter, PaintsEverySceneIntoArtefacts)
{
    const std::map<SplashKind, std::vector<double>> moments{
        {SplashKind::scooter, {0, 0.3, 0.9, 1.7}},         {SplashKind::burger, {0, 0.5, 1.0, 2.0, 2.4, 3.0}},
        {SplashKind::coffee, {0, 1.1, 2.15, 2.5, 3.2}},    {SplashKind::pizza, {0, 0.33, 0.65, 2.0, 3.9}},
        {SplashKind::register_, {0, 0.15, 0.6, 1.0, 1.5}},
    };
    for (const auto &[kind, times] : moments) {
        for (double t : times) {
            for (const auto &[theme, background] : {std::pair{QStringLiteral("light"), test::lightSurface},
                                                    {QStringLiteral("dark"), test::darkSurface}}) {
                const QImage image = frame(kind, t, 840, background);
                const QString name = QStringLiteral("%1-%2-%3").arg(splashKindName(kind), theme).arg(t, 0, 'f', 2);
                EXPECT_TRUE(test::keepArtefact(image, QStringLiteral("splash"), name)) << name.toStdString();
            }
        }
    }
}

TEST(SplashPainter, SameTimeSamePictureAndScalesWithWidth)
{
    for (SplashKind kind : allSplashKinds) {
        EXPECT_EQ(frame(kind, 1.234), frame(kind, 1.234)) << toString(kind).toStdString();
        // Twice as wide is the same picture twice as large: sample the big one at double coordinates.
        const QImage small = frame(kind, 0.7, 420);
        const QImage large = frame(kind, 0.7, 840);
        int alike = 0;
        int total = 0;
        for (int y = 5; y < 295; y += 10) {
            for (int x = 5; x < 415; x += 10) {
                ++total;
                alike += near(small.pixelColor(x, y), large.pixelColor(2 * x, 2 * y), 60) ? 1 : 0;
            }
        }
        EXPECT_GT(alike, total * 95 / 100) << toString(kind).toStdString();
    }
}

TEST(SplashPainter, NamesAndRepaints)
{
    EXPECT_EQ(toString(SplashKind::scooter), QStringLiteral("SplashKind.scooter"));
    EXPECT_EQ(toString(SplashKind::register_), QStringLiteral("SplashKind.register"));
    EXPECT_FALSE(SplashPainter(SplashKind::pizza).shouldRepaint(SplashPainter(SplashKind::pizza)));
    EXPECT_TRUE(SplashPainter(SplashKind::pizza).shouldRepaint(SplashPainter(SplashKind::coffee)));
}

TEST(SplashPainter, ScooterStartsCentredWithTheFirstSpokePointingRight)
{
    const QImage image = frame(SplashKind::scooter, 0);
    // Front wheel at (205 + 66, 252): the spoke at angle 0 runs to the right of the hub's centre.
    EXPECT_TRUE(near(at(image, 278, 252), ink, 60));
    EXPECT_FALSE(near(at(image, 271, 246), ink, 60));
    // Not bobbing: the wheels and the body keep their resting places (the rear wheel's tyre bottom).
    EXPECT_FALSE(transparent(at(image, 125, 276)));
}

TEST(SplashPainter, BurgerBuildsLayerByLayer)
{
    // At 0 only the bottom bun is drawn, 220 units above its resting place (base line 36).
    const QImage start = frame(SplashKind::burger, 0);
    EXPECT_FALSE(transparent(at(start, 210, 23)));
    EXPECT_TRUE(transparent(at(start, 210, 232)));
    EXPECT_TRUE(transparent(at(start, 210, 0)));

    // From 1.92 s every layer rests: the bottom bun on the plate and the top bun's dome up to y 110.
    const QImage built = frame(SplashKind::burger, 2.0);
    EXPECT_FALSE(transparent(at(built, 210, 232)));
    EXPECT_FALSE(transparent(at(built, 210, 115)));
    EXPECT_TRUE(transparent(at(built, 210, 105)));

    // The face appears after 2.3 s and winks (right eye shut) between 2.8 and 3.2 s. Eyes sit at
    // (210 -+ 9.9, 143.6); the probe is above the middle, inside an open eye but off the closed line.
    const QImage noFace = frame(SplashKind::burger, 2.25);
    const QImage smiling = frame(SplashKind::burger, 2.7);
    const QImage winking = frame(SplashKind::burger, 3.0);
    EXPECT_FALSE(near(at(noFace, 219.9, 141.0), ink, 60));
    EXPECT_TRUE(near(at(smiling, 200.1, 141.0), ink, 60));
    EXPECT_TRUE(near(at(smiling, 219.9, 141.0), ink, 60));
    EXPECT_TRUE(near(at(winking, 200.1, 141.0), ink, 60));
    EXPECT_FALSE(near(at(winking, 219.9, 141.0), ink, 60));

    // The scene repeats every 3.6 s.
    EXPECT_EQ(frame(SplashKind::burger, 0.5), frame(SplashKind::burger, 4.1));
}

TEST(SplashPainter, CoffeeFillsTheCupThenStops)
{
    const QColor porcelainish(0xE8, 0xEC, 0xF0);
    // Empty at 0: the inside of the cup near its bottom is porcelain, not coffee.
    EXPECT_TRUE(near(at(frame(SplashKind::coffee, 0), 250, 240), porcelainish, 30));
    // Nearly full just before 2.2 s: brown there.
    const QColor full = at(frame(SplashKind::coffee, 2.15), 250, 240);
    EXPECT_LT(full.red(), 140);
    // The stream shows while pouring only: its middle lies right of the pot, above the cup.
    EXPECT_TRUE(near(at(frame(SplashKind::coffee, 1.0), 197, 96), QColor(0x6D, 0x4C, 0x41), 40));
    EXPECT_TRUE(transparent(at(frame(SplashKind::coffee, 2.3), 197, 96)));
    // The cup has stopped shaking by 3.4 s, so two later frames differ only by the hearts above the cup.
    const QImage a = frame(SplashKind::coffee, 3.5);
    const QImage b = frame(SplashKind::coffee, 3.7);
    EXPECT_EQ(a.copy(0, 140, 420, 160), b.copy(0, 140, 420, 160));
}

TEST(SplashPainter, PizzaRestsSquashedAtTheStart)
{
    const QImage image = frame(SplashKind::pizza, 0);
    // Centre (210, 230), radius 112 squashed to 0.42: the crust spans y 183 to 277.
    EXPECT_FALSE(transparent(at(image, 210, 186)));
    EXPECT_TRUE(transparent(at(image, 210, 179)));
    // Puffs over the hands at the catch: the leftmost at (90, 250).
    EXPECT_TRUE(near(at(image, 90, 250), QColor(255, 255, 255, 204), 20));
    EXPECT_TRUE(transparent(at(frame(SplashKind::pizza, 0.65), 90, 250)));
}

TEST(SplashPainter, RegisterDrawerAndDisplay)
{
    EXPECT_NEAR(SplashPainter::registerDrawer(0), 0, 1e-9);
    EXPECT_GT(SplashPainter::registerDrawer(0.15), 1); // overshoots while springing open
    EXPECT_NEAR(SplashPainter::registerDrawer(0.25), 1, 1e-9);
    EXPECT_NEAR(SplashPainter::registerDrawer(0.8), 1, 1e-9);
    EXPECT_NEAR(SplashPainter::registerDrawer(1.1), 0.5, 1e-9);
    EXPECT_NEAR(SplashPainter::registerDrawer(1.3), 0, 1e-9);
    EXPECT_NEAR(SplashPainter::registerDrawer(1.8 + 0.25), 1, 1e-9);

    EXPECT_EQ(SplashPainter::registerAmount(0), QStringLiteral("0.00"));
    EXPECT_EQ(SplashPainter::registerAmount(1), QStringLiteral("37.00"));
    EXPECT_EQ(SplashPainter::registerAmount(0.05), QStringLiteral("1.85"));
    // Just below a wrap the display is cut to 99.99, never rounded up to 100.00.
    EXPECT_EQ(SplashPainter::registerAmount(99.9999 / 37), QStringLiteral("99.99"));
    EXPECT_EQ(SplashPainter::registerAmount(100.0 / 37 + 1e-9), QStringLiteral("0.00"));

    // The first coin flies out to the left, (90, 176) at 0.8 s; no coin flies from 1.2 s to the cycle's end.
    EXPECT_FALSE(transparent(at(frame(SplashKind::register_, 0.8), 90, 176)));
    EXPECT_TRUE(transparent(at(frame(SplashKind::register_, 1.5), 90, 176)));
}
