#pragma once

#include "data/catalog_tables.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zarvo {

class AppScope;

// What the till shows while a cashier is signed in and the configuration has no open session: the opening cash on
// its number pad (the keyboard types into the focused field, the PIN's at first, never into the cash), who the session
// is for, that employee's PIN (or the device PIN on a till without employees) and notes. A signed-in manager can open
// it for another employee with the manager's own PIN; that writes an "open_override" record. "Forgot PIN?" opens the
// forgot-PIN dialog, after which the session opens without a PIN check. Whoever hosts the view replaces it once the
// session is open.
class OpenSessionView : public QWidget {
    Q_OBJECT

public:
    explicit OpenSessionView(AppScope &scope, QWidget *parent = nullptr);

    // The opening cash as typed on the pad ("" untouched).
    QString openingText() const { return m_cash; }

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void retranslate();
    void padKey(const QString &key);
    void refreshAmount();
    void refreshEmployees();
    void setBusy(bool busy);
    void setError(const QString &text);
    const std::vector<Employee> &employees() const;
    // The employee the session is for: the chosen one, else the signed-in cashier's employee.
    std::optional<Employee> who() const;
    void submit();
    // Opens the session; `verified` after the forgot-PIN dialog signed someone in (no PIN check).
    void open(bool verified);
    void forgotPin();
    QCoro::Task<> askForgotPin();

    AppScope &m_scope;
    QString m_cash;
    std::optional<Employee> m_chosen;
    bool m_busy = false;
    // Set once a session was opened from here: the view is about to go and opens nothing more.
    bool m_opened = false;
    QString m_error;

    QLabel *m_title = nullptr;
    QLabel *m_cashCaption = nullptr;
    QLabel *m_amount = nullptr;
    QLabel *m_cashierCaption = nullptr;
    QComboBox *m_cashier = nullptr;
    QLabel *m_pinCaption = nullptr;
    QLineEdit *m_pin = nullptr;
    QLabel *m_errorLine = nullptr;
    QLabel *m_notesCaption = nullptr;
    QLineEdit *m_notes = nullptr;
    QPushButton *m_submit = nullptr;
    QPushButton *m_forgot = nullptr;
};

} // namespace zarvo
