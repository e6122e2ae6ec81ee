/*
 * Measures the contrast between colours that are drawn on each other and fails where a pair stays
 * under its minimum. The pairs are listed once as functions of a theme, so one list serves all the
 * theme choices. The ratio and the choice of ink are first checked against known values, because
 * the later tests rest on them. The last test leaves the themes aside and tries the ink on a grid
 * of fills.
 */
#include "look/app_theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zarvo {
namespace {

TEST(ThemeContrast, RatiosFollowTheWcagFormula)
{
    // The formula is (lighter + 0.05) / (darker + 0.05) on relative luminance: 1.05 / 0.05 gives
    // 21, and equal colours give 1.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    // #767676 on white is the classic edge of 4.5:1.
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_EQ(inkOn(QColor(0x1E, 0x29, 0x3B)), QColor(Qt::white));
    EXPECT_EQ(inkOn(QColor(0xFF, 0xB3, 0x00)), QColor(Qt::black)) << "white on amber does not read";
}

// One colour drawn on another by the screens: a text or an icon on the surface it sits on.
struct Pair {
    // Appears only in the failure message, so it should tell the pair apart from the others in the
    // list.
    std::string what;
    // A function and not a colour, because the list is built before a theme is known to it.
    std::function<QColor(const AppTheme &)> ink;
    std::function<QColor(const AppTheme &)> ground;
    // The lowest ratio accepted; a pair that meets it exactly passes.
    double minimum;
};

// Text (4.5:1) and icons and state marks (3:1) as the style sheet and the painted controls put them together.
std::vector<Pair> pairs()
{
    using T = const AppTheme &;
    std::vector<Pair> list;
    const std::vector<std::pair<std::string, std::function<QColor(T)>>> surfaces = {
        {"page", [](T t) { return t.colors.surface; }},
        {"field and chip", [](T t) { return t.colors.surfaceContainerLow; }},
        {"dialog", [](T t) { return t.colors.surfaceContainerHigh; }},
    };
    const std::vector<std::pair<std::string, std::function<QColor(T)>>> texts = {
        {"text", [](T t) { return t.colors.onSurface; }},
        {"hint and placeholder", [](T t) { return t.colors.onSurfaceVariant; }},
        {"text button, outlined button and price", [](T t) { return t.accentText; }},
        {"error line", [](T t) { return t.colors.error; }},
    };
    // Each of the three surfaces gets four texts, the icon ring and the chosen fill, which makes
    // 18 pairs. A surface added above is covered without further changes.
    for (const auto &[surfaceName, surface] : surfaces) {
        for (const auto &[textName, text] : texts)
            list.push_back({textName + " on " + surfaceName, text, surface, 4.5});
        list.push_back({"icon ring on " + surfaceName, [](T t) { return iconRing(t.colors); }, surface, 3.0});
        // Compares two fills and not a text with its ground, hence the lower minimum of 3:1.
        list.push_back({"chosen choice beside unchosen on " + surfaceName, chosenFill, surface, 3.0});
    }
    list.push_back({"filled button and selection", filledInk, filledFill, 4.5});
    list.push_back({"tonal button and number pad", [](T t) { return t.colors.onSecondaryContainer; },
                    [](T t) { return t.colors.secondaryContainer; }, 4.5});
    // The ink is worked out from the fill itself, so a change to chosenFill moves both sides of
    // this pair.
    list.push_back({"chosen choice", [](T t) { return inkOn(chosenFill(t)); }, chosenFill, 4.5});
    list.push_back({"danger button", [](T t) { return t.colors.onError; }, [](T t) { return t.colors.error; }, 4.5});
    list.push_back({"primary container", [](T t) { return t.colors.onPrimaryContainer; },
                    [](T t) { return t.colors.primaryContainer; }, 4.5});
    list.push_back({"snack bar and tooltip", [](T t) { return t.colors.onInverseSurface; },
                    [](T t) { return t.colors.inverseSurface; }, 4.5});
    // Shares its ground with the snack bar text above, so a new inverseSurface has to suit both
    // inks.
    list.push_back({"snack bar action", [](T t) { return t.colors.inversePrimary; },
                    [](T t) { return t.colors.inverseSurface; }, 4.5});
    list.push_back({"table number on a table of the theme's colour", [](T t) { return inkOn(t.colors.primary); },
                    [](T t) { return t.colors.primary; }, 4.5});
    return list;
}

TEST(ThemeContrast, EveryTextAndIconReadsOnItsSurfaceInEveryTheme)
{
    for (const AppThemeChoice choice : allThemeChoices()) {
        const AppTheme theme = themeOf(choice);
        for (const Pair &pair : pairs()) {
            const QColor ink = pair.ink(theme), ground = pair.ground(theme);
            // A pair that falls short does not stop the loops, so one run names every failing
            // theme and pair with both colours.
            EXPECT_GE(contrastRatio(ink, ground), pair.minimum)
                << themeChoiceName(choice).toStdString() << ": " << pair.what << " " << ink.name().toStdString()
                << " on " << ground.name().toStdString();
        }
    }
}

// Tables come in the back office's colours; the number on each is readable whatever the colour.
TEST(ThemeContrast, TableNumbersReadOnEveryTableColour)
{
    // Steps of 51 reach 255 exactly, giving six values per channel and 216 fills, with black and
    // white among them.
    for (int red = 0; red < 256; red += 51)
        for (int green = 0; green < 256; green += 51)
            for (int blue = 0; blue < 256; blue += 51) {
                const QColor fill(red, green, blue);
                // The better of black and white always reaches about 4.58:1, the value at the
                // luminance where both are equal. A miss here therefore means that the weaker ink
                // was chosen.
                EXPECT_GE(contrastRatio(inkOn(fill), fill), 4.5) << fill.name().toStdString();
            }
}

} // namespace
} // namespace zarvo
