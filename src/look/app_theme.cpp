/*
 * Turns one of five theme choices into the look of the program: a colour scheme grown from a seed
 * colour, a matrix that recolours images, and the palette and style sheet that carry the colours
 * to the widgets. `themeOf` builds a theme, `lerpTheme` mixes two, and `paletteOf` and
 * `styleSheetOf` translate the result for Qt. Both take the fill and ink of filled areas from the
 * same contrast test, so the two stay matched. `ThemeChoiceNotifier` holds the current choice,
 * reads it from the database on construction and writes it back on each `set`.
 */
#include "look/app_theme.h"

#include "data/app_database.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarvo {

namespace {

// Blends `color` at `opacity` over an opaque background into an opaque colour.
QColor blend(const QColor &color, double opacity, const QColor &background)
{
    // Each channel is rounded to the nearest whole number: 0xFFB300 at 0.28 over white gives (255,
    // 234, 184). Neither colour's alpha is read.
    const auto mix = [opacity](int over, int under) {
        return static_cast<int>(std::lround(over * opacity + under * (1.0 - opacity)));
    };
    return QColor(mix(color.red(), background.red()), mix(color.green(), background.green()),
                  mix(color.blue(), background.blue()));
}

// The alpha is written on the scale of 0 to 255, so 0.6 becomes 153 and 0.12 becomes 31. `opacity`
// replaces the colour's own alpha instead of multiplying it.
QString rgba(const QColor &c, double opacity = 1.0)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(static_cast<int>(std::lround(opacity * 255)));
}

// The opacity of a disabled control's text: plainly fainter than an enabled one's, still 3:1 on its ground.
constexpr double kDisabledInk = 0.6;
// The opacity of a disabled button's fill.
constexpr double kDisabledFill = 0.12;

QString hex(const QColor &c)
{
    // This form drops the alpha, so a translucent colour has to go through `rgba` instead.
    return c.name(QColor::HexRgb);
}

} // namespace

const AppThemeInfo &themeInfo(AppThemeChoice choice)
{
    // A row is found by the numeric value of the choice, so the rows must stay in the order of the
    // enumerators. A value past the last row makes `at` throw std::out_of_range.
    static const std::array<AppThemeInfo, 5> infos = {{
        {QColor(0xFF, 0xB3, 0x00), QColor(0x3E, 0x2A, 0x10), 0, false},
        {QColor(0x02, 0x88, 0xD1), QColor(0xFF, 0xFF, 0xFF), 170, false},
        {QColor(0x00, 0xA3, 0x6C), QColor(0xFF, 0xFF, 0xFF), 95, false},
        {QColor(0xD8, 0x1B, 0x60), QColor(0xFF, 0xFF, 0xFF), 290, false},
        {QColor(0xFF, 0xCA, 0x28), QColor(0x3E, 0x2A, 0x10), 0, true},
    }};
    return infos.at(static_cast<std::size_t>(choice));
}

std::array<AppThemeChoice, 5> allThemeChoices()
{
    // `themeChoiceFromName` searches this list, so a choice left out of it could be saved but not
    // read back.
    return {AppThemeChoice::sunshine, AppThemeChoice::ocean, AppThemeChoice::mint, AppThemeChoice::berry,
            AppThemeChoice::midnight};
}

QString themeChoiceName(AppThemeChoice choice)
{
    // These names are what the database stores. Changing one makes a setting saved under the old
    // name unknown, and the program then starts with the default theme.
    switch (choice) {
    case AppThemeChoice::sunshine:
        return QStringLiteral("sunshine");
    case AppThemeChoice::ocean:
        return QStringLiteral("ocean");
    case AppThemeChoice::mint:
        return QStringLiteral("mint");
    case AppThemeChoice::berry:
        return QStringLiteral("berry");
    case AppThemeChoice::midnight:
        return QStringLiteral("midnight");
    }
    // Reached only by a value that matches none of the cases above.
    return QStringLiteral("sunshine");
}

std::optional<AppThemeChoice> themeChoiceFromName(const QString &name)
{
    // Compares with the names `themeChoiceName` writes, so the two directions cannot drift apart.
    // The match is exact: "Ocean" is not found.
    for (AppThemeChoice choice : allThemeChoices())
        if (themeChoiceName(choice) == name)
            return choice;
    return std::nullopt;
}

AppTheme themeOf(AppThemeChoice choice)
{
    const AppThemeInfo &info = themeInfo(choice);
    AppTheme theme;
    theme.colors = ColorScheme::fromSeed(info.seed, info.dark);
    ColorScheme &c = theme.colors;
    // The scheme's generated primary is kept as the accent for text before the next line
    // overwrites it with the raw seed. Swapping the two lines would lose it.
    theme.accentText = c.primary;
    c.primary = info.seed;
    c.onPrimary = info.onPrimary;
    // The container is a tint of the seed, mixed into near-black for a dark theme and into white
    // for a light one. That is why its ink below is white in the first case and dark brown in the
    // second.
    c.primaryContainer =
        info.dark ? blend(info.seed, 0.35, QColor(0x1E, 0x1E, 0x1E)) : blend(info.seed, 0.28, QColor(Qt::white));
    c.onPrimaryContainer = info.dark ? QColor(Qt::white) : QColor(0x3E, 0x2A, 0x10);
    return theme;
}

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    // The clamp keeps a channel valid when `t` runs outside 0 to 1. Within the range halves round
    // up: from 0 to 255 at 0.5 gives 128.
    const auto mix = [t](int from, int to) {
        return std::clamp(static_cast<int>(std::lround(from + (to - from) * t)), 0, 255);
    };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

ColorScheme lerpColorScheme(const ColorScheme &a, const ColorScheme &b, double t)
{
    ColorScheme c;
    // A flag cannot be mixed, so it switches halfway; at exactly 0.5 it is already that of `b`.
    c.dark = t < 0.5 ? a.dark : b.dark;
    const auto each = [&](QColor ColorScheme::*member) { c.*member = lerpColor(a.*member, b.*member, t); };
    // Only the members listed here are mixed. A colour added to ColorScheme must be added here
    // too, or it keeps its default value in every mixed scheme.
    for (QColor ColorScheme::*member : {&ColorScheme::primary,
                                        &ColorScheme::onPrimary,
                                        &ColorScheme::primaryContainer,
                                        &ColorScheme::onPrimaryContainer,
                                        &ColorScheme::secondary,
                                        &ColorScheme::onSecondary,
                                        &ColorScheme::secondaryContainer,
                                        &ColorScheme::onSecondaryContainer,
                                        &ColorScheme::tertiary,
                                        &ColorScheme::onTertiary,
                                        &ColorScheme::tertiaryContainer,
                                        &ColorScheme::onTertiaryContainer,
                                        &ColorScheme::error,
                                        &ColorScheme::onError,
                                        &ColorScheme::errorContainer,
                                        &ColorScheme::onErrorContainer,
                                        &ColorScheme::surface,
                                        &ColorScheme::onSurface,
                                        &ColorScheme::surfaceVariant,
                                        &ColorScheme::onSurfaceVariant,
                                        &ColorScheme::surfaceContainerLow,
                                        &ColorScheme::surfaceContainer,
                                        &ColorScheme::surfaceContainerHigh,
                                        &ColorScheme::outline,
                                        &ColorScheme::outlineVariant,
                                        &ColorScheme::shadow,
                                        &ColorScheme::scrim,
                                        &ColorScheme::inverseSurface,
                                        &ColorScheme::onInverseSurface,
                                        &ColorScheme::inversePrimary})
        each(member);
    return c;
}

AppTheme lerpTheme(const AppTheme &a, const AppTheme &b, double t)
{
    // What is not a colour, such as the field radius and the button sizes, comes from `b` at once,
    // even at `t` = 0; only the colours move gradually.
    AppTheme theme = b;
    theme.colors = lerpColorScheme(a.colors, b.colors, t);
    theme.accentText = lerpColor(a.accentText, b.accentText, t);
    return theme;
}

ColorMatrix hueRotation(double degrees)
{
    const double r = degrees * std::numbers::pi / 180.0;
    const double cosA = std::cos(r), sinA = std::sin(r);
    // Four rows of five: the weights of red, green, blue and alpha, then an offset. In the first
    // three rows the weights add up to 1 at any angle, so greys keep their value while other
    // colours turn. At 0 degrees the cosine is 1 and the sine 0, which leaves the identity. The
    // last row passes the alpha through.
    return {0.213 + cosA * 0.787 - sinA * 0.213,
            0.715 - cosA * 0.715 - sinA * 0.715,
            0.072 - cosA * 0.072 + sinA * 0.928,
            0,
            0,
            0.213 - cosA * 0.213 + sinA * 0.143,
            0.715 + cosA * 0.285 + sinA * 0.140,
            0.072 - cosA * 0.072 - sinA * 0.283,
            0,
            0,
            0.213 - cosA * 0.213 - sinA * 0.787,
            0.715 - cosA * 0.715 + sinA * 0.715,
            0.072 + cosA * 0.928 + sinA * 0.072,
            0,
            0,
            0,
            0,
            0,
            1,
            0};
}

std::optional<ColorMatrix> artFilter(AppThemeChoice choice)
{
    const AppThemeInfo &info = themeInfo(choice);
    // The dark theme is tested first because its hue is 0 too, and the next test would leave it
    // without a filter. Its matrix dims and shifts towards blue: white becomes (102, 97, 155) and
    // black (0, 0, 12).
    if (info.dark)
        return ColorMatrix{0.3, 0.05, 0.05, 0, 0, 0.05, 0.28, 0.05, 0, 0, 0.08, 0.08, 0.4, 0, 12, 0, 0, 0, 1, 0};
    if (info.hueDegrees == 0)
        return std::nullopt;
    return hueRotation(info.hueDegrees);
}

QImage applyColorMatrix(const QImage &image, const ColorMatrix &m)
{
    // This format holds colours not multiplied by their alpha, which the matrix needs to treat
    // translucent pixels like opaque ones. The work is done on `out`, so the caller's image is
    // unchanged; a null image has no rows and comes back null.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // The pixel is read whole before it is written, so all four rows work from the
            // original channels.
            const QRgb p = line[x];
            const double in[4] = {double(qRed(p)), double(qGreen(p)), double(qBlue(p)), double(qAlpha(p))};
            int outC[4];
            for (int row = 0; row < 4; ++row) {
                const double v = m[row * 5] * in[0] + m[row * 5 + 1] * in[1] + m[row * 5 + 2] * in[2] +
                                 m[row * 5 + 3] * in[3] + m[row * 5 + 4];
                // Weights can be negative or add up to more than the range holds, so results are
                // cut to 0 to 255; otherwise they would spill into the neighbouring channel when
                // packed.
                outC[row] = std::clamp(static_cast<int>(std::lround(v)), 0, 255);
            }
            line[x] = qRgba(outC[0], outC[1], outC[2], outC[3]);
        }
    }
    return out;
}

double relativeLuminance(const QColor &color)
{
    // Undoes the sRGB transfer curve, since luminance is a weighted sum of linear light: a
    // straight line near black and a power curve above. The weights below add up to 1, so black
    // gives 0 and white 1. Alpha is ignored.
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    // The order of the arguments does not matter, as the lighter one always goes on top. The
    // result runs from 1 for equal luminance to 1.05 / 0.05 = 21 for black and white.
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor inkOn(const QColor &fill)
{
    // One of the two always reaches 4.5:1; black is the only dark ink for which that holds on every fill.
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    // The ratios of white and black against one fill multiply to 21, so the larger is at least the
    // square root of 21, about 4.58. White wins as soon as it reaches 4.5, even where black is
    // stronger: at a luminance of 0.18 white has 4.57 and black 4.6, and white is taken.
    const double onWhite = contrastRatio(white, fill);
    return onWhite >= 4.5 || onWhite >= contrastRatio(black, fill) ? white : black;
}

QColor filledFill(const AppTheme &theme)
{
    const ColorScheme &c = theme.colors;
    // The brand colour is used only if its own ink is readable on it. 0x3E2A10 on 0xFFB300 has
    // about 7.6:1 and keeps it; white on 0x0288D1 has about 3.9:1, so the accent takes its place.
    return contrastRatio(c.onPrimary, c.primary) >= 4.5 ? c.primary : theme.accentText;
}

QColor filledInk(const AppTheme &theme)
{
    const ColorScheme &c = theme.colors;
    // Must repeat the test of `filledFill` exactly, or the ink would belong to the other fill.
    return contrastRatio(c.onPrimary, c.primary) >= 4.5 ? c.onPrimary : inkOn(theme.accentText);
}

QColor chosenFill(const AppTheme &theme)
{
    return theme.accentText;
}

QColor disabledInk(const AppTheme &theme)
{
    QColor ink = theme.colors.onSurface;
    ink.setAlphaF(float(kDisabledInk));
    return ink;
}

QColor iconRing(const ColorScheme &colors)
{
    // A dark scheme needs a light ring to show against its surfaces; a light one gets a fixed dark
    // slate, the same for each light theme.
    return colors.dark ? colors.onSurfaceVariant : QColor(0x1E, 0x29, 0x3B);
}

QPalette paletteOf(const AppTheme &theme)
{
    const ColorScheme &c = theme.colors;
    QPalette p;
    p.setColor(QPalette::Window, c.surface);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.surfaceContainerLow);
    p.setColor(QPalette::AlternateBase, c.surfaceContainer);
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    p.setColor(QPalette::Button, c.surfaceContainerHigh);
    p.setColor(QPalette::ButtonText, c.onSurface);
    // The selection uses the same pair as filled buttons, so selected text keeps their contrast.
    p.setColor(QPalette::Highlight, filledFill(theme));
    p.setColor(QPalette::HighlightedText, filledInk(theme));
    p.setColor(QPalette::ToolTipBase, c.inverseSurface);
    p.setColor(QPalette::ToolTipText, c.onInverseSurface);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::BrightText, c.error);
    p.setColor(QPalette::Mid, c.outlineVariant);
    p.setColor(QPalette::Dark, c.outline);
    p.setColor(QPalette::Light, c.surfaceContainerLow);
    // The calls above without a group set the colour for all groups, the disabled one included.
    // These three must therefore come after them, or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, c.onSurfaceVariant);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.onSurfaceVariant);
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.onSurfaceVariant);
    return p;
}

// Controls pick their look by the "kind" property (filled, tonal, outlined, text, danger, numpad; error and hint
// lines), so screens compose controls and never set colours themselves.
QString styleSheetOf(const AppTheme &theme)
{
    const ColorScheme &c = theme.colors;
    QString s;
    // This rule matches every widget, labels inside coloured frames and buttons included. That is
    // why the chosen, notice and snack bar rules below set the colour of their labels explicitly.
    s += QStringLiteral("QWidget { color: %1; }\n").arg(hex(c.onSurface));
    // Each `arg` call fills the lowest markers still open: the first takes %1 and %2, the radius
    // %3 and the last %4 and %5. Reordering the calls would put values in the wrong places.
    s += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {"
                        " background: %1; border: 1px solid %2; border-radius: %3px; padding: 8px 10px;"
                        " selection-background-color: %4; selection-color: %5; }\n")
             .arg(hex(c.surfaceContainerLow), hex(c.outline))
             .arg(theme.fieldRadius)
             .arg(hex(filledFill(theme)), hex(filledInk(theme)));
    s += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid %1; }\n")
             .arg(hex(c.primary));
    // The base for every push button. The kinds below override only what they name, so they
    // inherit the rest, such as the 8px of padding above and below.
    s += QStringLiteral("QPushButton { border-radius: 20px; padding: 8px 20px; font-weight: 600;"
                        " background: transparent; color: %1; border: none; min-height: 24px; }\n"
                        "QPushButton:disabled { color: %2; }\n")
             .arg(hex(theme.accentText), rgba(c.onSurface, kDisabledInk));
    // In a style sheet min-height measures the content without its padding. The 16 taken off is
    // the inherited 8px above and 8px below, so a theme height of 56 is written as 40 and the
    // button still comes out 56 high.
    s += QStringLiteral("QPushButton[kind=\"filled\"] { background: %1; color: %2; min-height: %3px;"
                        " font-size: %4px; font-weight: 700; }\n"
                        "QPushButton[kind=\"filled\"]:hover { background: %5; }\n"
                        "QPushButton[kind=\"filled\"]:disabled { background: %6; color: %7; }\n")
             .arg(hex(filledFill(theme)), hex(filledInk(theme)))
             .arg(theme.filledButtonMinHeight - 16)
             .arg(theme.filledButtonFontPx)
             .arg(hex(filledFill(theme).lighter(108)), rgba(c.onSurface, kDisabledFill),
                  rgba(c.onSurface, kDisabledInk));
    s += QStringLiteral("QPushButton[kind=\"tonal\"] { background: %1; color: %2; }\n"
                        "QPushButton[kind=\"tonal\"]:hover { background: %3; }\n")
             .arg(hex(c.secondaryContainer), hex(c.onSecondaryContainer), hex(c.secondaryContainer.darker(106)));
    s += QStringLiteral("QPushButton[kind=\"outlined\"] { border: 1px solid %1; color: %2; }\n")
             .arg(hex(c.outline), hex(theme.accentText));
    // What a chosen choice holds (the payment line's name, amount and remove mark) takes its ink too.
    s += QStringLiteral("QPushButton[kind=\"chosen\"] { background: %1; color: %2; border: 1px solid %1; }\n"
                        "QPushButton[kind=\"chosen\"] QLabel, QPushButton[kind=\"chosen\"] QPushButton {"
                        " color: %2; background: transparent; }\n"
                        "QPushButton[kind=\"chosen\"] QPushButton:disabled { color: %3; }\n")
             .arg(hex(chosenFill(theme)), hex(inkOn(chosenFill(theme))), rgba(inkOn(chosenFill(theme)), 0.6));
    s += QStringLiteral("QPushButton[kind=\"danger\"] { background: %1; color: %2; }\n")
             .arg(hex(c.error), hex(c.onError));
    s += QStringLiteral("QPushButton[kind=\"numpad\"] { background: %1; color: %2; border-radius: 14px;"
                        " font-size: 22px; font-weight: 700; padding: 0; }\n"
                        "QPushButton[kind=\"numpad\"]:pressed { background: %3; }\n")
             .arg(hex(c.secondaryContainer), hex(c.onSecondaryContainer), hex(c.secondaryContainer.darker(112)));
    // A button that cannot be used looks it whatever its kind: its own fill and ink give way to the faint ones of a
    // disabled filled button (an outline to a faint one), so it never reads as a button to tap. After the kinds'
    // own rules, which would otherwise win.
    s += QStringLiteral("QPushButton[kind=\"tonal\"]:disabled, QPushButton[kind=\"danger\"]:disabled,"
                        " QPushButton[kind=\"numpad\"]:disabled { background: %1; color: %2; }\n"
                        "QPushButton[kind=\"outlined\"]:disabled { border-color: %1; color: %2; }\n")
             .arg(rgba(c.onSurface, kDisabledFill), rgba(c.onSurface, kDisabledInk));
    // The fill is slightly translucent, so what lies behind the card shows through faintly. A
    // scheme without a valid `outlineVariant` falls back to `onSurface` for the border.
    s += QStringLiteral("QFrame[kind=\"card\"] { background: %1; border: 1px solid %2; border-radius: 18px; }\n")
             .arg(rgba(c.surface, 0.85), rgba(c.outlineVariant.isValid() ? c.outlineVariant : c.onSurface, 0.5));
    s += QStringLiteral("QLabel[kind=\"sectionTitle\"] { font-size: 22px; font-weight: 700; }\n");
    s += QStringLiteral("QLabel[kind=\"error\"] { color: %1; font-weight: 700; }\n").arg(hex(c.error));
    s += QStringLiteral("QLabel[kind=\"hint\"] { color: %1; font-size: 12px; }\n").arg(hex(c.onSurfaceVariant));
    // A notice inside a screen: something to act on before going on (the payment screen's dishes the kitchen has not
    // had), and the same once an attempt failed.
    s += QStringLiteral("QFrame[kind=\"notice\"] { background: %1; border-radius: 12px; }\n"
                        "QFrame[kind=\"notice\"] QLabel { color: %2; }\n"
                        "QFrame[kind=\"noticeFailed\"] { background: %3; border-radius: 12px; }\n"
                        "QFrame[kind=\"noticeFailed\"] QLabel { color: %4; }\n")
             .arg(hex(c.tertiaryContainer), hex(c.onTertiaryContainer), hex(c.errorContainer), hex(c.onErrorContainer));
    s += QStringLiteral("QFrame[kind=\"chip\"] { background: %1; border: 1px solid %2; border-radius: 8px; }\n")
             .arg(hex(c.surfaceContainerLow), hex(c.outlineVariant));
    // `snackBarFace` shares only the fill and the corners; the label and button colours apply
    // inside `snackBar` alone.
    s += QStringLiteral(
             "QFrame[kind=\"snackBar\"], QFrame[kind=\"snackBarFace\"] { background: %1; border-radius: 4px; }\n"
             "QFrame[kind=\"snackBar\"] QLabel { color: %2; }\n"
             "QFrame[kind=\"snackBar\"] QPushButton { color: %3; }\n")
             .arg(hex(c.inverseSurface), hex(c.onInverseSurface), hex(c.inversePrimary));
    // A dialog's edge shows against whatever lies behind it, the dimmed window or another dialog.
    s += QStringLiteral("QDialog { background: %1; border: 1px solid %2; }\n")
             .arg(hex(c.surfaceContainerHigh), hex(c.outline));
    s += QStringLiteral("QToolTip { background: %1; color: %2; border: none; padding: 4px; }\n")
             .arg(hex(c.inverseSurface), hex(c.onInverseSurface));
    return s;
}

ThemeChoiceNotifier::ThemeChoiceNotifier(AppDatabase &database)
    : StateNotifier<AppThemeChoice>(AppThemeChoice::sunshine), m_database(database)
{
    // The store answers at once; a failed read keeps the default, as an absent value does.
    std::optional<QString> stored;
    try {
        stored = m_database.getValue(settingKey());
    } catch (const std::exception &) {
        return;
    }
    if (!stored)
        return;
    // An unknown name is treated like an absent one. The default is already the state, so it is
    // not published again.
    if (const auto choice = themeChoiceFromName(*stored); choice && *choice != state())
        publish(*choice);
}

void ThemeChoiceNotifier::set(AppThemeChoice choice)
{
    // The new choice is published before it is written, so the look does not wait for the store.
    // It is saved by name, not by number, which is the form the constructor reads back.
    publish(choice);
    m_database.setValue(settingKey(), themeChoiceName(choice));
}

} // namespace zarvo
