/*
 * Finds a value by column name: a wrong or out-of-range hint only costs a scan, where the first
 * match wins.
 */
#include "data/sql_row.h"

namespace zarvo {

const SqlValue *SqlRow::find(const QString &name, int hint) const
{
    if (hint >= 0 && hint < size() && (*m_names)[size_t(hint)] == name)
        return &m_values[size_t(hint)];
    for (size_t i = 0; i < m_values.size(); ++i) {
        if ((*m_names)[i] == name)
            return &m_values[i];
    }
    return nullptr;
}

} // namespace zarvo
