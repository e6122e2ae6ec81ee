#pragma once

#include "data/catalog_tables.h"
#include "data/live.h"

#include <QWidget>

#include <vector>

class QPushButton;
class QVBoxLayout;

namespace zarvo {

class AdminPage;
class AppScope;

// The employees section of the admin panel: every stored employee with the role and whether a PIN and a badge are
// set, "New employee", and a tap on a row to edit it. The list follows the store live; saving needs the server.
class EmployeesPage : public QWidget {
    Q_OBJECT

public:
    explicit EmployeesPage(AppScope &scope, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    std::vector<Employee> employees() const;

    AppScope &m_scope;
    LivePtr<std::vector<Employee>> m_employees;
    AdminPage *m_page;
    QPushButton *m_new;
    QWidget *m_body;
    QVBoxLayout *m_bodyColumn;
    bool m_dialogOpen = false;
};

} // namespace zarvo
