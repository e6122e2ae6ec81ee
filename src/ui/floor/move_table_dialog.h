#pragma once

#include "data/catalog_tables.h"
#include "data/live.h"
#include "data/sales_tables.h"
#include "ui/floor/floor_plan_view.h"
#include "ui/floor/floors_data.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace zarvo {

class AppScope;
class FloorPlanView;

// Lets the cashier pick the table a bill moves to: the till's floor plan, one floor at a time, with the tables
// that already have open bills in orange ("<n> bills"), the others green, and the bill's own table grey and
// inert. Follows the floor plan and the session's drafts while it is open. Closes with the chosen table, or with
// nothing on Cancel or Escape; the move itself is the caller's.
class MoveTableDialog : public QDialog {
public:
    MoveTableDialog(AppScope &scope, QString sessionUuid, std::optional<std::int64_t> currentTableId, QWidget *parent);

    // Shows the dialog over `context` and waits for the cashier's choice.
    static QCoro::Task<std::optional<RestaurantTable>> ask(QWidget *context, QString sessionUuid,
                                                           std::optional<std::int64_t> currentTableId);

    std::optional<std::int64_t> chosenFloor() const { return m_floorId; }
    const std::optional<RestaurantTable> &chosenTable() const { return m_chosen; }
    FloorPlanView *plan() const { return m_plan; }

    QColor colorOf(const RestaurantTable &table) const;
    std::optional<QString> captionOf(const RestaurantTable &table) const;

private:
    void build();
    void showFloorPlan();
    void showTables();
    void pickFloor(std::int64_t floorId);
    void tapped(const RestaurantTable &table);
    void refreshCounts();

    AppScope &m_scope;
    QString m_sessionUuid;
    std::optional<std::int64_t> m_currentTableId;
    LivePtr<FloorsData> m_floors;
    LivePtr<std::vector<LocalOrder>> m_drafts;
    std::optional<std::int64_t> m_floorId;
    bool m_floorChosen = false;
    std::map<std::int64_t, TableBills> m_bills;
    std::optional<RestaurantTable> m_chosen;

    QStackedLayout *m_pages = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_content = nullptr;
    QHBoxLayout *m_chips = nullptr;
    std::vector<RestaurantFloor> m_chipFloors;
    std::vector<std::pair<std::int64_t, QPushButton *>> m_chipButtons;
    QWidget *m_chipRow = nullptr;
    QVBoxLayout *m_planBox = nullptr;
    FloorPlanView *m_plan = nullptr;
    QLabel *m_noTables = nullptr;
};

} // namespace zarvo
