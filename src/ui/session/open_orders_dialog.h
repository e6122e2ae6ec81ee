#pragma once

#include "data/catalog_tables.h"
#include "data/live.h"
#include "data/sales_tables.h"
#include "sync/ticker.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zarvo {

class AppDatabase;
class AppScope;
class Catalog;

// Lists the orders that keep a session from closing and lets the cashier open each one (to pay or empty it) or
// delete it. When none is left it says so in green and, 400 ms later, closes itself with Accepted, so that the
// close is tried again; "Close" (or Escape) closes it with Rejected.
//
// While an order is open the dialog is hidden and the order screen, with whatever it opens, runs in a page of its
// own above the close-session screen (`runFlow`): the way back to the first route that the receipt screen takes
// ends there, and the dialog shows again over a fresh list.
class OpenOrdersBlockDialog : public QDialog {
public:
    using TickerFactory = std::function<std::unique_ptr<Ticker>()>;
    static constexpr std::chrono::milliseconds selfCloseDelay{400};

    OpenOrdersBlockDialog(AppScope &scope, QString sessionUuid, QWidget *parent);
    ~OpenOrdersBlockDialog() override;

    // Shows the dialog over the screen and gives true when it closed itself because no blocking order is left,
    // false when the cashier closed it (or the till's lock did).
    static QCoro::Task<bool> ask(QWidget *screen, QString sessionUuid);

    // The drafts of the session that the sales engine will not let a close delete: those with lines and those
    // holding payments, oldest first.
    static std::vector<LocalOrder> blockingDrafts(AppDatabase &database, const QString &sessionUuid);

    // What times the self-close; tests hand in a manual ticker. Empty: a real timer.
    static void setTickerFactory(TickerFactory factory);

    // Reads the blocking orders and the tables again and redraws.
    void refresh();
    bool busy() const { return m_busy; }

private:
    void build();
    void redraw();
    QWidget *rowOf(const LocalOrder &order);
    QString placeOf(const LocalOrder &order) const;
    QCoro::Task<> openOrder(LocalOrder order);
    QCoro::Task<> deleteOrder(LocalOrder order);
    void selfClose();

    AppScope &m_scope;
    QString m_sessionUuid;
    std::optional<std::vector<LocalOrder>> m_orders;
    std::map<std::int64_t, RestaurantTable> m_tables;
    bool m_busy = false;
    bool m_away = false;
    bool m_selfCloseDue = false;
    LivePtr<Catalog> m_catalog;
    std::unique_ptr<Ticker> m_selfClose;

    QLabel *m_title = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_done = nullptr;
    QLabel *m_hint = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace zarvo
