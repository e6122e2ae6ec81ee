#pragma once

#include "data/catalog_tables.h"
#include "data/live.h"
#include "data/sales_tables.h"
#include "sell/catalog.h"
#include "ui/floor/floor_plan_view.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zarvo {

class AppScope;
class FloorPlanView;

// The tables of one floor with their open bills, as the till home shows them in restaurant mode: a table with
// at least one bill of a total above zero is orange and captioned with the sum ("<amount> · <n> bills" for two or
// more), any other green. Follows the session's drafts and the catalogue's currency symbol; a tap hands the table
// to the till home's action.
class FloorCard : public QWidget {
public:
    using OnTap = std::function<void(const RestaurantTable &)>;

    FloorCard(AppScope &scope, QString sessionUuid, std::vector<RestaurantTable> tables, OnTap onTap,
              QWidget *parent = nullptr);

    // Another floor's tables (the till home's floor choice).
    void setTables(std::vector<RestaurantTable> tables);
    FloorPlanView *plan() const { return m_plan; }

    QColor colorOf(const RestaurantTable &table) const;
    std::optional<QString> captionOf(const RestaurantTable &table) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    AppScope &m_scope;
    QString m_sessionUuid;
    LivePtr<std::vector<LocalOrder>> m_drafts;
    LivePtr<Catalog> m_catalog;
    FloorPlanView *m_plan = nullptr;
};

} // namespace zarvo
