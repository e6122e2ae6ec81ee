#pragma once

#include "look/shortcuts.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QWidget>

#include <map>

class QLabel;
class QPushButton;

namespace zarvo {

class AdminPage;
class AppScope;

// An on/off switch drawn in the colours of the theme in force: a rounded track with a round thumb that stands at
// the end side while on. Checkable; a click toggles it.
class SettingSwitch : public QAbstractButton {
    Q_OBJECT

public:
    SettingSwitch(const QString &key, const QString &accessibleName, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The keyboard shortcuts page of the admin panel: the on/off switch, one row per shortcut action with its key
// combination ("None" when unbound), "Change" (the capture dialog) and "Remove", and "Reset to defaults". Every
// change is stored at once through the shortcut settings, which the till screens follow.
class ShortcutsPage : public QWidget {
    Q_OBJECT

public:
    explicit ShortcutsPage(AppScope &scope, QWidget *parent = nullptr);

    // Opens the capture dialog for the action and assigns what it captures.
    QCoro::Task<> change(ShortcutAction action);

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Row {
        QWidget *row;
        QLabel *label;
        QLabel *chip;
        QPushButton *change;
        QPushButton *remove;
    };

    void refresh();
    void retranslate();

    AppScope &m_scope;
    AdminPage *m_page;
    QLabel *m_intro;
    QLabel *m_switchTitle;
    SettingSwitch *m_switch;
    std::map<ShortcutAction, Row> m_rows;
    QPushButton *m_reset;
    bool m_capturing = false;
};

} // namespace zarvo
