#include "root/locale_notifier.h"

#include "data/app_database.h"

namespace zarvo {

LocaleNotifier::LocaleNotifier(AppDatabase &database)
    : StateNotifier<QString>(QStringLiteral("en")), m_database(database)
{
    // The store answers at once; a failed read keeps English, as an absent value does.
    std::optional<QString> stored;
    try {
        stored = m_database.getValue(settingKey());
    } catch (const std::exception &) {
        return;
    }
    if (stored && *stored != state())
        publish(*stored);
}

void LocaleNotifier::toggle()
{
    set(state() == u"ar" ? QStringLiteral("en") : QStringLiteral("ar"));
}

void LocaleNotifier::set(const QString &languageCode)
{
    publish(languageCode);
    m_database.setValue(settingKey(), languageCode);
}

} // namespace zarvo
