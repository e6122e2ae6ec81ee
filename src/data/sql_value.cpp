/*
 * Turns stored values into field types and into plain text. The text, integer, real and blob
 * conversions take their own form first, then convert what others they can, and end in an empty or
 * zero result instead of an error. Null ends there too, so a caller that must tell null from zero
 * tests isNull() first, as SqlRow::read() does.
 */
#include "data/sql_value.h"

#include <QHashFunctions>
#include <QStringList>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace zarvo {

QString sqlValueText(const SqlValue &value)
{
    return std::visit(
        [](const auto &v) -> QString {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return QStringLiteral("null");
            else
                return ColumnTraits<V>::text(v);
        },
        value);
}

// The variant's index is hashed along with the value, so integer 1 and real 1.0 are mixed in as
// the different values that comparison takes them for.
size_t qHash(const SqlValue &value, size_t seed)
{
    return std::visit(
        [seed, &value](const auto &v) -> size_t {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return qHashMulti(seed, value.index());
            else
                return qHashMulti(seed, value.index(), v);
        },
        value);
}

QString ColumnTraits<QString>::fromSql(const SqlValue &value)
{
    if (const auto *text = std::get_if<QString>(&value))
        return *text;
    if (const auto *bytes = std::get_if<QByteArray>(&value))
        return QString::fromUtf8(*bytes);
    if (const auto *integer = std::get_if<std::int64_t>(&value))
        return QString::number(*integer);
    if (const auto *real = std::get_if<double>(&value))
        return ColumnTraits<double>::text(*real);
    return {};
}

std::int64_t ColumnTraits<std::int64_t>::fromSql(const SqlValue &value)
{
    if (const auto *integer = std::get_if<std::int64_t>(&value))
        return *integer;
    if (const auto *real = std::get_if<double>(&value)) {
        // SQLite keeps a real beyond the integer range as a real even in an integer column; converting one
        // unchecked is undefined, so it reads as the nearest integer (not a number as 0).
        const double whole = std::trunc(*real);
        // Not a number fails both range comparisons below, so without this test it would reach the
        // cast.
        if (std::isnan(whole))
            return 0;
        // The bound is 2^63, one above the largest integer and exact as a double, hence >=. The
        // lower bound -2^63 still fits, hence the strict < there.
        if (whole >= 9223372036854775808.0)
            return std::numeric_limits<std::int64_t>::max();
        if (whole < -9223372036854775808.0)
            return std::numeric_limits<std::int64_t>::min();
        return std::int64_t(whole);
    }
    // Only whole-number text converts: " 42 " gives 42, while "12.5" gives 0. Bytes are not parsed
    // and give 0 as well.
    if (const auto *text = std::get_if<QString>(&value))
        return text->trimmed().toLongLong();
    return 0;
}

double ColumnTraits<double>::fromSql(const SqlValue &value)
{
    if (const auto *real = std::get_if<double>(&value))
        return *real;
    if (const auto *integer = std::get_if<std::int64_t>(&value))
        return double(*integer);
    if (const auto *text = std::get_if<QString>(&value))
        return text->trimmed().toDouble();
    return 0.0;
}

QString ColumnTraits<double>::text(double value)
{
    // Shortest text that reads back as the same double, always with a decimal point.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // The shortest form of 3.0 is "3", which becomes "3.0"; "1e+30" already reads as a real, and
    // infinities and not-a-number stay as they are.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

DateTime ColumnTraits<DateTime>::fromSql(const SqlValue &value)
{
    return DateTime::fromStoredText(ColumnTraits<QString>::fromSql(value));
}

QByteArray ColumnTraits<QByteArray>::fromSql(const SqlValue &value)
{
    if (const auto *bytes = std::get_if<QByteArray>(&value))
        return *bytes;
    if (const auto *text = std::get_if<QString>(&value))
        return text->toUtf8();
    return {};
}

QString ColumnTraits<QByteArray>::text(const QByteArray &value)
{
    QStringList parts;
    parts.reserve(value.size());
    // Through unsigned char a byte 0xff prints as 255, also where char is signed: the bytes 01 ff
    // give "[1, 255]".
    for (char byte : value)
        parts << QString::number(static_cast<unsigned char>(byte));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace zarvo
