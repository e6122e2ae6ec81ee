#include "look/art/art_style.h"

#include <gtest/gtest.h>
#include <vector>

using namespace zarvo::art;

TEST(ArtStyle, TimeHelpersWrapAndEase)
{
    EXPECT_DOUBLE_EQ(frac(2.25), 0.25);
    EXPECT_DOUBLE_EQ(frac(-0.25), 0.75);
    // A decreasing position wraps round to the far end, never below zero.
    EXPECT_DOUBLE_EQ(wrap(-5, 512), 507);
    EXPECT_DOUBLE_EQ(wrap(1030, 512), 6);
    EXPECT_DOUBLE_EQ(clamp01(-1), 0);
    EXPECT_DOUBLE_EQ(clamp01(2), 1);

    EXPECT_NEAR(hump(0), 0, 1e-12);
    EXPECT_NEAR(hump(0.5), 1, 1e-12);
    EXPECT_NEAR(hump(3.5), 1, 1e-12);
    EXPECT_NEAR(hump(0.999999), 0, 1e-5);

    EXPECT_DOUBLE_EQ(bounceOut(0), 0);
    EXPECT_NEAR(bounceOut(1), 1, 1e-12);
    // The bounce dips below 1 after first reaching it.
    EXPECT_NEAR(bounceOut(1 / 2.75), 1, 1e-12);
    EXPECT_LT(bounceOut(1.5 / 2.75), 1);

    EXPECT_NEAR(easeOutBack(0), 0, 1e-12);
    EXPECT_NEAR(easeOutBack(1), 1, 1e-12);
    EXPECT_GT(easeOutBack(0.7), 1);
}

TEST(ArtStyle, SeededRandomRepeatsItsSequence)
{
    SeededRandom a(3);
    SeededRandom b(3);
    SeededRandom c(7);
    std::vector<double> first;
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const double x = a.next();
        EXPECT_EQ(x, b.next());
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 1);
        differs = differs || x != c.next();
        first.push_back(x);
    }
    EXPECT_TRUE(differs);
    // Not stuck: the numbers spread over the range.
    const auto [low, high] = std::minmax_element(first.begin(), first.end());
    EXPECT_LT(*low, 0.1);
    EXPECT_GT(*high, 0.9);
}
