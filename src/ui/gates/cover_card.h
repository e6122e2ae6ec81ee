#pragma once

#include "ui/widgets/common_controls.h"

class QLabel;
class QPushButton;

namespace zarvo {

// The card of a screen that covers the till: a large icon, a title, a body text and one button, centred on the
// painted background. The screen fills the title and the body and connects the button.
struct CoverCard {
    QWidget *page = nullptr;
    QLabel *title = nullptr;
    QLabel *body = nullptr;
};
CoverCard makeCoverCard(AppIcons icon, const QString &bodyKey, QPushButton *button, int width);

} // namespace zarvo
