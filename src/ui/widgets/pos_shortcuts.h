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
// while its window is the active one (after a dialog closes), leaving a text field inside alone.
class PosShortcuts : public QWidget {
    Q_OBJECT

public:
    using Callbacks = std::map<ShortcutAction, std::function<void()>>;

    PosShortcuts(ShortcutsNotifier &settings, Callbacks callbacks, QWidget *child, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebind();
    void reclaimFocus();

    ShortcutsNotifier &m_settings;
    Callbacks m_callbacks;
    std::vector<QShortcut *> m_shortcuts;
};

} // namespace zarvo
