#pragma once

#include "data/catalog_tables.h"
#include "data/live.h"
#include "data/sales_tables.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace zarvo {

class AppDatabase;
class AppLocalizations;
class AppScope;

// The till's floor plan: the floors by sequence and every table of the store in stored order.
struct FloorsData {
    std::vector<RestaurantFloor> floors;
    std::vector<RestaurantTable> tables;

    static FloorsData load(AppDatabase &database);
    // The tables of one floor, in stored order.
    std::vector<RestaurantTable> tablesOf(std::int64_t floorId) const;
    bool operator==(const FloorsData &) const = default;
};

// The scope's floor plan, read at first use and again on every new profile value and every bump of the catalogue
// version (a new sign-in or a master-data reload); not on other writes. A failed read is held until the next one.
LivePtr<FloorsData> floorsProvider(AppScope &scope);
// Every draft of the session (refund drafts included), live; one watched list per session while anyone holds it.
LivePtr<std::vector<LocalOrder>> draftsProvider(AppScope &scope, const QString &sessionUuid);

// The open bills of a table: the drafts with that table and a total above zero.
struct TableBills {
    double total = 0;
    int count = 0;
    bool operator==(const TableBills &) const = default;
};
// By table id; drafts without a table and drafts of total 0 or less are not counted.
std::map<std::int64_t, TableBills> openBillsByTable(const std::vector<LocalOrder> &drafts);
// The drafts without a table whose total is not zero (refund drafts included), newest first.
std::vector<LocalOrder> parkedSales(const std::vector<LocalOrder> &drafts);

// The colours of the plan's tiles.
namespace floor_colors {
inline const QColor free{0xFF2E9E5B};
inline const QColor busy{0xFFF57C00};
inline const QColor current{0xFF9CA3AF};
} // namespace floor_colors

// "<n> bills" in the active language.
QString billsText(const AppLocalizations &l10n, int count);
// "Table <n>" in the active language.
QString tableText(const AppLocalizations &l10n, std::int64_t tableNumber);

} // namespace zarvo
