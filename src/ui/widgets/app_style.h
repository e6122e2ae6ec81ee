#pragma once

#include "core/app_theme.h"

#include <QObject>

namespace zarvo {

// Puts a theme in force for every window: Qt's Fusion style drawn with the theme's palette and the one style
// sheet, so no screen sets colours of its own.
void applyAppTheme(AppThemeChoice choice);
// The theme in force (sunshine before any is applied).
AppThemeChoice currentAppTheme();

// Follows the stored choice: applies it now and after every change.
class ThemeApplier : public QObject {
public:
    explicit ThemeApplier(ThemeChoiceNotifier &notifier, QObject *parent = nullptr);
};

} // namespace zarvo
