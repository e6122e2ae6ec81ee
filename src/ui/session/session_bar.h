#pragma once

#include "data/catalog_tables.h"
#include "data/sales_tables.h"

#include <QCoroTask>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace zarvo {

class AppScope;

// The strip at the top of the till home while a session is open: the session and its cashier, and every till
// action that is not about one order (new sale or takeaway, orders, refund, lock, cash in / out, open drawer,
// X report, kitchen consumption, change of cashier for managers, close session). Guarded actions ask the
// approval gate first and stop quietly when it refuses. A new value of the same session (after an upload, a change
// of its cashier) is drawn in place with `setSession`, so the dialogs opened from the bar stay.
class SessionBar : public QWidget {
public:
    SessionBar(AppScope &scope, LocalSession session, bool isManager, std::function<void()> onNewSale, bool retailMode,
               QWidget *parent = nullptr);

    const LocalSession &session() const { return m_session; }
    // A newer value of the session shown.
    void setSession(LocalSession session);

    // "<session name> · Opened by <name> · <time>" in the active language.
    static QString sessionText(const QWidget *context, const LocalSession &session);

private:
    void build();
    void refreshTexts();
    // Runs a bar action once at a time.
    void run(QPushButton *button, QCoro::Task<> action);
    // The refund dialog and the refund's payment; in retail mode a refund paid back leads on to the next sale, as
    // a paid sale does.
    QCoro::Task<> refund();
    QCoro::Task<> openDrawer();
    QCoro::Task<> xReport();
    QCoro::Task<> consumption();
    QCoro::Task<> closeSession();
    QCoro::Task<> changeCashier();

    AppScope &m_scope;
    LocalSession m_session;
    bool m_isManager;
    std::function<void()> m_onNewSale;
    bool m_retail;

    QLabel *m_sessionChip = nullptr;
    QLabel *m_cashierText = nullptr;
    QWidget *m_cashierChip = nullptr;
    QPushButton *m_newSale = nullptr;
};

// The choice of the session's next cashier: every till employee but the current one, by name.
class ChangeCashierDialog : public QDialog {
public:
    ChangeCashierDialog(const std::vector<Employee> &employees, std::optional<std::int64_t> current, QWidget *parent);
    const std::optional<Employee> &chosen() const { return m_chosen; }

private:
    std::optional<Employee> m_chosen;
};

} // namespace zarvo
