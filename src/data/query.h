#pragma once

#include "data/sql_value.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace zarvo {

// A filter, an ordering and a limit over one table. Columns are named by their SQL names and are
// checked against the table's declaration when the statement is built; values are always bound.
class Query {
public:
    enum class Op { Eq, EqNoCase, Ne, Lt, Le, Gt, Ge, In, NotIn, IsNull, IsNotNull };
    struct Condition {
        QString column;
        Op op;
        std::vector<SqlValue> values;
    };
    struct Order {
        QString column;
        bool descending;
    };

    template <class T> Query &eq(const QString &column, const T &value)
    {
        return add(column, Op::Eq, {toSqlValue(value)});
    }
    // Equal but for the case of the letters A to Z (SQLite's NOCASE); an index over the column with that
    // collation serves it.
    Query &eqNoCase(const QString &column, const QString &value)
    {
        return add(column, Op::EqNoCase, {toSqlValue(value)});
    }
    template <class T> Query &ne(const QString &column, const T &value)
    {
        return add(column, Op::Ne, {toSqlValue(value)});
    }
    template <class T> Query &lt(const QString &column, const T &value)
    {
        return add(column, Op::Lt, {toSqlValue(value)});
    }
    template <class T> Query &le(const QString &column, const T &value)
    {
        return add(column, Op::Le, {toSqlValue(value)});
    }
    template <class T> Query &gt(const QString &column, const T &value)
    {
        return add(column, Op::Gt, {toSqlValue(value)});
    }
    template <class T> Query &ge(const QString &column, const T &value)
    {
        return add(column, Op::Ge, {toSqlValue(value)});
    }
    template <class T> Query &in(const QString &column, const std::vector<T> &values)
    {
        return add(column, Op::In, bound(values));
    }
    template <class T> Query &notIn(const QString &column, const std::vector<T> &values)
    {
        return add(column, Op::NotIn, bound(values));
    }
    Query &isNull(const QString &column) { return add(column, Op::IsNull, {}); }
    Query &isNotNull(const QString &column) { return add(column, Op::IsNotNull, {}); }
    Query &orderBy(const QString &column, bool descending = false)
    {
        m_order.push_back({column, descending});
        return *this;
    }
    Query &limit(std::int64_t count)
    {
        m_limit = count;
        return *this;
    }

    const std::vector<Condition> &conditions() const { return m_conditions; }
    const std::vector<Order> &ordering() const { return m_order; }
    const std::optional<std::int64_t> &limitCount() const { return m_limit; }

private:
    Query &add(const QString &column, Op op, std::vector<SqlValue> values)
    {
        m_conditions.push_back({column, op, std::move(values)});
        return *this;
    }
    template <class T> static std::vector<SqlValue> bound(const std::vector<T> &values)
    {
        std::vector<SqlValue> result;
        result.reserve(values.size());
        for (const T &value : values)
            result.push_back(toSqlValue(value));
        return result;
    }

    std::vector<Condition> m_conditions;
    std::vector<Order> m_order;
    std::optional<std::int64_t> m_limit;
};

// Hands `visit` the values in consecutive slices short enough for one IN list each: well below SQLite's
// limit on bound parameters in one statement (999 in older builds).
template <class T, class F> void forEachInSlice(const std::vector<T> &values, F &&visit)
{
    constexpr std::size_t kSlice = 500;
    for (std::size_t start = 0; start < values.size(); start += kSlice) {
        const std::size_t end = std::min(values.size(), start + kSlice);
        visit(std::vector<T>(values.begin() + std::ptrdiff_t(start), values.begin() + std::ptrdiff_t(end)));
    }
}

} // namespace zarvo
