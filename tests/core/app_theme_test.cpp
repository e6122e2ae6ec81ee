/*
 * Checks how a theme choice becomes colours, an art filter, a style sheet and a palette, and how
 * the choice is stored. Most tests start from themeOf() or artFilter() and compare exact colours,
 * so a changed seed, blend share or rounding shows up here. The colour tests are pure computation;
 * only the notifier test touches a database, a temporary one that successive notifiers share to
 * show that the choice outlives the object that set it.
 */
#include "look/app_theme.h"

#include "support/temp_store.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

TEST(AppTheme, PrimaryColoursAreTheTillsOwn)
{
    const AppTheme ocean = themeOf(AppThemeChoice::ocean);
    EXPECT_EQ(ocean.colors.primary, QColor(0x02, 0x88, 0xD1));
    EXPECT_EQ(ocean.colors.onPrimary, QColor(Qt::white));
    EXPECT_FALSE(ocean.colors.dark);
    // 28 % of the seed over white.
    EXPECT_EQ(ocean.colors.primaryContainer, QColor(184, 222, 242));
    EXPECT_EQ(ocean.colors.onPrimaryContainer, QColor(0x3E, 0x2A, 0x10));

    const AppTheme midnight = themeOf(AppThemeChoice::midnight);
    EXPECT_TRUE(midnight.colors.dark);
    // The container below mixes this seed with the dark base: red is 0.35 * 255 + 0.65 * 30 =
    // 108.75, expected as 109.
    EXPECT_EQ(midnight.colors.primary, QColor(0xFF, 0xCA, 0x28));
    EXPECT_EQ(midnight.colors.onPrimary, QColor(0x3E, 0x2A, 0x10));
    // 35 % of the seed over #1E1E1E.
    EXPECT_EQ(midnight.colors.primaryContainer, QColor(109, 90, 34));
    EXPECT_EQ(midnight.colors.onPrimaryContainer, QColor(Qt::white));
    EXPECT_LT(midnight.colors.surface.lightness(), 40);
}

TEST(AppTheme, ArtFilters)
{
    // An empty optional means the art has no filter, so callers must test it before dereferencing.
    EXPECT_FALSE(artFilter(AppThemeChoice::sunshine));
    const auto ocean = artFilter(AppThemeChoice::ocean);
    ASSERT_TRUE(ocean);
    EXPECT_EQ(*ocean, hueRotation(170));
    const auto midnight = artFilter(AppThemeChoice::midnight);
    ASSERT_TRUE(midnight);
    // The matrix is four rows of five, row by row: index 14 is the constant added to blue, and
    // index 18 is alpha's own factor, where 1 keeps opacity.
    EXPECT_DOUBLE_EQ((*midnight)[0], 0.3);
    EXPECT_DOUBLE_EQ((*midnight)[14], 12);
    EXPECT_DOUBLE_EQ((*midnight)[18], 1);
}

TEST(AppTheme, HueRotationKeepsGreysAndTurnsColours)
{
    const ColorMatrix identity = hueRotation(0);
    const ColorMatrix expected = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_NEAR(identity[i], expected[i], 1e-9) << i;

    // This format stores colour not multiplied by alpha, so the half-transparent red keeps its
    // full 255 going into the filter.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(128, 128, 128, 255));
    image.setPixel(1, 0, qRgba(255, 0, 0, 200));
    const QImage turned = applyColorMatrix(image, hueRotation(120));
    // Grey survives a rotation because the coefficients in each colour row sum to 1.
    EXPECT_EQ(turned.pixel(0, 0), qRgba(128, 128, 128, 255));
    const QRgb red = turned.pixel(1, 0);
    EXPECT_GT(qGreen(red), qRed(red)); // red rotated towards green
    EXPECT_EQ(qAlpha(red), 200);

    const QImage dark = applyColorMatrix(image, *artFilter(AppThemeChoice::midnight));
    EXPECT_EQ(dark.pixel(0, 0), qRgba(51, 49, 84, 255)); // darkened and tinted blue
}

TEST(ThemeChoiceNotifier, StartsOnSunshineAndFollowsTheStoredName)
{
    test::TempStore store;
    {
        // The inner scope destroys this notifier, so the next one can learn of ocean only from the
        // database.
        ThemeChoiceNotifier first(store.db());
        EXPECT_EQ(first.state(), AppThemeChoice::sunshine);
        int changes = 0;
        QObject::connect(&first, &LiveBase::changed, [&] { ++changes; });
        first.set(AppThemeChoice::ocean);
        EXPECT_EQ(first.state(), AppThemeChoice::ocean);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(store.db().getValue(u"ui.theme"_qs), u"ocean"_qs);
    }
    EXPECT_EQ(ThemeChoiceNotifier(store.db()).state(), AppThemeChoice::ocean);
    // Stored names match by exact case; an unknown one falls back to sunshine.
    store.db().setValue(u"ui.theme"_qs, u"Ocean"_qs);
    EXPECT_EQ(ThemeChoiceNotifier(store.db()).state(), AppThemeChoice::sunshine);
}

TEST(AppTheme, StyleSheetCarriesTheScheme)
{
    const AppTheme theme = themeOf(AppThemeChoice::berry);
    const QString sheet = styleSheetOf(theme);
    // The search is case-sensitive, so the sheet must write its hex colours in lower case.
    EXPECT_TRUE(sheet.contains(u"#d81b60"_qs));
    EXPECT_EQ(paletteOf(theme).color(QPalette::Highlight), QColor(0xD8, 0x1B, 0x60));
}

TEST(AppTheme, ThemesBlendColourByColour)
{
    const AppTheme light = themeOf(AppThemeChoice::sunshine);
    const AppTheme dark = themeOf(AppThemeChoice::midnight);
    EXPECT_EQ(lerpTheme(light, dark, 0).colors.surface, light.colors.surface);
    EXPECT_EQ(lerpTheme(light, dark, 1).colors.surface, dark.colors.surface);
    EXPECT_EQ(lerpTheme(light, dark, 1).accentText, dark.accentText);

    const AppTheme half = lerpTheme(light, dark, 0.5);
    // Halves round up: channels 30 and 255 give 286 / 2 = 143, not 142.
    const auto midway = [](const QColor &a, const QColor &b) {
        return QColor((a.red() + b.red() + 1) / 2, (a.green() + b.green() + 1) / 2, (a.blue() + b.blue() + 1) / 2);
    };
    EXPECT_EQ(half.colors.surface, midway(light.colors.surface, dark.colors.surface));
    EXPECT_EQ(half.colors.inversePrimary, midway(light.colors.inversePrimary, dark.colors.inversePrimary));
    EXPECT_EQ(half.colors.onPrimaryContainer, midway(light.colors.onPrimaryContainer, dark.colors.onPrimaryContainer));
    // The scheme counts as dark from halfway on.
    EXPECT_FALSE(lerpTheme(light, dark, 0.49).colors.dark);
    EXPECT_TRUE(half.colors.dark);

    // Alpha blends like the other channels: 255 * 0.25 = 63.75, rounded to 64.
    EXPECT_EQ(lerpColor(QColor(0, 0, 0, 0), QColor(255, 255, 255, 255), 0.25), QColor(64, 64, 64, 64));
}

} // namespace
} // namespace zarvo
