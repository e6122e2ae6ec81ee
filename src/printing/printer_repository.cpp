/*
 * Maps the printer list's reads and writes onto typed queries of the database it is given by
 * reference, which must outlive it.
 */
#include "printing/printer_repository.h"

#include "base/json.h"

namespace zarvo {

std::vector<LocalPrinter> PrinterRepository::all()
{
    return m_database.select<LocalPrinter>();
}

LivePtr<std::vector<LocalPrinter>> PrinterRepository::watchAll()
{
    return m_database.watch<LocalPrinter>(Query().orderBy(u"role"_qs).orderBy(u"name"_qs));
}

std::int64_t PrinterRepository::save(const LocalPrintersCompanion &printer)
{
    // The presence of an id alone chooses between update and insert; with one, the caller gets the
    // same id back.
    if (printer.id.present()) {
        const std::int64_t id = printer.id.value();
        m_database.update(printer, Query().eq(u"id"_qs, id));
        return id;
    }
    return m_database.insert(printer);
}

void PrinterRepository::remove(std::int64_t id)
{
    m_database.remove<LocalPrinter>(Query().eq(u"id"_qs, id));
}

std::vector<std::int64_t> PrinterRepository::categoryIdsOf(const LocalPrinter &printer)
{
    return parseIdList(printer.categoryIds, "The printer's category_ids");
}

} // namespace zarvo
