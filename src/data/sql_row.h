#pragma once

#include "data/sql_value.h"

#include <memory>
#include <vector>

namespace zarvo {

// One result row of a query: the column names as SQLite reports them and the values.
class SqlRow {
public:
    SqlRow() = default;
    SqlRow(std::shared_ptr<const std::vector<QString>> names, std::vector<SqlValue> values)
        : m_names(std::move(names)), m_values(std::move(values))
    {
    }

    int size() const { return int(m_values.size()); }
    const QString &name(int index) const { return (*m_names)[size_t(index)]; }
    const SqlValue &at(int index) const { return m_values[size_t(index)]; }
    // The value under a name, or nullptr when the row has no such column.
    // `hint` is where the column is expected; it spares the search when the guess is right.
    const SqlValue *find(const QString &name, int hint = -1) const;
    // The value under a name, converted; throws DataError when the row has no such column.
    template <class T> T read(const QString &name) const;

    // Same column names and values (a watched result that read the same rows again is unchanged).
    bool operator==(const SqlRow &other) const
    {
        return m_values == other.m_values &&
               (m_names == other.m_names || (m_names && other.m_names && *m_names == *other.m_names));
    }

private:
    std::shared_ptr<const std::vector<QString>> m_names;
    std::vector<SqlValue> m_values;
};

} // namespace zarvo

#include "data/data_error.h"

namespace zarvo {

template <class T> T SqlRow::read(const QString &name) const
{
    const SqlValue *value = find(name);
    if (!value)
        throw DataError(QStringLiteral("The result has no column %1").arg(name));
    if constexpr (IsOptional<T>::value) {
        if (isNull(*value))
            return std::nullopt;
        return ColumnTraits<typename IsOptional<T>::Inner>::fromSql(*value);
    } else {
        if (isNull(*value))
            throw DataError(QStringLiteral("The column %1 is null").arg(name));
        return ColumnTraits<T>::fromSql(*value);
    }
}

} // namespace zarvo
