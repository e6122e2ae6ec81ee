#pragma once

#include "sync/stale_sync_tracker.h"

#include <QCoroTask>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace zarvo {

class AppDatabase;
class Navigator;

// Covers every screen while the stale-sync guard locks selling: why, and "Sync now", which runs a master-data
// load of the profile's configuration in the loader screen, shown over this one. A completed load clears the
// guard, and the gate then takes this screen away.
class StaleSyncScreen : public QWidget {
    Q_OBJECT
public:
    using LoaderFactory = std::function<QWidget *(std::int64_t configId)>;

    StaleSyncScreen(StaleCause cause, AppDatabase &database, LoaderFactory makeLoader, QWidget *parent = nullptr);

    StaleCause cause() const { return m_cause; }
    void setCause(StaleCause cause);
    bool isSyncing() const { return m_syncing; }

    QCoro::Task<> sync();

    static QString bodyText(const QWidget *context, StaleCause cause);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    StaleCause m_cause;
    AppDatabase &m_database;
    LoaderFactory m_makeLoader;
    bool m_syncing = false;
    Navigator *m_navigator;
    QLabel *m_title = nullptr;
    QLabel *m_body = nullptr;
    QPushButton *m_sync = nullptr;
};

} // namespace zarvo
