#pragma once

#include "data/state_notifier.h"
#include "look/tonal_palette.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QString>

#include <array>
#include <optional>

namespace zarvo {

class AppDatabase;

// The five colour themes of the till, in the order the device page lists them.
enum class AppThemeChoice { sunshine, ocean, mint, berry, midnight };

// A 4 × 5 colour matrix: rows give red, green, blue and alpha out of red, green, blue, alpha in and an offset
// in 0 to 255 units.
using ColorMatrix = std::array<double, 20>;

struct AppThemeInfo {
    QColor seed;
    QColor onPrimary;
    double hueDegrees;
    bool dark;
};

// The theme of one choice: its colour scheme and the few sizes the screens share.
struct AppTheme {
    ColorScheme colors;
    // The scheme's own primary (before the till's overrides): readable text on the surface for text and
    // outlined buttons, where a bright seed such as sunshine's amber would be too pale.
    QColor accentText;
    int snackBarWidth = 440;
    int snackBarBottomInset = 96;
    int filledButtonMinHeight = 52;
    int filledButtonFontPx = 16;
    int fieldRadius = 4;
    // The smallest text any screen draws (hints, captions): text that does not fit wraps or is elided, never
    // shrinks below this.
    int smallestTextPx = 12;
};

const AppThemeInfo &themeInfo(AppThemeChoice choice);
QString themeChoiceName(AppThemeChoice choice);
std::optional<AppThemeChoice> themeChoiceFromName(const QString &name);
std::array<AppThemeChoice, 5> allThemeChoices();

// The scheme grown from the choice's seed, with the primary colours set to the till's own.
AppTheme themeOf(AppThemeChoice choice);
// The filter for the background pictures, or none when they are shown as they are.
std::optional<ColorMatrix> artFilter(AppThemeChoice choice);
// Hue rotation by `degrees`, with the luminance weights of the W3C filter effects.
ColorMatrix hueRotation(double degrees);
// The picture passed through the matrix, pixel by pixel (alpha kept premultiplied-correct).
QImage applyColorMatrix(const QImage &image, const ColorMatrix &matrix);

// The colour `t` of the way from `a` to `b` (0 gives `a`, 1 gives `b`), channel by channel, alpha included.
QColor lerpColor(const QColor &a, const QColor &b, double t);
// Every colour of the scheme moved `t` of the way; a scheme is dark from halfway on when `b` is.
ColorScheme lerpColorScheme(const ColorScheme &a, const ColorScheme &b, double t);
// The theme `t` of the way from `a` to `b`: its colours move, its sizes are those of `b`.
AppTheme lerpTheme(const AppTheme &a, const AppTheme &b, double t);

// WCAG 2 relative luminance of an opaque colour (0 black to 1 white).
double relativeLuminance(const QColor &color);
// WCAG 2 contrast ratio of two opaque colours, from 1 (alike) to 21 (black on white); the order does not matter.
double contrastRatio(const QColor &a, const QColor &b);
// Text and glyphs drawn on `fill`: white where white reads there (4.5:1), otherwise black.
QColor inkOn(const QColor &fill);
// The background of filled buttons and selections: the primary colour where its text colour reads on it (4.5:1),
// otherwise the theme's readable accent (the seed's own darker tone); and the text drawn on it.
QColor filledFill(const AppTheme &theme);
QColor filledInk(const AppTheme &theme);
// The background of a chosen choice (a selected segment or chip): the theme's readable accent, which stands out
// from the surfaces the unchosen ones sit on; its text is `inkOn` of it.
QColor chosenFill(const AppTheme &theme);
// A disabled control's text: the surface's ink, plainly fainter than an enabled one's (its opacity as alpha), still
// 3:1 on the ground of a disabled button.
QColor disabledInk(const AppTheme &theme);
// The ring around the icons' discs: dark slate on light themes, a light tone on dark ones, so the disc stands
// out from the surface it is drawn on.
QColor iconRing(const ColorScheme &colors);

// The palette and the one style sheet every screen is drawn with.
QPalette paletteOf(const AppTheme &theme);
QString styleSheetOf(const AppTheme &theme);

// The chosen theme, stored under "ui.theme" by name. Starts on sunshine and takes the stored choice when it is
// read; an absent or unknown name keeps sunshine.
class ThemeChoiceNotifier : public StateNotifier<AppThemeChoice> {
public:
    static QString settingKey() { return QStringLiteral("ui.theme"); }

    explicit ThemeChoiceNotifier(AppDatabase &database);

    // Every watcher sees the new choice at once; then it is stored. A failed write reaches the caller.
    void set(AppThemeChoice choice);

private:
    AppDatabase &m_database;
};

} // namespace zarvo
