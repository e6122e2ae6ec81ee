#include "look/art/chef_painter.h"
#include "support/artefacts.h"

#include <gtest/gtest.h>

using namespace zarvo;

namespace {

QImage frame(ChefMood mood, double seconds, int width = 420, const QColor &background = {})
{
    return test::paintImage(width, background,
                            [&](QPainter &painter, QSizeF size) { ChefPainter(mood).paint(painter, size, seconds); });
}

QString moodName(ChefMood mood)
{
    switch (mood) {
    case ChefMood::cooking:
        return QStringLiteral("cooking");
    case ChefMood::celebrating:
        return QStringLiteral("celebrating");
    case ChefMood::sad:
        return QStringLiteral("sad");
    }
    return {};
}

} // namespace

TEST(ChefPainter, PaintsEveryMoodIntoArtefacts)
{
    // Cooking: resting, the flick, the top of a flight, the landing sparkle, and the next foods in the air.
    const std::vector<std::pair<ChefMood, std::vector<double>>> moments{
        {ChefMood::cooking, {0, 0.42, 0.77, 1.23, 1.4 + 0.77, 2.8 + 0.6, 4.2 + 0.77, 3.2 + 0.05}},
        {ChefMood::celebrating, {0, 0.23, 1.0, 2.5}},
        {ChefMood::sad, {0, 0.8, 1.5, 3.2 + 0.05}},
    };
    for (const auto &[mood, times] : moments) {
        for (double t : times) {
            for (const auto &[theme, background] : {std::pair{QStringLiteral("light"), test::lightSurface},
                                                    {QStringLiteral("dark"), test::darkSurface}}) {
                const QString name = QStringLiteral("%1-%2-%3").arg(moodName(mood), theme).arg(t, 0, 'f', 2);
                EXPECT_TRUE(test::keepArtefact(frame(mood, t, 840, background), QStringLiteral("chef"), name))
                    << name.toStdString();
            }
        }
    }
}

TEST(ChefPainter, TossCycle)
{
    // At 0 the chef is at rest height and the first food, kind 0, lies in the pan.
    EXPECT_NEAR(ChefPainter::bob(ChefMood::cooking, 0), 0, 1e-12);
    const auto rest = ChefPainter::toss(0);
    EXPECT_EQ(rest.kind, 0);
    EXPECT_FALSE(rest.flying);
    EXPECT_EQ(rest.offset, QPointF(0, -6));
    EXPECT_NEAR(rest.armAngle, 0.12 - 0.42 * std::exp(-0.09 / 0.0098), 1e-12);

    // Each toss throws the next food; the kinds go round four.
    EXPECT_EQ(ChefPainter::toss(1.4).kind, 1);
    EXPECT_EQ(ChefPainter::toss(2.9).kind, 2);
    EXPECT_EQ(ChefPainter::toss(5.6).kind, 0);

    // At u = 0.55 the food is about 102 units above where it rests, turning.
    const auto high = ChefPainter::toss(0.55 * 1.4);
    EXPECT_TRUE(high.flying);
    EXPECT_NEAR(-(high.offset.y() + 6), 102.08, 0.01);
    EXPECT_NEAR(high.rotation, 2 * M_PI * 0.25 / 0.6, 1e-9);
    EXPECT_EQ(high.sparkle, 0);

    // The flick: the arm swings up hardest at u = 0.3.
    EXPECT_LT(ChefPainter::toss(0.3 * 1.4).armAngle, ChefPainter::toss(0.1 * 1.4).armAngle - 0.3);

    // Landing: a sparkle fades out as the food settles back in the pan.
    const auto landing = ChefPainter::toss((0.3 + 0.6 * 0.94) * 1.4);
    EXPECT_NEAR(landing.sparkle, 0.75, 1e-6);
    EXPECT_FALSE(ChefPainter::toss(0.95 * 1.4).flying);
}

TEST(ChefPainter, MoodsMoveTheChef)
{
    EXPECT_EQ(ChefPainter::bob(ChefMood::sad, 0.3), 2);
    // Celebrating hops 2.2 times a second, never below the rest height.
    EXPECT_NEAR(ChefPainter::bob(ChefMood::celebrating, 0.5 / 2.2), -10, 1e-9);
    EXPECT_NEAR(ChefPainter::bob(ChefMood::celebrating, 1 / 2.2), 0, 1e-9);
    EXPECT_TRUE(ChefPainter(ChefMood::sad).shouldRepaint(ChefPainter(ChefMood::cooking)));
    EXPECT_FALSE(ChefPainter(ChefMood::sad).shouldRepaint(ChefPainter(ChefMood::sad)));
}

TEST(ChefPainter, SadShowsNoSteamAndAStillLid)
{
    // Sad: nothing moves over the pot, so two moments paint the same pot area (x 270 to 400, above the counter).
    const QRect pot(270, 100, 130, 128);
    EXPECT_EQ(frame(ChefMood::sad, 0.3).copy(pot), frame(ChefMood::sad, 1.1).copy(pot));
    // Cooking: steam rises above the pot's lid.
    EXPECT_NE(frame(ChefMood::cooking, 0.3).copy(pot), frame(ChefMood::cooking, 1.1).copy(pot));
    // Celebrating throws confetti, which the other moods never show: count the confetti's blue.
    const auto blue = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += test::near(image.pixelColor(x, y), QColor(0x1E, 0x88, 0xE5), 20) ? 1 : 0;
        return count;
    };
    EXPECT_GT(blue(frame(ChefMood::celebrating, 0.7)), 20);
    EXPECT_EQ(blue(frame(ChefMood::cooking, 0.7)), 0);
}
