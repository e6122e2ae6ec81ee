/*
 * Builds the SQL that creates a table or adds a column, and answers questions about its key and
 * required columns. The withDefault() overloads turn C++ defaults into SQL literals, which
 * definition() joins with type, nullability and constraint. createSql() and addColumnSql() share
 * definition(), so a column added later is declared exactly as in a new table.
 */
#include "data/table.h"

#include <stdexcept>

namespace zarvo {

ColumnOptions withDefault(const QString &text)
{
    // Doubling the quotes keeps the text one literal: O'Brien becomes 'O''Brien'.
    QString literal = text;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    return {QLatin1Char('\'') + literal + QLatin1Char('\''), false};
}

ColumnOptions withDefault(std::int64_t number)
{
    return {QString::number(number), false};
}

ColumnOptions withDefault(double number)
{
    return {ColumnTraits<double>::text(number), false};
}

ColumnOptions withDefault(bool flag)
{
    return {flag ? QStringLiteral("1") : QStringLiteral("0"), false};
}

ColumnOptions autoIncrementKey()
{
    return {std::nullopt, true};
}

QString quoteName(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// An underscore is dropped and raises the next character: "created_at" gives "createdAt", "line_2"
// gives "line2", and a leading one makes "_id" into "Id".
QString camelCase(const QString &sqlName)
{
    QString field;
    bool upper = false;
    for (QChar c : sqlName) {
        if (c == QLatin1Char('_')) {
            upper = true;
            continue;
        }
        field += upper ? c.toUpper() : c;
        upper = false;
    }
    return field;
}

QString ColumnDef::sqlType() const
{
    switch (type) {
    case ColumnType::Text:
    case ColumnType::DateTime:
        return QStringLiteral("TEXT");
    case ColumnType::Integer:
    case ColumnType::Boolean:
        return QStringLiteral("INTEGER");
    case ColumnType::Real:
        return QStringLiteral("REAL");
    case ColumnType::Blob:
        return QStringLiteral("BLOB");
    }
    return {};
}

QString ColumnDef::constraint() const
{
    // SQLite accepts AUTOINCREMENT only within the column's own PRIMARY KEY clause, so this key is
    // declared here and createSql() then leaves out the table-level one.
    if (options.autoIncrement)
        return QStringLiteral("PRIMARY KEY AUTOINCREMENT");
    if (type == ColumnType::Boolean)
        return QStringLiteral("CHECK (%1 IN (0, 1))").arg(quoteName(name));
    return {};
}

QString ColumnDef::definition() const
{
    // A boolean column "active" with default true gives: "active" INTEGER NOT NULL DEFAULT 1 CHECK
    // ("active" IN (0, 1)).
    QString text = quoteName(name) + QLatin1Char(' ') + sqlType() +
                   (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    if (options.defaultSql)
        text += QStringLiteral(" DEFAULT ") + *options.defaultSql;
    const QString check = constraint();
    if (!check.isEmpty())
        text += QLatin1Char(' ') + check;
    return text;
}

int TableInfo::columnIndex(const QString &name) const
{
    // The match is case-sensitive, although SQLite itself ignores the case of ASCII letters in
    // column names.
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name == name)
            return int(i);
    }
    return -1;
}

const ColumnDef &TableInfo::column(const QString &name) const
{
    const int index = columnIndex(name);
    if (index < 0)
        throw std::invalid_argument(QStringLiteral("Table %1 has no column %2").arg(m_name, name).toStdString());
    return m_columns[size_t(index)];
}

bool TableInfo::keyIsRowId() const
{
    // This also keeps front() from being called on an empty key list.
    if (m_primaryKey.size() != 1)
        return false;
    return column(m_primaryKey.front()).type == ColumnType::Integer;
}

bool TableInfo::isRequired(const ColumnDef &def) const
{
    if (def.nullable || def.options.defaultSql)
        return false;
    // SQLite assigns a row-id key that an insert leaves out, so it may be absent. A text key
    // without a default is required.
    return !(keyIsRowId() && def.name == m_primaryKey.front());
}

QString TableInfo::createSql() const
{
    QStringList definitions;
    bool autoIncrement = false;
    for (const ColumnDef &def : m_columns) {
        definitions << def.definition();
        autoIncrement = autoIncrement || def.options.autoIncrement;
    }
    QString text = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteName(m_name) + QStringLiteral(" (") +
                   definitions.join(QStringLiteral(", "));
    // A second primary key would make the statement fail. A single INTEGER column named in this
    // clause is still SQLite's row id, as keyIsRowId() assumes.
    if (!autoIncrement && !m_primaryKey.isEmpty()) {
        QStringList key;
        for (const QString &name : m_primaryKey)
            key << quoteName(name);
        text += QStringLiteral(", PRIMARY KEY (") + key.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return text + QStringLiteral(");");
}

QString TableInfo::addColumnSql(const QString &name) const
{
    // column() throws for an undeclared name before any SQL is returned. On a table that holds
    // rows, SQLite refuses a NOT NULL column without a default, so a column added this way needs a
    // default or must be nullable.
    return QStringLiteral("ALTER TABLE ") + quoteName(m_name) + QStringLiteral(" ADD COLUMN ") +
           column(name).definition() + QLatin1Char(';');
}

} // namespace zarvo
