#pragma once

#include "ui/widgets/common_controls.h"

#include <QPushButton>

namespace zarvo {

// A button of the common kinds whose icon and text sit centred side by side in either reading direction (the
// style sheet's own icon placement drifts apart in right-to-left layouts). Its text is set with
// `setIconButtonText`, which also names the button for accessibility; `textColor` is the colour of the text.
QPushButton *makeIconTextButton(ButtonKind kind, const QString &key, AppIcons icon, QWidget *parent = nullptr);
void setIconButtonText(QPushButton *button, const QString &text, const QColor &textColor);

} // namespace zarvo
