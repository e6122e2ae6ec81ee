/*
 * Compares colour conversions, and the tones built on them, with reference figures. The tests
 * climb from Cam16 through Hct and a single palette to whole light and dark schemes. Hct also
 * serves as the measuring tool for the schemes, whose colours are converted back to read their
 * tone and chroma, so an error in it shows in the later tests too.
 */
#include "look/tonal_palette.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zarvo {
namespace {

// Reference values published with the material design 3 colour utilities.
struct CamCase {
    // Packed as alpha, red, green and blue from the highest byte down, as in QRgb.
    std::uint32_t argb;
    double hue, chroma, j, m, s, q;
};

TEST(Cam16, MatchesTheReferenceValues)
{
    // White has a small chroma of 2.869 and not 0, so a neutral colour must not be expected to
    // give zero.
    const CamCase cases[] = {
        {0xFFFF0000, 27.408, 113.357, 46.445, 89.494, 91.889, 105.988},
        {0xFF00FF00, 142.139, 108.410, 79.331, 85.587, 78.604, 138.520},
        {0xFF0000FF, 282.788, 87.230, 25.465, 68.867, 93.674, 78.481},
        {0xFFFFFFFF, 209.492, 2.869, 100.0, 2.265, 12.068, 155.521},
    };
    for (const CamCase &c : cases) {
        SCOPED_TRACE(c.argb);
        const Cam16 cam = Cam16::fromArgb(c.argb);
        EXPECT_NEAR(cam.hue, c.hue, 0.001);
        EXPECT_NEAR(cam.chroma, c.chroma, 0.001);
        EXPECT_NEAR(cam.j, c.j, 0.001);
        EXPECT_NEAR(cam.m, c.m, 0.001);
        EXPECT_NEAR(cam.s, c.s, 0.001);
        EXPECT_NEAR(cam.q, c.q, 0.001);
    }
    const Cam16 black = Cam16::fromArgb(0xFF000000);
    // Compared exactly, which also catches a NaN from a division by zero, as a NaN equals nothing.
    EXPECT_EQ(black.j, 0.0);
    EXPECT_EQ(black.chroma, 0.0);
}

TEST(Hct, ToneIsLstarAndColoursRoundTrip)
{
    const Hct blue = Hct::fromArgb(0xFF0000FF);
    EXPECT_NEAR(blue.hue, 282.788, 0.001);
    EXPECT_NEAR(blue.chroma, 87.230, 0.001);
    EXPECT_NEAR(blue.tone, 32.302, 0.001);
    for (std::uint32_t argb : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u, 0xFFFFB300u, 0xFF0288D1u}) {
        const Hct hct = Hct::fromArgb(argb);
        // No tolerance: the three values must lead back to the very same 8-bit channels, for a
        // grey as well as for saturated colours.
        EXPECT_EQ(Hct::toArgb(hct.hue, hct.chroma, hct.tone), argb) << std::hex << argb;
    }
}

TEST(TonalPalette, BlueMatchesTheReferenceTones)
{
    const Hct blue = Hct::fromArgb(0xFF0000FF);
    const TonalPalette palette(blue.hue, blue.chroma);
    // The ends are plain white and black. Blue's own tone is about 32.3, so its full colour falls
    // between the entries for 40 and 30.
    const std::pair<double, std::uint32_t> tones[] = {
        {100, 0xFFFFFFFF}, {95, 0xFFF1EFFF}, {90, 0xFFE0E0FF}, {80, 0xFFBEC2FF}, {70, 0xFF9DA3FF}, {60, 0xFF7C84FF},
        {50, 0xFF5A64FF},  {40, 0xFF343DFF}, {30, 0xFF0000EF}, {20, 0xFF0001AC}, {10, 0xFF00006E}, {0, 0xFF000000},
    };
    for (const auto &[tone, argb] : tones)
        EXPECT_EQ(palette.tone(tone), argb) << "tone " << tone << " gave " << std::hex << palette.tone(tone);
}

TEST(ColorScheme, LightAndDarkTakeTheirTones)
{
    const ColorScheme light = ColorScheme::fromSeed(QColor(0x00, 0x00, 0xFF), false);
    const ColorScheme dark = ColorScheme::fromSeed(QColor(0x00, 0x00, 0xFF), true);
    // Tones of the primary palette: 40 and 100 in light, 80 and 20 in dark.
    EXPECT_NEAR(Hct::fromArgb(light.primary.rgb()).tone, 40, 0.5);
    // Tone 100 is white and can be compared exactly. The other tones pass through 8-bit channels,
    // hence their tolerance of 0.5.
    EXPECT_EQ(light.onPrimary.rgb(), 0xFFFFFFFFu);
    EXPECT_NEAR(Hct::fromArgb(dark.primary.rgb()).tone, 80, 0.5);
    EXPECT_NEAR(Hct::fromArgb(dark.onPrimary.rgb()).tone, 20, 0.5);
    // The seed has a chroma of 87.230, so the primary palette takes the hue of the seed but not
    // its full strength.
    EXPECT_NEAR(Hct::fromArgb(light.primary.rgb()).chroma, 36, 1.0);
    EXPECT_GT(Hct::fromArgb(light.surface.rgb()).tone, 90);
    EXPECT_LT(Hct::fromArgb(dark.surface.rgb()).tone, 10);
}

} // namespace
} // namespace zarvo
