#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace zarvo {

class AppScope;

// Stands where the till's home goes: the lock screen while nobody is signed in, the open-session view while a
// cashier is signed in and the configuration has no open session, and the home page otherwise. A new lock screen
// is made at every lock. Pages are switched on the next turn of the event loop, so a screen that signs someone
// in or opens the session finishes its own work before it goes.
class LockGate : public QWidget {
    Q_OBJECT

public:
    enum class Showing { lock, openSession, home };
    using PageFactory = std::function<QWidget *(QWidget *parent)>;

    // `makeHome` makes the page shown once the till is open; without one a plain page with a "Lock" button.
    explicit LockGate(AppScope &scope, PageFactory makeHome = {}, QWidget *parent = nullptr);

    Showing showing() const { return m_showing; }
    QWidget *page() const { return m_page; }

    // The plain home: the till's name and a "Lock" button (key "sell.lock").
    static QWidget *plainHome(AppScope &scope, QWidget *parent);

private:
    Showing wanted() const;
    void scheduleUpdate();
    void switchPage();

    AppScope &m_scope;
    PageFactory m_makeHome;
    Showing m_showing = Showing::lock;
    QPointer<QWidget> m_page;
    bool m_scheduled = false;
};

} // namespace zarvo
