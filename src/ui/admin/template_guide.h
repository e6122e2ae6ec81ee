#pragma once

#include <QString>

class QWidget;

namespace zarvo {

class AppLocalizations;

// The receipt templates' reference as the program shows it: the tags with their attributes, the placeholders and
// the data of every document and of each kind, as rich text in the active language.
QString templateGuideHtml(const AppLocalizations &l10n);

// Opens the reference in a window of its own over the window of `from` (key "templateGuide"); it closes with its
// button ("templateGuide.close"), the window's, or the admin panel that `from` lies in.
void showTemplateGuide(QWidget *from);

} // namespace zarvo
