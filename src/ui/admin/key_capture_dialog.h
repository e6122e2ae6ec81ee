#pragma once

#include "look/shortcuts.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QKeyEvent;
class QLabel;

namespace zarvo {

// Waits for the key combination a manager presses for one shortcut action. It holds the keyboard while it is
// open and consumes every key event, so nothing reaches the page or the till behind it: key releases and
// repeats are ignored, Escape cancels, a modifier on its own waits for the key that goes with it, and any other
// key gives a combination (Meta is never recorded). A function key F1-F12, or a key with Ctrl or Alt, closes the
// dialog with it; anything else shows what is allowed and waits again.
class KeyCaptureDialog : public QDialog {
    Q_OBJECT

public:
    explicit KeyCaptureDialog(ShortcutAction action, QWidget *parent = nullptr);

    // Shows the dialog window-modal over `parent` and waits: the captured combination, or none when cancelled,
    // dismissed or closed by the till's lock.
    static QCoro::Task<std::optional<KeyCombo>> ask(QWidget *parent, ShortcutAction action);

    ShortcutAction action() const { return m_action; }
    const std::optional<KeyCombo> &captured() const { return m_captured; }
    // The error line under the prompt, or empty.
    QString errorText() const;

    // The combination a key press makes: its logical key with Ctrl, Shift and Alt as held (the keypad flag and
    // Meta left out); none for a modifier key alone.
    static std::optional<KeyCombo> comboOf(const QKeyEvent &event);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void keyDown(const QKeyEvent &event);
    void retranslate();

    ShortcutAction m_action;
    std::optional<KeyCombo> m_captured;
    bool m_refused = false;
    QLabel *m_title;
    QLabel *m_prompt;
    QLabel *m_error;
    QPushButton *m_cancel;
};

} // namespace zarvo
