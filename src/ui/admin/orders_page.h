#pragma once

#include "data/live.h"
#include "data/sales_tables.h"

#include <QCoroTask>
#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zarvo {

class AdminPage;
class AppLocalizations;
class AppScope;
class Catalog;

// The orders page of the admin panel: one of the till's last thirty sessions (the picked one, else the first open
// one, else the newest), four figures over its paid orders and every order of it, live. A tap on an order opens
// its details, from where its receipt is printed again or, while its session is open, it is refunded.
class OrdersPage : public QWidget {
public:
    static constexpr int kSessionCount = 30;

    explicit OrdersPage(AppScope &scope, QWidget *parent = nullptr);

    // The session the page shows for this list (newest opened first) and pick.
    static std::optional<LocalSession> shownSession(const std::vector<LocalSession> &sessions,
                                                    const std::optional<QString> &picked);
    // "<back-office name>  ·  MM-dd HH:mm  ·  <cashier>  ·  open", without the parts a session lacks.
    static QString sessionText(const AppLocalizations &l10n, const LocalSession &session);

    const std::optional<LocalSession> &shown() const { return m_shown; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void fillPicker(const std::vector<LocalSession> &sessions);
    void follow(const std::optional<QString> &sessionUuid);
    void showOrders();
    QWidget *makeStats(const std::vector<LocalOrder> &orders, const QString &symbol);
    QWidget *makeOrderList(const std::vector<LocalOrder> &orders, const QString &symbol);
    QCoro::Task<> openDetails(LocalOrder order, LocalSession session);
    QString symbol() const;

    AppScope &m_scope;
    LivePtr<std::vector<LocalSession>> m_sessions;
    LivePtr<Catalog> m_catalog;
    LivePtr<std::vector<LocalOrder>> m_orders;
    QMetaObject::Connection m_ordersConnection;
    std::optional<QString> m_picked;
    std::optional<LocalSession> m_shown;
    AdminPage *m_page;
    QWidget *m_picker;
    QLabel *m_pickerLabel;
    QComboBox *m_sessionBox;
    QLabel *m_empty;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
};

// One order of the orders page: who took it and when, its lines and payments, its last upload error, and the
// ways to print it again and to refund it.
class OrderDetailsDialog : public QDialog {
public:
    // The result when the manager chose to refund the order.
    static constexpr int kRefund = 2;

    // `page` is where printing reports its outcome and asks its approval.
    OrderDetailsDialog(AppScope &scope, LocalOrder order, LocalSession session, QWidget *page);

    const LocalOrder &order() const { return m_order; }
    // Whether the order may be refunded from here: paid, not itself a refund, and its session still open.
    static bool offersRefund(const LocalOrder &order, const LocalSession &session);
    // "−12.5%  ·  <note>", the note or the discount alone, or nothing.
    static QString lineSubtitle(const LocalOrderLine &line);

private:
    void print();

    AppScope &m_scope;
    LocalOrder m_order;
    LocalSession m_session;
    QPointer<QWidget> m_page;
    QPushButton *m_print = nullptr;
};

// Starts the till's refund of `order` in `session` from the orders page.
QCoro::Task<> refundFromOrders(QWidget *page, LocalSession session, LocalOrder order);

} // namespace zarvo
