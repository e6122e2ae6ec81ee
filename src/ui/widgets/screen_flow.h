#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace zarvo {

// Whether a screen or dialog may still act after a wait (a dialog, an approval, a store or network call): it
// exists, it still sits in its window and that window is open. A page that another page of the same window
// covers still counts as shown; a closed dialog, a screen taken out of its window or destroyed does not.
// After every wait a screen acts only while this holds, and otherwise stops quietly.
bool stillShown(const QWidget *widget);
template <class W> bool stillShown(const QPointer<W> &widget)
{
    return stillShown(static_cast<const QWidget *>(widget.data()));
}

// Shows a snack bar over the screen's window in place of the one on screen.
void showSnack(QWidget *screen, const QString &message, int milliseconds = 4000);
// Removes the snack bar on the screen's window, if any.
void hideSnack(QWidget *screen);

// What a screen does when its asynchronous action ends.
struct ActionHooks {
    // Shows the sentence of a failure the action left uncaught (inline, in a form or dialog). Without it the
    // sentence goes to a snack bar over the screen's window.
    std::function<void(const QString &sentence)> showError;
    // Runs after the action, however it ended, while the screen exists: clears the busy flag.
    std::function<void()> finished;
};

// Starts a screen's asynchronous action without waiting for it. A failure the action leaves uncaught never
// reaches the event loop: it is logged ("Screen action failed: "), shown with errorText while the screen is still
// shown, and `finished` runs in every case. The action itself checks that its screen still exists after each
// wait.
void startAction(QWidget *screen, QCoro::Task<> action, ActionHooks hooks = {});

} // namespace zarvo
