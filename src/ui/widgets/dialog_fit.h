#pragma once

#include <QScrollArea>
#include <QString>

class QDialog;

namespace zarvo {

// The part of a dialog that scrolls: as tall as its content wants while there is room for it, and giving way
// (down to a few lines) when the dialog must stay inside its window. The dialog's title and buttons stay outside
// it, always in reach.
class DialogBody : public QScrollArea {
public:
    explicit DialogBody(QWidget *content, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Keeps a dialog no taller than the window it stands over (its parent's window, or the screen when it has no
// parent): it takes the height its layout asks for up to that room, follows its content as that grows or
// shrinks, and stays inside the window. What gives way is its `DialogBody`; call once its layout is built.
void fitDialogToWindow(QDialog *dialog);

// The room a dialog over `window` may take: the window's height less a margin above and below.
int dialogRoom(const QWidget *window);

// Where a message raised over a screen shows: the topmost modal dialog that stands over the screen's window
// (the dialog in front of the person), else the screen's window.
QWidget *messageHost(QWidget *screen);

} // namespace zarvo
