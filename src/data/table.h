#pragma once

#include "data/data_error.h"
#include "data/sql_row.h"
#include "data/sql_value.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zarvo {

// What a column declares besides its name and type.
struct ColumnOptions {
    std::optional<QString> defaultSql; // the default as an SQL literal
    bool autoIncrement = false;
};

ColumnOptions withDefault(const QString &text);
inline ColumnOptions withDefault(const char *text)
{
    return withDefault(QString::fromUtf8(text));
}
ColumnOptions withDefault(std::int64_t number);
inline ColumnOptions withDefault(int number)
{
    return withDefault(std::int64_t(number));
}
ColumnOptions withDefault(double number);
ColumnOptions withDefault(bool flag);
ColumnOptions autoIncrementKey();

struct ColumnDef {
    QString name;  // SQL name
    QString field; // field name of the row and change records
    ColumnType type = ColumnType::Text;
    bool nullable = false;
    ColumnOptions options;

    QString sqlType() const;
    // "CHECK (...)" for booleans, "PRIMARY KEY AUTOINCREMENT" for the auto-increment key, else empty.
    QString constraint() const;
    // The column's definition as it stands in CREATE TABLE and ALTER TABLE ... ADD COLUMN.
    QString definition() const;
};

QString quoteName(const QString &name);
QString camelCase(const QString &sqlName);

// What every table declares: name, columns in declaration order, key. Holds no rows.
class TableInfo {
public:
    const QString &name() const { return m_name; }
    const QString &rowClass() const { return m_rowClass; }
    const QString &companionClass() const { return m_companionClass; }
    const std::vector<ColumnDef> &columns() const { return m_columns; }
    const QStringList &primaryKey() const { return m_primaryKey; }

    // Index of a column, or -1.
    int columnIndex(const QString &name) const;
    // Throws std::invalid_argument for a name the table does not declare, so that only declared
    // names ever reach SQL text.
    const ColumnDef &column(const QString &name) const;
    // True when the key is one integer column, which is SQLite's row id.
    bool keyIsRowId() const;
    // Change records of tables without a row-id key carry an extra `rowid` field (never written).
    bool hasRowidField() const { return !keyIsRowId(); }
    bool isRequired(const ColumnDef &column) const;

    QString createSql() const;
    QString addColumnSql(const QString &column) const;

protected:
    TableInfo(QString name, QString rowClass, QString companionClass, QStringList primaryKey)
        : m_name(std::move(name)), m_rowClass(std::move(rowClass)), m_companionClass(std::move(companionClass)),
          m_primaryKey(std::move(primaryKey))
    {
    }

    QString m_name;
    QString m_rowClass;
    QString m_companionClass;
    std::vector<ColumnDef> m_columns;
    QStringList m_primaryKey;
};

// One column bound to its row-record field and its change-record field.
template <class Row, class Companion> struct ColumnBinding {
    ColumnDef def;
    std::function<SqlValue(const Row &)> get;
    std::function<void(Row &, const SqlValue &)> set;
    std::function<std::optional<SqlValue>(const Companion &)> change; // nullopt when absent
    std::function<void(const Row &, Companion &, bool nullToAbsent)> copy;
};

template <class Row, class Companion, class T>
ColumnBinding<Row, Companion> column(const char *name, T Row::*field, Value<T> Companion::*change,
                                     ColumnOptions options = {})
{
    ColumnBinding<Row, Companion> binding;
    binding.def.name = QString::fromUtf8(name);
    binding.def.field = camelCase(binding.def.name);
    binding.def.options = std::move(options);
    if constexpr (IsOptional<T>::value) {
        binding.def.type = ColumnTraits<typename IsOptional<T>::Inner>::type;
        binding.def.nullable = true;
        binding.set = [field](Row &row, const SqlValue &value) {
            if (isNull(value))
                row.*field = std::nullopt;
            else
                row.*field = ColumnTraits<typename IsOptional<T>::Inner>::fromSql(value);
        };
    } else {
        binding.def.type = ColumnTraits<T>::type;
        binding.set = [field](Row &row, const SqlValue &value) { row.*field = ColumnTraits<T>::fromSql(value); };
    }
    binding.get = [field](const Row &row) { return toSqlValue(row.*field); };
    binding.copy = [field, change](const Row &row, Companion &record, bool nullToAbsent) {
        if constexpr (IsOptional<T>::value) {
            if (nullToAbsent && !(row.*field)) {
                record.*change = Value<T>::absent();
                return;
            }
        }
        record.*change = Value<T>(row.*field);
    };
    binding.change = [change](const Companion &record) -> std::optional<SqlValue> {
        const Value<T> &value = record.*change;
        if (!value.present())
            return std::nullopt;
        return toSqlValue(value.value());
    };
    return binding;
}

// The declaration of one table, from which its SQL, integrity check and row mapping follow.
template <class Row, class Companion> class Table : public TableInfo {
public:
    using RowType = Row;
    using CompanionType = Companion;

    Table(QString name, QString rowClass, QString companionClass, std::vector<ColumnBinding<Row, Companion>> columns,
          QStringList primaryKey)
        : TableInfo(std::move(name), std::move(rowClass), std::move(companionClass), std::move(primaryKey)),
          m_bindings(std::move(columns))
    {
        for (const auto &binding : m_bindings)
            m_columns.push_back(binding.def);
    }

    // Reads every column under its name (or prefix + "." + name); fails when a non-null column is null.
    Row map(const SqlRow &row, const QString &prefix = {}) const
    {
        Row result{};
        for (size_t i = 0; i < m_bindings.size(); ++i) {
            const ColumnDef &def = m_bindings[i].def;
            const QString name = prefix.isEmpty() ? def.name : prefix + QLatin1Char('.') + def.name;
            setField(result, i, row.find(name, prefix.isEmpty() ? int(i) : -1), name);
        }
        return result;
    }

    // True when the row holds exactly the table's columns in declaration order (as SELECT * gives them), so
    // that mapInOrder() may read them by position: a query checks its first row once instead of every row
    // looking up every name.
    bool inDeclarationOrder(const SqlRow &row) const
    {
        if (size_t(row.size()) != m_bindings.size())
            return false;
        for (size_t i = 0; i < m_bindings.size(); ++i) {
            if (row.name(int(i)) != m_bindings[i].def.name)
                return false;
        }
        return true;
    }

    // map() of a row of a result whose first row passed inDeclarationOrder().
    Row mapInOrder(const SqlRow &row) const
    {
        Row result{};
        for (size_t i = 0; i < m_bindings.size(); ++i)
            setField(result, i, &row.at(int(i)), m_bindings[i].def.name);
        return result;
    }

    // Every field present with the row's value; with nullToAbsent, null fields become absent.
    Companion toCompanion(const Row &row, bool nullToAbsent) const
    {
        Companion record{};
        for (const auto &binding : m_bindings)
            binding.copy(row, record, nullToAbsent);
        return record;
    }

    // Exactly the present columns, in declaration order, with their bound forms.
    std::vector<std::pair<const ColumnDef *, SqlValue>> toColumns(const Companion &record) const
    {
        std::vector<std::pair<const ColumnDef *, SqlValue>> present;
        for (const auto &binding : m_bindings) {
            if (auto value = binding.change(record))
                present.emplace_back(&binding.def, std::move(*value));
        }
        return present;
    }

    void validateIntegrity(const Companion &record, bool isInsert) const
    {
        std::vector<DataError::Failure> failures;
        for (const auto &binding : m_bindings) {
            const std::optional<SqlValue> value = binding.change(record);
            if (value) {
                if (isNull(*value) && !binding.def.nullable)
                    failures.push_back({binding.def.field, DataError::Reason::NotNullable});
            } else if (isInsert && isRequired(binding.def)) {
                failures.push_back({binding.def.field, DataError::Reason::RequiredButAbsent});
            }
        }
        if (!failures.empty())
            throw DataError(companionText(record), std::move(failures));
    }

    QString rowText(const Row &row) const
    {
        QStringList fields;
        for (const auto &binding : m_bindings)
            fields << binding.def.field + QStringLiteral(": ") + displayText(binding.def, binding.get(row));
        return m_rowClass + QLatin1Char('(') + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
    }

    QString companionText(const Companion &record) const
    {
        QStringList fields;
        for (const auto &binding : m_bindings) {
            const std::optional<SqlValue> value = binding.change(record);
            fields << binding.def.field + QStringLiteral(": ") +
                          (value ? QStringLiteral("Value(") + displayText(binding.def, *value) + QLatin1Char(')')
                                 : QStringLiteral("Value.absent()"));
        }
        if (hasRowidField())
            fields << QStringLiteral("rowid: Value.absent()");
        return m_companionClass + QLatin1Char('(') + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
    }

    size_t rowHash(const Row &row, size_t seed = 0) const
    {
        for (const auto &binding : m_bindings)
            seed = qHash(binding.get(row), seed);
        return seed;
    }

    // Equality of change records: the same present columns with the same values.
    bool sameChanges(const Companion &a, const Companion &b) const { return toColumns(a) == toColumns(b); }

private:
    void setField(Row &result, size_t index, const SqlValue *value, const QString &name) const
    {
        if (!value || (isNull(*value) && !m_bindings[index].def.nullable))
            throw DataError(QStringLiteral("Could not read %1: column %2 is missing or null").arg(m_rowClass, name));
        try {
            m_bindings[index].set(result, *value);
        } catch (const std::invalid_argument &failure) {
            throw DataError(QStringLiteral("Could not read %1: column %2: %3")
                                .arg(m_rowClass, name, QString::fromStdString(failure.what())));
        }
    }

    static QString displayText(const ColumnDef &def, const SqlValue &value)
    {
        if (isNull(value))
            return QStringLiteral("null");
        switch (def.type) {
        case ColumnType::Boolean:
            return ColumnTraits<bool>::text(ColumnTraits<bool>::fromSql(value));
        case ColumnType::DateTime:
            return ColumnTraits<DateTime>::fromSql(value).toDisplayText();
        default:
            return sqlValueText(value);
        }
    }

    std::vector<ColumnBinding<Row, Companion>> m_bindings;
};

// Row records declare `static const Table<Row, Companion> &table()`; these follow from it.
template <class R>
concept StoredRow = requires(const R &row)
{
    R::table().rowText(row);
};

template <StoredRow R> size_t qHash(const R &row, size_t seed = 0)
{
    return R::table().rowHash(row, seed);
}
template <StoredRow R> QString rowText(const R &row)
{
    return R::table().rowText(row);
}

template <class C>
concept ChangeRecord = requires(const C &record)
{
    C::Row::table().companionText(record);
};

template <ChangeRecord C> QString companionText(const C &record)
{
    return C::Row::table().companionText(record);
}
// Consistent with equality: the present columns and their values.
template <ChangeRecord C> size_t qHash(const C &record, size_t seed = 0)
{
    for (const auto &[column, value] : C::Row::table().toColumns(record))
        seed = qHash(value, qHash(column->name, seed));
    return seed;
}

} // namespace zarvo
