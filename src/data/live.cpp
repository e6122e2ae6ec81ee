#include "data/live.h"

#include "data/app_database.h"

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

void LiveBase::refreshOnWritesTo(AppDatabase &database, const TableSet &tables)
{
    connect(&database, &AppDatabase::tablesChanged, this, [this, tables](const TableSet &written) {
        if (written.intersects(tables))
            refresh();
    });
}

void LiveBase::refreshOnChangeOf(const LiveBase &input)
{
    connect(&input, &LiveBase::changed, this, [this] { refresh(); });
}

} // namespace zarvo
