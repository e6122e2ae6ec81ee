#pragma once

#include "data/state_notifier.h"

#include <QString>

namespace zarvo {

class AppDatabase;

// The idle minutes after which the till home locks itself; 0 or less means never.
class AutoLockNotifier : public StateNotifier<int> {
public:
    static QString key() { return QStringLiteral("lock.auto_minutes"); }

    // Starts at 0 and takes the stored minutes when they read as a whole number.
    explicit AutoLockNotifier(AppDatabase &database);

    // Published at once, then stored; a failed write throws after the new value is already in use.
    void set(int minutes);

private:
    AppDatabase &m_database;
};

} // namespace zarvo
