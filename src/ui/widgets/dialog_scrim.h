#pragma once

class QWidget;

namespace zarvo {

// While a modal dialog is open, what lies behind it is dimmed: its window and every dialog it was opened from carry
// a veil in the theme's scrim colour, and the window just behind it shows the dialog's shadow. So the dialog in
// front always reads as a box of its own, whatever the theme. Installed once for the application; the theme's
// first application installs it.
void installDialogScrims();

// The veil over `window`, or null while no modal dialog stands over it.
QWidget *scrimOver(const QWidget *window);

} // namespace zarvo
