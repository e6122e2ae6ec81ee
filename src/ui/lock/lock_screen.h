#pragma once

#include "data/catalog_tables.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;

namespace zarvo {

class AppScope;
class ScanListener;

// What the till shows while nobody is signed in. A cashier picks their tile and types their PIN, or scans their
// badge; a till without employees takes the device PIN. While the open session belongs to a cashier, only that
// cashier or a supervisor (a manager) can open the till, and a supervisor who opens another cashier's session is
// recorded ("supervisor_unlock"). The screen never keeps a cashier itself: every sign-in goes through the
// scope's CashierNotifier, and whoever hosts the screen replaces it once a cashier is signed in.
//
// A new screen is made at every lock: it preselects the last employee once, and starts without typed digits and
// with supervisor mode off.
class LockScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxPinLength = 8;

    explicit LockScreen(AppScope &scope, QWidget *parent = nullptr);
    ~LockScreen() override;

    // The PIN after `key` ("0"-"9", "⌫") on `typed`: digits are appended as typed, up to `maxPinLength`, so PINs
    // that start with 0 can be typed; the point key does nothing.
    static QString applyPinKey(const QString &typed, const QString &key);

    QString typedPin() const { return m_pin; }
    std::optional<Employee> chosen() const { return m_chosen; }
    bool supervisorMode() const { return m_supervisor; }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // While the PIN is asked for, the keyboard's digits and Backspace work as the pad's keys and Enter unlocks.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The screen's state changed: shows it again.
    void refresh();
    void rebuildTiles(const std::vector<Employee> &shown);
    void key(const QString &key);
    void choose(std::optional<Employee> employee);
    void setSupervisorMode(bool on);
    void submit();
    void failed();
    // Answers whether a badge signed in.
    bool onScan(const QString &code);
    void forgotPin();
    // Writes the record of a supervisor who opens another cashier's session, for `signingIn`; empty when a
    // sign-in of that employee is not to be recorded.
    std::function<void()> supervisorRecord(const Employee &signingIn) const;

    const std::vector<Employee> &employees() const;
    std::optional<Employee> sessionCashier() const;
    bool hasData() const;

    AppScope &m_scope;
    std::optional<Employee> m_chosen;
    bool m_preselected = false;
    QString m_pin;
    bool m_wrongPin = false;
    bool m_supervisor = false;
    bool m_reported = false;

    QWidget *m_card = nullptr;
    QLabel *m_loading = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_tilesPage = nullptr;
    QGridLayout *m_tilesGrid = nullptr;
    QLabel *m_scanHint = nullptr;
    QPushButton *m_backTo = nullptr;
    QWidget *m_pinPage = nullptr;
    QLabel *m_ownerNote = nullptr;
    QLabel *m_dots = nullptr;
    QLabel *m_wrong = nullptr;
    QPushButton *m_left = nullptr;
    QPushButton *m_unlock = nullptr;
    QLabel *m_deviceNote = nullptr;
    QPushButton *m_forgot = nullptr;
    ScanListener *m_scans = nullptr;
};

} // namespace zarvo
