#pragma once

#include "admin/admin_fixture.h"

#include "admin/admin_data.h"
#include "data/master_data_repository.h"
#include "ui/admin/floors_canvas.h"
#include "ui/admin/floors_page.h"

#include <QMouseEvent>
#include <QTest>

namespace zarvo::test {

// The admin panel on the floors designer over the screen fixture's restaurant ("Main hall" with tables 1-6 and
// "Terrace" with tables 7-10), and the writes the back office received.
class FloorsFixture : public AdminFixture {
protected:
    static inline const QString kTablePath = QStringLiteral("/master/restaurant.table");
    static inline const QString kFloorPath = QStringLiteral("/master/restaurant.floor");

    FloorsPage &openDesigner(QSize size = {1280, 800})
    {
        openPanel(AdminSection::floors, size);
        auto *page = find<FloorsPage>(QStringLiteral("floors"));
        EXPECT_NE(page, nullptr);
        QCoreApplication::processEvents();
        return *page;
    }
    FloorsPage &page() { return *find<FloorsPage>(QStringLiteral("floors")); }
    FloorsCanvas &canvas() { return *page().canvas(); }
    DesignerTable *table(std::int64_t number) { return canvas().tableWidget(number); }
    // The table's box on the canvas.
    QRect boxOf(std::int64_t number)
    {
        DesignerTable *widget = table(number);
        EXPECT_NE(widget, nullptr) << number;
        return widget ? widget->geometry() : QRect();
    }

    // Presses the table, moves the pointer by `by` screen pixels in `steps` steps and lets go.
    void drag(std::int64_t number, QPoint by, int steps = 1)
    {
        DesignerTable *widget = table(number);
        ASSERT_NE(widget, nullptr) << number;
        const QPoint start = widget->rect().center();
        const QPointF globalStart = widget->mapToGlobal(QPointF(start));
        QTest::mousePress(widget, Qt::LeftButton, {}, start);
        for (int i = 1; i <= steps; ++i) {
            const QPointF offset = QPointF(by) * i / steps;
            QMouseEvent move(QEvent::MouseMove, QPointF(start) + offset, globalStart + offset, Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(widget, &move);
        }
        // Let go where the pointer is now, so no further movement is made up on the way.
        QTest::mouseRelease(widget, Qt::LeftButton, {}, widget->mapFromGlobal(globalStart + QPointF(by)).toPoint());
    }

    // Clicks "Save layout" and waits for the pass to end.
    void saveLayout()
    {
        int finished = 0;
        const auto connection = QObject::connect(&page(), &FloorsPage::saveFinished, [&] { ++finished; });
        click(QStringLiteral("floors.save"));
        EXPECT_TRUE(waitUntil([&] { return finished > 0; }));
        QObject::disconnect(connection);
        QCoreApplication::processEvents();
    }
    // Adds a floor through the dialog; an empty name or cancel leaves the dialog another way.
    void addFloor(const QString &name, bool save = true)
    {
        int finished = 0;
        const auto connection = QObject::connect(&page(), &FloorsPage::addFloorFinished, [&] { ++finished; });
        click(QStringLiteral("floors.addFloor"));
        waitForDialog(QStringLiteral("floor"));
        if (!name.isEmpty())
            type(QStringLiteral("floor.name"), name);
        click(save ? QStringLiteral("floor.save") : QStringLiteral("floor.cancel"));
        EXPECT_TRUE(waitUntil([&] { return finished > 0; }));
        QObject::disconnect(connection);
        QCoreApplication::processEvents();
    }

    // The bodies of the table writes the back office received, in order.
    std::vector<Json> tableWrites()
    {
        std::vector<Json> bodies;
        for (const RecordedRequest &request : backOffice().requestsTo(kTablePath))
            bodies.push_back(request.json());
        return bodies;
    }
    std::vector<RestaurantTable> storedTables() { return db().select<RestaurantTable>(); }
    std::optional<RestaurantTable> storedTable(std::int64_t number)
    {
        for (const RestaurantTable &t : storedTables())
            if (t.tableNumber == number)
                return t;
        return std::nullopt;
    }
    // A table stored as the back office would have sent it.
    void storeTable(const Json &record)
    {
        MasterDataRepository(db()).upsertRecord(QStringLiteral("restaurant.table"), record);
        adminDataProvider(scope()).invalidate();
    }
};

} // namespace zarvo::test
