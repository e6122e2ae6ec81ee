#pragma once

#include "data/live.h"
#include "data/sales_tables.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace zarvo {

class AppScope;

// How long the order screen's short messages stay, in milliseconds.
constexpr int kToastMilliseconds = 2000;

// The order screen's actions on the order as a whole, as one row for its app bar, left to right: "New bill" and
// "Move table" (a draft sale with a table), "Split bill" (a draft sale), the "Cancel order" icon (a draft) and the
// guests control (restaurant mode). Follows the order and the till mode by itself. Every write runs through `run`:
// a refused write shows its sentence for 2 seconds over the screen's window and leaves the order as it was.
//
// `screen` is the order screen the row belongs to: the actions check that it is still shown after every wait,
// replace it by a new one for a new bill (made by `makeScreen`, with the same title), push the payment screen
// above it for a split-off bill and close it once the order is cancelled.
class OrderActions : public QWidget {
public:
    using ScreenFactory = std::function<QWidget *(const QString &orderUuid, const QString &title)>;

    OrderActions(AppScope &scope, QWidget *screen, QString orderUuid, QString title, ScreenFactory makeScreen,
                 QWidget *parent = nullptr);

    // The actions, as the buttons start them; each ends quietly once the screen is gone.
    QCoro::Task<> newBill();
    QCoro::Task<> moveTable();
    QCoro::Task<> split();
    QCoro::Task<> cancelOrder();
    QCoro::Task<> changeGuests(int step);

    // Runs one write of the sales engine: a failure of the application's kinds (a sales rule, the back office, the
    // store) is shown with its sentence while the screen is shown; gives whether the write succeeded. Other
    // failures (programming errors) pass.
    bool run(const std::function<void()> &write);
    // Shows the text over the screen's window for 2 seconds, in place of the snack bar on screen.
    void toast(const QString &text);
    // Compact: the labelled actions show their icons alone (their names as tips), leaving the room to the title.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void refresh();
    void paintIcons();
    void start(const std::function<QCoro::Task<>()> &action);
    // Shows the failure when it is one of the application's kinds; gives false for any other, which the caller
    // passes on.
    bool showFailure(const std::exception_ptr &failure);

    AppScope &m_scope;
    QPointer<QWidget> m_screen;
    QString m_orderUuid;
    QString m_title;
    ScreenFactory m_makeScreen;
    LivePtr<LocalOrder> m_order;
    LivePtr<bool> m_retail;
    bool m_busy = false;
    bool m_compact = false;

    QPushButton *m_newBill = nullptr;
    QPushButton *m_moveTable = nullptr;
    QPushButton *m_split = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_guests = nullptr;
    QPushButton *m_fewer = nullptr;
    QPushButton *m_more = nullptr;
    QLabel *m_guestCount = nullptr;
};

} // namespace zarvo
