/*
 * Holds the floor designer's editable copy of the tables and works out what has to be written
 * back. A snapshot is copied into one list per floor, the edits change single drafts through
 * edited(), and nextWrite and written form a loop: the caller sends the write, then reports the
 * record, until nothing is pending. Drafts are addressed by key, because the back-office id is
 * missing until a creation succeeds. References and pointers into the lists hold only until the
 * list concerned gains or loses a table.
 */
#include "ui/admin/floors_drafts.h"

#include <algorithm>

namespace zarvo {

namespace {

constexpr double kMinExtentWidth = 900;
constexpr double kMinExtentHeight = 600;
constexpr double kExtentMargin = 60;

// Raises the revision along with the flag, so written can tell an edit made while a write was
// under way from the state that was sent.
void edited(TableDraft &table)
{
    table.changed = true;
    ++table.revision;
}

} // namespace

const QStringList &FloorDrafts::colorChoices()
{
    // The order matters: the inspector names its swatches by index, and the first entry colours
    // new tables. The strings are stored and compared as they stand.
    static const QStringList choices = {QStringLiteral("rgb(53,211,116)"),  QStringLiteral("rgb(235,109,109)"),
                                        QStringLiteral("rgb(172,109,173)"), QStringLiteral("rgb(235,191,109)"),
                                        QStringLiteral("rgb(108,182,235)"), QStringLiteral("rgb(120,120,120)")};
    return choices;
}

FloorDrafts FloorDrafts::fromSnapshot(const AdminData &data)
{
    FloorDrafts drafts;
    for (const RestaurantFloor &floor : data.floors) {
        // Made even for a floor without tables. A table whose floor is not in the snapshot gets no
        // draft.
        std::vector<TableDraft> &list = drafts.listOf(floor.id);
        for (const RestaurantTable &table : data.tables) {
            if (table.floorId != floor.id)
                continue;
            list.push_back(TableDraft{.id = table.id,
                                      .floor = table.floorId,
                                      .number = table.tableNumber,
                                      .seats = table.seats,
                                      .shape = table.shape,
                                      .x = table.positionH,
                                      .y = table.positionV,
                                      .width = table.width,
                                      .height = table.height,
                                      .color = table.color,
                                      .key = drafts.m_nextKey++});
        }
    }
    return drafts;
}

std::vector<TableDraft> &FloorDrafts::listOf(std::int64_t floor)
{
    for (auto &[id, list] : m_floors)
        if (id == floor)
            return list;
    return m_floors.emplace_back(floor, std::vector<TableDraft>()).second;
}

const std::vector<TableDraft> &FloorDrafts::tablesOf(std::int64_t floor) const
{
    static const std::vector<TableDraft> none;
    for (const auto &[id, list] : m_floors)
        if (id == floor)
            return list;
    return none;
}

TableDraft *FloorDrafts::find(std::int64_t key)
{
    // as_const picks the const overload; without it this method would call itself without end.
    return const_cast<TableDraft *>(std::as_const(*this).find(key));
}

const TableDraft *FloorDrafts::find(std::int64_t key) const
{
    for (const auto &[floor, list] : m_floors)
        for (const TableDraft &table : list)
            if (table.key == key)
                return &table;
    return nullptr;
}

std::int64_t FloorDrafts::nextNumber() const
{
    // Gaps are not filled: with tables 3 and 7 the next number is 8.
    std::int64_t highest = 0;
    for (const auto &[floor, list] : m_floors)
        for (const TableDraft &table : list)
            highest = std::max(highest, table.number);
    return highest + 1;
}

TableDraft &FloorDrafts::addTable(std::int64_t floor)
{
    TableDraft table{.floor = floor,
                     .number = nextNumber(),
                     .seats = 4,
                     .shape = QStringLiteral("square"),
                     .x = 40,
                     .y = 40,
                     .width = 90,
                     .height = 90,
                     .color = colorChoices().front(),
                     .changed = true,
                     .key = m_nextKey++};
    return listOf(floor).emplace_back(std::move(table));
}

void FloorDrafts::move(TableDraft &table, double dx, double dy)
{
    // The top left corner is what is clamped: x = 40 dragged by -55 stops at 0, and a 90-unit
    // table at 5000 reaches 5090.
    table.x = std::clamp(table.x + dx, 0.0, maxPosition);
    table.y = std::clamp(table.y + dy, 0.0, maxPosition);
    edited(table);
}

void FloorDrafts::step(TableDraft &table, TableStepper stepper, bool plus)
{
    switch (stepper) {
    case TableStepper::number:
        // The explicit type is needed because the int64 value and the int limits would not deduce
        // one type. At 1 a minus leaves 1, yet the table still counts as changed.
        table.number = plus ? table.number + 1 : std::clamp<std::int64_t>(table.number - 1, 1, 9999);
        break;
    case TableStepper::guests:
        table.seats = plus ? table.seats + 1 : std::clamp<std::int64_t>(table.seats - 1, 1, 99);
        break;
    case TableStepper::width:
        // A width of 45 goes down to 40, not 35.
        table.width = plus ? table.width + 10 : std::clamp(table.width - 10, 40.0, 600.0);
        break;
    case TableStepper::height:
        table.height = plus ? table.height + 10 : std::clamp(table.height - 10, 40.0, 600.0);
        break;
    }
    edited(table);
}

void FloorDrafts::setShape(TableDraft &table, const QString &shape)
{
    table.shape = shape;
    edited(table);
}

void FloorDrafts::setColor(TableDraft &table, const QString &color)
{
    table.color = color;
    edited(table);
}

void FloorDrafts::remove(TableDraft &table)
{
    // Only flagged: the draft stays in its list so that nextWrite can still send the removal.
    table.removed = true;
    edited(table);
}

void FloorDrafts::touch(TableDraft &table)
{
    edited(table);
}

QSizeF FloorDrafts::extentOf(const std::vector<const TableDraft *> &tables)
{
    double width = kMinExtentWidth;
    double height = kMinExtentHeight;
    for (const TableDraft *table : tables) {
        // A table at x = 900 that is 90 wide asks for 900 + 90 + 60 = 1050 units.
        width = std::max(width, table->x + table->width + kExtentMargin);
        height = std::max(height, table->y + table->height + kExtentMargin);
    }
    return {width, height};
}

std::optional<FloorDrafts::Write> FloorDrafts::nextWrite() const
{
    for (const auto &[floor, list] : m_floors) {
        for (const TableDraft &table : list) {
            if (table.removed) {
                // Added and removed before it was ever stored, so there is nothing to switch off.
                if (!table.id)
                    continue;
                // A removal sends the active flag alone; other edits of the removed table are not
                // sent.
                return Write{table.key, table.revision, Json{{"active", false}}, table.id};
            }
            if (!table.changed)
                continue;
            Json values = Json::object();
            values["floor_id"] = table.floor;
            values["table_number"] = table.number;
            values["seats"] = table.seats;
            values["shape"] = table.shape.toStdString();
            values["position_h"] = table.x;
            values["position_v"] = table.y;
            values["width"] = table.width;
            values["height"] = table.height;
            values["color"] = table.color ? Json(table.color->toStdString()) : Json(nullptr);
            return Write{table.key, table.revision, std::move(values), table.id};
        }
    }
    return std::nullopt;
}

void FloorDrafts::written(const Write &write, const Json &record)
{
    for (auto &[floor, list] : m_floors) {
        // Looked up again by key, since the lists may have changed while the write was under way.
        const auto at =
            std::find_if(list.begin(), list.end(), [&](const TableDraft &table) { return table.key == write.key; });
        if (at == list.end())
            continue;
        // Taken over even if the table was edited or removed meanwhile, so the next write updates
        // this record instead of creating a second one.
        if (!at->id) {
            const auto id = record.find("id");
            if (id != record.end() && id->is_number_integer())
                at->id = id->get<std::int64_t>();
        }
        // A table removed while its ordinary write was under way stays: that write carried no
        // active flag, so the removal is still to be sent.
        if (at->removed && write.values.contains("active")) {
            list.erase(at);
            return;
        }
        // Sent at revision 3 and edited to 4 meanwhile, the draft stays changed and is written
        // again.
        if (at->revision == write.revision)
            at->changed = false;
        return;
    }
}

} // namespace zarvo
