#pragma once

#include "admin/admin_data.h"
#include "base/json.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zarvo {

// One table as the floors designer edits it, in the floor plan's own units.
struct TableDraft {
    // The back-office id: none until the table's creation came back.
    std::optional<std::int64_t> id;
    std::int64_t floor = 0;
    std::int64_t number = 0;
    std::int64_t seats = 0;
    QString shape;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::optional<QString> color;
    bool removed = false;
    bool changed = false;
    // The page's own handle on the draft (selection, the save pass), unique among the drafts of one model.
    std::int64_t key = 0;
    // Counts the edits, so a write that was under way during an edit does not clear its changed flag.
    std::int64_t revision = 0;
};

// The stepped values of the inspector.
enum class TableStepper { number, guests, width, height };

// The designer's drafts: the tables of every floor, built once from an admin snapshot and then changed only by the
// designer. Floors keep the order in which their lists were made (the snapshot's floors, then floors whose list
// "Add table" made); tables keep their insertion order.
class FloorDrafts {
public:
    // The colours a table can be given; the first is the colour of a new table.
    static const QStringList &colorChoices();
    // A drag keeps a table's edges within 0 to this.
    static constexpr double maxPosition = 5000;

    static FloorDrafts fromSnapshot(const AdminData &data);

    const std::vector<std::pair<std::int64_t, std::vector<TableDraft>>> &floors() const { return m_floors; }
    // The drafts of a floor; empty for a floor without a list.
    const std::vector<TableDraft> &tablesOf(std::int64_t floor) const;
    TableDraft *find(std::int64_t key);
    const TableDraft *find(std::int64_t key) const;

    // One more than the highest table number on any floor, removed drafts included; 1 without tables.
    std::int64_t nextNumber() const;
    // A new square table at (40, 40) on the floor, at the end of its list.
    TableDraft &addTable(std::int64_t floor);

    // The edits of the designer; each marks the table changed.
    static void move(TableDraft &table, double dx, double dy);
    static void step(TableDraft &table, TableStepper stepper, bool plus);
    static void setShape(TableDraft &table, const QString &shape);
    static void setColor(TableDraft &table, const QString &color);
    static void remove(TableDraft &table);
    static void touch(TableDraft &table);

    // The plan's extent in its own units: at least 900 × 600, else the farthest edge plus a 60-unit margin.
    static QSizeF extentOf(const std::vector<const TableDraft *> &tables);

    // One write of a save pass.
    struct Write {
        std::int64_t key = 0;
        std::int64_t revision = 0;
        Json values;
        std::optional<std::int64_t> id;
    };
    // The first draft, in floor order then list order, that still needs a write: a changed one that is not
    // removed, or a removed one that the back office knows. None when the layout is saved.
    std::optional<Write> nextWrite() const;
    // The write succeeded with this record: the draft keeps the record's id and, unless it was edited meanwhile,
    // is no longer changed; a removed table leaves the drafts.
    void written(const Write &write, const Json &record);

private:
    std::vector<TableDraft> &listOf(std::int64_t floor);

    std::vector<std::pair<std::int64_t, std::vector<TableDraft>>> m_floors;
    std::int64_t m_nextKey = 1;
};

} // namespace zarvo
