#pragma once

#include "data/app_database.h"
#include "data/device_tables.h"

#include <cstdint>
#include <vector>

namespace zarvo {

// The one access path to the till's printer list (`local_printers`). Synchronous like the store.
class PrinterRepository {
public:
    explicit PrinterRepository(AppDatabase &database) : m_database(database) {}

    // Every printer, in the store's own order.
    std::vector<LocalPrinter> all();
    // Every printer by role, then by name (plain text order: "kitchen" before "receipt"), again on every change.
    LivePtr<std::vector<LocalPrinter>> watchAll();
    // With an id: writes the columns the change record carries into that row. Without: inserts a new
    // printer whose absent columns take their defaults. Gives the printer's id.
    std::int64_t save(const LocalPrintersCompanion &printer);
    // A missing id is no failure.
    void remove(std::int64_t id);

    // The product categories a kitchen printer serves; fails on text that is not a JSON list of integers.
    static std::vector<std::int64_t> categoryIdsOf(const LocalPrinter &printer);

private:
    AppDatabase &m_database;
};

} // namespace zarvo
