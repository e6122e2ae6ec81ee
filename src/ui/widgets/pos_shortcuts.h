#pragma once

#include "look/shortcuts.h"

#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QShortcut;

namespace zarvo {

// Wraps a screen and triggers its actions from their key combinations while the focus is inside it. The
// bindings follow the shortcut settings; the wrapper takes the focus back whenever it falls outside the screen
// while its window is the active one (after a dialog closes), leaving a text field inside alone. A press under way
// keeps the focus it gave until it is released: a control outside the screen (a message's action, an overlay's
// button) that lost the focus while held would no longer be down, and its release would do nothing.
class PosShortcuts : public QWidget {
    Q_OBJECT

public:
    using Callbacks = std::map<ShortcutAction, std::function<void()>>;

    PosShortcuts(ShortcutsNotifier &settings, Callbacks callbacks, QWidget *child, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebind();
    void reclaimFocus();
    // Takes the focus back once the press under way is released.
    void reclaimAfterRelease();

    ShortcutsNotifier &m_settings;
    Callbacks m_callbacks;
    std::vector<QShortcut *> m_shortcuts;
    bool m_awaitingRelease = false;
};

} // namespace zarvo
