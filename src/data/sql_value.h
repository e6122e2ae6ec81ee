/*
 * Defines the one value type that passes between C++ fields and SQLite, and the conversions both
 * ways. toSqlValue() takes a field outward, turning an empty optional into null and leaving the
 * rest mostly to ColumnTraits; fromSql() brings a stored value back. Value wraps a field of a
 * change record, so that "not written" stays distinct from "written as null".
 */
#pragma once

#include "base/date_time.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace zarvo {

// One value as SQLite holds it. Booleans and date-times are turned into these forms before binding.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;

// A default-built SqlValue is null too, since std::monostate is the first alternative.
inline bool isNull(const SqlValue &value)
{
    return std::holds_alternative<std::monostate>(value);
}
// The plain text form used by row and change records.
QString sqlValueText(const SqlValue &value);
size_t qHash(const SqlValue &value, size_t seed = 0);

// Boolean and DateTime are stored as integer and text, but stay separate kinds here because the
// table's CHECK rule and its display text depend on them.
enum class ColumnType { Text, Integer, Real, Boolean, DateTime, Blob };

// One field of a change record: absent (the column is not written) or present with a value.
template <class T> class Value {
public:
    Value() = default;
    Value(T value) : m_present(true), m_value(std::move(value)) {}
    // Takes whatever T can be built from, such as a string literal for a QString field. Value
    // itself is excluded so that copies and moves go to their own constructors.
    template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, Value>) Value(U &&value)
        : m_present(true), m_value(std::forward<U>(value))
    {
    }
    static Value absent() { return Value(); }

    bool present() const { return m_present; }
    // Does not check presence: an absent number reads as 0, so ask present() first.
    const T &value() const { return m_value; }
    // Compares the flag as well as the value, so an absent number differs from a present 0.
    bool operator==(const Value &other) const = default;

private:
    bool m_present = false;
    T m_value{};
};

// How each C++ field type is stored.
template <class T> struct ColumnTraits;

template <> struct ColumnTraits<QString> {
    static constexpr ColumnType type = ColumnType::Text;
    static SqlValue toSql(const QString &value) { return value; }
    static QString fromSql(const SqlValue &value);
    static QString text(const QString &value) { return value; }
};
template <> struct ColumnTraits<std::int64_t> {
    static constexpr ColumnType type = ColumnType::Integer;
    static SqlValue toSql(std::int64_t value) { return value; }
    static std::int64_t fromSql(const SqlValue &value);
    static QString text(std::int64_t value) { return QString::number(value); }
};
template <> struct ColumnTraits<double> {
    static constexpr ColumnType type = ColumnType::Real;
    static SqlValue toSql(double value) { return value; }
    static double fromSql(const SqlValue &value);
    static QString text(double value);
};
template <> struct ColumnTraits<bool> {
    static constexpr ColumnType type = ColumnType::Boolean;
    static SqlValue toSql(bool value) { return std::int64_t(value ? 1 : 0); }
    // Any integer but 0 reads as true. A real is cut to a whole number first, so 0.5 reads as
    // false.
    static bool fromSql(const SqlValue &value) { return ColumnTraits<std::int64_t>::fromSql(value) != 0; }
    static QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};
template <> struct ColumnTraits<DateTime> {
    static constexpr ColumnType type = ColumnType::DateTime;
    static SqlValue toSql(const DateTime &value) { return value.toStoredText(); }
    static DateTime fromSql(const SqlValue &value);
    // The display form is for records' text only; what is bound comes from toSql().
    static QString text(const DateTime &value) { return value.toDisplayText(); }
};
template <> struct ColumnTraits<QByteArray> {
    static constexpr ColumnType type = ColumnType::Blob;
    static SqlValue toSql(const QByteArray &value) { return value; }
    static QByteArray fromSql(const SqlValue &value);
    static QString text(const QByteArray &value);
};

template <class T> struct IsOptional : std::false_type {
};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};

// Converts a C++ value (plain or optional) to its bound form.
template <class T> SqlValue toSqlValue(const T &value)
{
    // The optional's inner type needs its own ColumnTraits: std::optional<std::int64_t> converts,
    // std::optional<int> does not compile. A plain int is widened by the integral branch further
    // down.
    if constexpr (IsOptional<T>::value) {
        if (!value)
            return std::monostate{};
        return ColumnTraits<typename IsOptional<T>::Inner>::toSql(*value);
    } else if constexpr (std::is_same_v<T, SqlValue>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return ColumnTraits<bool>::toSql(value);
    } else if constexpr (std::is_integral_v<T>) {
        return std::int64_t(value);
    } else if constexpr (std::is_convertible_v<T, QString> && !std::is_same_v<T, QByteArray>) {
        // QByteArray can convert to QString as well; the exclusion in the condition keeps bytes a
        // blob instead of binding them as text.
        return QString(value);
    } else {
        return ColumnTraits<T>::toSql(value);
    }
}

} // namespace zarvo
