/*
 * Turns the waiter settings into three texts in the application database and back. Missing or
 * malformed texts are read as defaults instead of failing. A change is published to watchers first
 * and written afterwards, and from then on a load does nothing, so stored values cannot replace a
 * change already made.
 */
#include "waiter/waiter_settings.h"

#include "data/app_database.h"

#include <QDebug>

#include <exception>

namespace zarvo {

namespace {

bool flag(const std::optional<QString> &stored)
{
    return stored == QStringLiteral("1");
}

// A whole decimal number, else the default port.
int portOf(const std::optional<QString> &stored)
{
    if (!stored || stored->isEmpty())
        return WaiterSettings{}.port;
    for (qsizetype i = 0; i < stored->size(); ++i) {
        const QChar c = stored->at(i);
        // Only ASCII digits and one leading minus pass, so "+80", " 80" and Arabic-Indic digits
        // give the default, while "-5" comes out as -5.
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && c == QLatin1Char('-') && stored->size() > 1))
            return WaiterSettings{}.port;
    }
    bool ok = false;
    const int port = stored->toInt(&ok);
    // Digits alone do not guarantee an int: "99999999999" overflows the conversion and gives the
    // default port.
    return ok ? port : WaiterSettings{}.port;
}

} // namespace

WaiterSettingsNotifier::WaiterSettingsNotifier(AppDatabase &database, bool readNow)
    : StateNotifier<WaiterSettings>({}), m_database(database)
{
    if (!readNow)
        return;
    try {
        load();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Waiter settings unreadable:" << e.what();
    }
}

WaiterSettings WaiterSettingsNotifier::read(AppDatabase &database)
{
    WaiterSettings settings;
    settings.enabled = flag(database.getValue(enabledKey()));
    settings.port = portOf(database.getValue(portKey()));
    settings.autoKitchen = flag(database.getValue(autoKitchenKey()));
    settings.loaded = true;
    return settings;
}

void WaiterSettingsNotifier::load()
{
    if (m_changed)
        return;
    WaiterSettings stored = read(m_database);
    if (!m_changed)
        publish(stored);
}

void WaiterSettingsNotifier::update(std::optional<bool> enabled, std::optional<int> port,
                                    std::optional<bool> autoKitchen)
{
    WaiterSettings next = state();
    // All three keys are written below, so an unloaded state must be filled from the database
    // first. Otherwise a change of the port alone would store "0" over a stored "1" for enabled.
    if (!next.loaded && !m_changed) {
        // The fields not given keep their stored values: the read this change overtook happens first.
        try {
            next = read(m_database);
        } catch (const std::exception &e) {
            qWarning().noquote() << "Waiter settings unreadable:" << e.what();
        }
    }
    // Raised before publishing, so a load called by a watcher returns without reading the values
    // not yet overwritten.
    m_changed = true;
    next.loaded = true;
    if (enabled)
        next.enabled = *enabled;
    if (port)
        next.port = *port;
    if (autoKitchen)
        next.autoKitchen = *autoKitchen;
    publish(next);
    m_database.setValue(enabledKey(), next.enabled ? QStringLiteral("1") : QStringLiteral("0"));
    m_database.setValue(portKey(), QString::number(next.port));
    m_database.setValue(autoKitchenKey(), next.autoKitchen ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace zarvo
