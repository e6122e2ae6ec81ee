#pragma once

#include <QString>

#include <functional>

class QAbstractButton;
class QWidget;

namespace zarvo {

class AppLocalizations;

// Keeps a window's texts in the language in force: runs `apply` now with the window's localisation, and again
// whenever the window hears a language change, after which the window also takes the application's layout
// direction. A dialog calls it once per group of texts it shows (its title, captions, buttons), so a dialog that
// stays open while the language changes reads like the screens behind it. `apply` lives as long as `window`.
void followLanguage(QWidget *window, std::function<void(const AppLocalizations &)> apply);

// Gives `button` a new text, which is also its accessible name.
void setButtonText(QAbstractButton *button, const QString &text);

} // namespace zarvo
