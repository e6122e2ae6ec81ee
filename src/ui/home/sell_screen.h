#pragma once

#include "data/catalog_tables.h"
#include "data/live.h"
#include "data/sales_tables.h"
#include "sell/cashier.h"
#include "sync/channel_worker.h"
#include "ui/floor/floors_data.h"
#include "ui/home/home_timer.h"
#include "waiter/waiter_server.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace zarvo {

class AppScope;
class FloorCard;
class LockScreen;
class NoticeBar;
class OpenSessionView;
class SessionBar;
class SyncChip;

// The till's home and the navigator's first route once the till is loaded. Locked, it is the lock screen alone;
// unlocked, the selling home: the app bar (company, notices, online and upload state, language, lock, admin),
// then the open-session view while no session is open, else the session bar and the floor plan with its open
// bills (restaurant) or the retail home. Every sale starts here. It owns the idle auto-lock, closes every screen,
// dialog and snack bar above it when the till locks, and announces the orders that arrive from the back office
// and from waiters' phones in 10-second snack bars over whichever till screen is in front.
//
// The body is made anew only when what it shows changes kind (the loading spinner, the open-session view, a session
// in restaurant or in retail mode), when another session or cashier role is shown, or when the language changes;
// never while a dialog opened from it is on screen (the rebuild waits for it to close). Any other change (the
// session row after an upload, the floors, the profile, the logo) is drawn in place.
class SellScreen : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The timers of the home and of its app bar; the scope's (`ScopeTimer::tillHome`) when empty.
        HomeTickers tickers;
        std::chrono::milliseconds noticePeriod{8000};
        std::chrono::milliseconds snackLife{10000};
    };
    enum class Showing { lock, loading, home };
    enum class Body { none, loading, openSession, restaurant, retail };

    SellScreen(AppScope &scope, Options options, QWidget *parent = nullptr);
    explicit SellScreen(AppScope &scope, QWidget *parent = nullptr);
    ~SellScreen() override;

    Showing showing() const { return m_showing; }
    Body body() const { return m_body; }
    // The floor shown in restaurant mode, if any.
    std::optional<std::int64_t> shownFloor() const;
    bool autoLockRunning() const;
    // The till home's title: the company name, else the configuration name, else the program's name.
    QString title() const;

    // Opens the order of a table, or a takeaway without one.
    QCoro::Task<> openOrder(std::optional<RestaurantTable> table);
    // Retail: opens the given parked sale, or an empty sale.
    QCoro::Task<> newSale(std::optional<LocalOrder> resume);

Q_SIGNALS:
    // After every change of what the home shows (for tests).
    void rebuilt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildHome();
    void scheduleUpdate();
    // Shows what the cashier, session, floors and mode call for.
    void applyState();
    void rebuildBody();
    void rebuildSession();
    // Whether a window opened from the body (a dialog, an approval) is on screen; each one found calls for another
    // look once it closes.
    bool bodyDialogOpen();
    // The floor chips and the plan of the shown floor, redrawn in the body in place.
    void refreshFloors();
    void retranslate();
    void cashierChanged();
    void closeEverythingAbove();
    void activity();
    void maybeAutoStart();
    // Kitchen sends recorded before the till last stopped whose printers never answered: asked about once a
    // session shows, until the cashier prints them again or says the kitchen has them.
    QCoro::Task<> askUnconfirmedKitchen();
    bool isTopRoute() const;
    QCoro::Task<> show(LocalOrder order, QString title);
    // The refund of a sale of the session; in retail mode a refund paid back leads on to the next sale.
    QCoro::Task<> refund(LocalSession session);
    QCoro::Task<std::optional<LocalOrder>> chooseBill(std::vector<LocalOrder> bills, int tableNumber,
                                                      const Cashier &cashier, QString sessionUuid,
                                                      std::int64_t tableId);
    void remoteOrder(const RemoteOrderEvent &event);
    void waiterOrder(const WaiterOrderEvent &event);
    void showOrderSnack(const QString &key, const QString &text, std::optional<QString> orderUuid,
                        const QString &title);
    void openFromSnack(const QString &orderUuid, const QString &title);
    void shortcut(const std::function<void(const LocalSession &)> &action);

    AppScope &m_scope;
    Options m_options;
    LivePtr<FloorsData> m_floors;
    LivePtr<bool> m_retail;
    LivePtr<std::optional<LocalSession>> m_session;
    std::unique_ptr<OneShot> m_autoLock;
    std::optional<std::int64_t> m_selectedFloor;
    bool m_autoStartDone = false;
    bool m_kitchenAnswered = false;
    QPointer<QDialog> m_kitchenDialog;
    bool m_scheduled = false;
    bool m_reportedSell = false;
    bool m_hadCashier = false;
    Showing m_showing = Showing::lock;
    Body m_body = Body::none;
    std::optional<QString> m_bodySession;
    bool m_bodyManager = false;
    // The body must be made anew at the next chance (the language changed).
    bool m_bodyStale = false;

    QStackedLayout *m_pages;
    QPointer<LockScreen> m_lock;
    QWidget *m_loading;
    QWidget *m_home;
    QLabel *m_badge;
    QLabel *m_title;
    QLabel *m_subtitle;
    NoticeBar *m_notices;
    SyncChip *m_sync;
    QPushButton *m_language;
    QPushButton *m_lockButton;
    QPushButton *m_admin;
    QLabel *m_footer;
    QVBoxLayout *m_bodyLayout;
    QPointer<QWidget> m_bodyWidget;
    QPointer<OpenSessionView> m_openSession;
    QPointer<SessionBar> m_sessionBar;
    QPointer<QWidget> m_floorChips;
    QPointer<QVBoxLayout> m_floorArea;
    QPointer<FloorCard> m_floorCard;
};

} // namespace zarvo
