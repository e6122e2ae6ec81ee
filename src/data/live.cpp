#include "data/live.h"

#include "data/app_database.h"

#include <QDebug>

namespace zarvo {

QString LiveBase::errorText() const
{
    if (!m_error)
        return {};
    try {
        std::rethrow_exception(m_error);
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

LiveBase::~LiveBase()
{
    if (m_store)
        m_store->removeWatcher(*this);
}

void LiveBase::refreshOnWritesTo(AppDatabase &database, const TableSet &tables, const WatchKeys &keys)
{
    // One store per value: a value that read two stores would be told by the first alone.
    Q_ASSERT(!m_store || m_store == &database);
    database.addWatcher(*this, tables, keys);
}

void LiveBase::refreshOnChangeOf(const LiveBase &input)
{
    connect(&input, &LiveBase::changed, this, [this] { refreshGuarded(); });
}

void LiveBase::refreshGuarded()
{
    try {
        refresh();
    } catch (...) {
        m_error = std::current_exception();
        qWarning().noquote() << "Watched value failed:" << errorText();
    }
}

bool LiveBase::recomputeGuarded()
{
    try {
        return recomputeSilently();
    } catch (...) {
        m_error = std::current_exception();
        qWarning().noquote() << "Watched value failed:" << errorText();
        return false;
    }
}

void LiveBase::notifyChanged()
{
    try {
        Q_EMIT changed();
    } catch (...) {
        // A listener failed: the value itself is sound, but whoever reads it next must hear of the failure.
        m_error = std::current_exception();
        qWarning().noquote() << "A watcher of a watched value failed:" << errorText();
    }
}

} // namespace zarvo
