#pragma once

#include "ui/approval/approval_services.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zarvo {

// Who approved a guarded action: a supervisor of the till, or a back-office account (with the employee it is
// linked to, when there is one).
struct Approver {
    QString name;
    std::optional<std::int64_t> employeeId;
    bool operator==(const Approver &) const = default;
};

// Asks a supervisor to approve one action: with a supervisor's PIN, a manager's badge (scanned at any time), or,
// on a till without supervisors, a manager's back-office account. Closes with the approver, or with nothing on
// Cancel, Escape or when the till locks.
class SupervisorApprovalDialog : public QDialog {
    Q_OBJECT

public:
    // `actionLabel` is the action's display text; `detail` what exactly is asked ("" for nothing more).
    SupervisorApprovalDialog(ApprovalServices services, const QString &actionLabel, const QString &detail,
                             QWidget *parent = nullptr);

    // Shows the dialog over `parent` and waits for it; gives the approver, or none.
    static QCoro::Task<std::optional<Approver>> ask(QWidget *parent, ApprovalServices services, QString actionLabel,
                                                    QString detail);

    const std::optional<Approver> &approver() const { return m_approver; }
    // Managers with a PIN, by name: the ones offered as chips.
    const std::vector<Employee> &supervisors() const { return m_supervisors; }

    void approveWithPin();
    // Answers whether a manager's badge matched.
    bool approveWithBadge(const QString &code);
    void approveWithAccount();

private:
    QCoro::Task<> checkAccount(QString login, QString password);
    void choose(std::int64_t employeeId);
    void setError(const QString &text);
    void setBusy(bool busy);
    void finishWith(Approver approver);

    ApprovalServices m_services;
    std::vector<Employee> m_supervisors;
    std::optional<std::int64_t> m_chosen;
    std::map<std::int64_t, QPushButton *> m_chips;
    QLineEdit *m_pin = nullptr;
    QLineEdit *m_login = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_submit = nullptr;
    bool m_busy = false;
    std::optional<Approver> m_approver;
};

} // namespace zarvo
