#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zarvo {

// One value of a typed row, read from its record away from the store (on any thread) and bound later.
// Texts read in place point into the record.
using Cell = std::variant<std::monostate, std::int64_t, double, std::string_view, std::string>;

// Where a binder writes the values of one row, in column order, into the row's own `width` cells of a
// buffer that holds many rows: a value past the last column is refused, not written into the next row.
class RowCells {
public:
    RowCells(Cell *first, std::size_t width) : m_next(first), m_end(first + width) {}

    RowCells &add(std::int64_t value) { return put(value); }
    RowCells &add(bool value) { return put(std::int64_t(value ? 1 : 0)); }
    RowCells &add(double value) { return put(value); }
    RowCells &add(std::string_view value) { return put(value); }
    RowCells &add(std::string &&value) { return put(std::move(value)); }
    template <class T> RowCells &add(const std::optional<T> &value)
    {
        return value ? add(*value) : put(std::monostate{});
    }

    // Cells of the row not yet given a value.
    std::size_t left() const { return std::size_t(m_end - m_next); }

private:
    RowCells &put(Cell value)
    {
        if (m_next == m_end)
            throw std::logic_error("A typed row was given more values than its table has columns");
        *m_next++ = std::move(value);
        return *this;
    }

    Cell *m_next;
    Cell *m_end;
};

} // namespace zarvo
