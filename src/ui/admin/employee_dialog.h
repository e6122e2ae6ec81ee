#pragma once

#include "base/json.h"
#include "data/catalog_tables.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zarvo {

class AppScope;

// Creates or edits one employee: name, role, PIN and badge. "Save" and "Archive" go to the back office first; the
// store keeps what it answers, and the dialog closes once it has. A failure leaves everything typed in place, and
// so does an answer that did not take the PIN sent.
class EmployeeDialog : public QDialog {
    Q_OBJECT

public:
    EmployeeDialog(AppScope &scope, std::optional<Employee> employee, QWidget *parent = nullptr);

    const std::optional<Employee> &employee() const { return m_employee; }
    QString role() const { return m_role; }
    bool busy() const { return m_busy; }

private:
    void chooseRole(const QString &role);
    void submit(bool archive);
    void setBusy(bool busy);
    void setError(const QString &text);
    static QCoro::Task<> send(QPointer<EmployeeDialog> dialog, AppScope &scope, Json values,
                              std::optional<std::int64_t> id);

    AppScope &m_scope;
    std::optional<Employee> m_employee;
    // The id the back office gave a new employee whose PIN it did not take: saving again writes to it.
    std::optional<std::int64_t> m_savedId;
    QString m_role;
    bool m_busy = false;
    QLineEdit *m_name;
    QLineEdit *m_pin;
    QLineEdit *m_badge;
    QLabel *m_error;
    QPushButton *m_save;
    QPushButton *m_archive = nullptr;
    std::vector<std::pair<QString, QPushButton *>> m_roles;
};

// Opens the dialog over the context's window and waits until it closes.
QCoro::Task<> showEmployeeDialog(QWidget *context, AppScope &scope, std::optional<Employee> employee);

// The fixed label of a role code; any code that is not one of the three reads "Cashier".
QString roleLabel(const QWidget *context, const QString &role);

} // namespace zarvo
