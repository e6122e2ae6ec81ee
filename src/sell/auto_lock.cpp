#include "sell/auto_lock.h"

#include "data/app_database.h"

#include <QDebug>

namespace zarvo {

AutoLockNotifier::AutoLockNotifier(AppDatabase &database) : StateNotifier(0), m_database(database)
{
    try {
        const std::optional<QString> stored = database.getValue(key());
        bool ok = false;
        const int minutes = stored ? stored->toInt(&ok) : 0;
        if (ok && minutes != state())
            publish(minutes);
    } catch (const std::exception &error) {
        qWarning() << "Auto-lock minutes not loaded:" << error.what();
    }
}

void AutoLockNotifier::set(int minutes)
{
    // Stored first, so a setting that failed to save is not the one in force.
    m_database.setValue(key(), QString::number(minutes));
    publish(minutes);
}

} // namespace zarvo
