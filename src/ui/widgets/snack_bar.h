#pragma once

#include <QFrame>

namespace zarvo {

// Marks a figure or a control that messages must not cover (what is left to pay, a screen's main action): a message
// floating over its window stands clear of every such widget on screen (beside them at the foot, else above them), as
// it shows and whenever one of them shows, moves, grows or goes later (a screen that comes in under a message).
void keepClearOfMessages(QWidget *widget);
// Puts a floating message (a child of its window) at the window's foot, centred, `AppTheme::snackBarBottomInset`
// above the bottom edge; else at the foot's start or end corner, as wide as the room there (not below 280); else
// centred above what it would cover. `width` is the message's width from now on; 0 keeps the one it was placed with
// first (its width then). A placed message takes only the taps on its words and controls: a tap elsewhere on it
// reaches what lies beneath.
void placeMessage(QWidget *message, int width = 0);

// A short message at the bottom of a window that leaves by itself (or by its action).
class SnackBar : public QFrame {
public:
    static SnackBar *show(QWidget *window, const QString &message, int milliseconds = 4000);
    SnackBar(const QString &message, QWidget *parent);
};

} // namespace zarvo
