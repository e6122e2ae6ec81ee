#pragma once

#include <QString>

class QWidget;

namespace zarvo {

class AppLocalizations;

// The receipt templates' reference as the program shows it: the tags with their attributes, the placeholders and
// the data of every document and of each kind, as rich text in the active language.
QString templateGuideHtml(const AppLocalizations &l10n);

// Opens the reference in a window of its own over `parent` (key "templateGuide"); it closes with its button
// ("templateGuide.close") or the window's.
void showTemplateGuide(QWidget *parent);

} // namespace zarvo
