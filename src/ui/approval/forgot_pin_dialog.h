#pragma once

#include "ui/approval/approval_services.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace zarvo {

// Opens the locked till for someone without their own PIN: a manager confirms the cashier with the manager's own
// PIN ("approval", offered while a manager has a PIN), or the person signs in with their back-office account
// ("password", checked online). While the open session belongs to a cashier, the approval way opens the till
// only for that cashier, and the password way takes only that cashier's own account or a manager's. Signs the
// confirmed person in (in place of anyone signed in) and closes with true; closed any other way it gives false.
class ForgotPinDialog : public QDialog {
    Q_OBJECT

public:
    enum class Mode { approval, password };

    // `employee`: the session's cashier, or the one chosen on the lock screen, or the one a new session is for;
    // `employees`: the till's employees; `sessionOwned`: the open session has a cashier among them.
    ForgotPinDialog(ApprovalServices services, std::optional<Employee> employee, std::vector<Employee> employees,
                    bool sessionOwned, QWidget *parent = nullptr);

    // Shows the dialog over `parent` and waits; true when someone was signed in.
    static QCoro::Task<bool> ask(QWidget *parent, ApprovalServices services, std::optional<Employee> employee,
                                 std::vector<Employee> employees, bool sessionOwned);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    void submit();

private:
    // "Approve" or "Sign in", by the way chosen, in the language in force.
    void showSubmitText();
    QCoro::Task<> checkPassword(QString login, QString password);
    void submitApproval();
    void setError(const QString &text);
    void setBusy(bool busy);

    ApprovalServices m_services;
    std::optional<Employee> m_employee;
    std::vector<Employee> m_employees;
    bool m_sessionOwned;
    std::vector<Employee> m_approvers;
    // The cashiers the drop-down offers, in its order.
    std::vector<Employee> m_whoChoices;
    Mode m_mode = Mode::password;
    QPushButton *m_approvalChoice = nullptr;
    QPushButton *m_passwordChoice = nullptr;
    QStackedWidget *m_pages = nullptr;
    QComboBox *m_who = nullptr;
    QComboBox *m_manager = nullptr;
    QLineEdit *m_managerPin = nullptr;
    QLineEdit *m_login = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_submit = nullptr;
    bool m_busy = false;
};

} // namespace zarvo
