#pragma once

#include <QColor>

#include <cstdint>

namespace zarvo {

// Colours by hue, chroma and tone (HCT): the hue and chroma of the CAM16 appearance model under the
// standard viewing conditions, and the tone as CIE L*. The till's colour schemes grow from one seed colour
// along tonal palettes in this space, as the material design 3 colour system does; Qt has no such generator.
struct Hct {
    double hue = 0;
    double chroma = 0;
    double tone = 0;

    static Hct fromArgb(std::uint32_t argb);
    // The sRGB colour closest to the request: the tone is kept, the chroma lowered until the colour exists.
    static std::uint32_t toArgb(double hue, double chroma, double tone);
};

// The CAM16 description of an sRGB colour under the standard viewing conditions (D65, 200/pi lux adapting
// luminance, L* 50 background, average surround).
struct Cam16 {
    double hue = 0;
    double chroma = 0;
    double j = 0;
    double q = 0;
    double m = 0;
    double s = 0;

    static Cam16 fromArgb(std::uint32_t argb);
};

// The colours of one hue and chroma at every tone (0 black to 100 white).
class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
    std::uint32_t tone(double tone) const { return Hct::toArgb(m_hue, m_chroma, tone); }
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

private:
    double m_hue;
    double m_chroma;
};

// The named colours of a scheme, light or dark.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceContainerLow, surfaceContainer, surfaceContainerHigh;
    QColor outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary;

    // The "tonal spot" scheme (the default variant, standard contrast) of a seed colour.
    static ColorScheme fromSeed(const QColor &seed, bool dark);
};

} // namespace zarvo
