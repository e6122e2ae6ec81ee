#pragma once

#include "support/screen_fixture.h"

#include "data/device_tables.h"
#include "ui/order/order_panel.h"
#include "ui/order/order_screen.h"
#include "ui/order/product_grid.h"
#include "ui/widgets/navigator.h"

#include <QCoreApplication>
#include <QPointer>

#include <vector>

namespace zarvo::test {

// The screen fixture with a cashier signed in, an open session, table 4's bill and a page stack on the host screen:
// an empty till home first, the order screen pushed above it. The kitchen printer prints text, so its tickets read
// back as text.
class OrderFixture : public ScreenFixture {
protected:
    static constexpr std::int64_t kBurger = 8;
    static constexpr std::int64_t kLatte = 3;
    static constexpr std::int64_t kCola = 7; // "Lemonade" stands in for the scanned soft drink
    static constexpr std::int64_t kKunafa = 16;
    static constexpr std::int64_t kTable4 = 4;

    OrderFixture()
    {
        signIn(kCashierA);
        m_session = openSession();
        LocalPrintersCompanion text;
        text.id = std::int64_t(2);
        text.printMode = QStringLiteral("text");
        scope().printers().save(text);
        DraftOptions options;
        options.tableId = kTable4;
        m_order = sell().draftFor(till(), m_session.uuid, options).uuid;
    }

    Cashier till() const { return Cashier{kCashierA, QStringLiteral("Amal"), false}; }

    static QString barcodeOf(std::int64_t productId)
    {
        return QStringLiteral("62910000000%1").arg(productId, 2, 10, QLatin1Char('0'));
    }

    Navigator &stack()
    {
        if (!m_stack) {
            m_stack = new Navigator(
                [](QWidget *parent) {
                    auto *home = new QWidget(parent);
                    home->setObjectName(QStringLiteral("home"));
                    return home;
                },
                &hostScreen());
            m_stack->setGeometry(hostScreen().rect());
            m_stack->show();
        }
        return *m_stack;
    }

    // Pushes a fresh order screen on the bill (the one before leaves the stack first).
    OrderScreen *openOrder(const QString &orderUuid = {}, const QString &title = QStringLiteral("Table 4"))
    {
        Navigator &pages = stack();
        pages.popToFirst();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_screen = new OrderScreen(scope(), orderUuid.isEmpty() ? m_order : orderUuid, title);
        pages.push(m_screen);
        QCoreApplication::processEvents();
        return m_screen;
    }

    // Taps a product's tile, scrolling the grid to it first.
    void tap(std::int64_t productId)
    {
        ASSERT_TRUE(m_screen->productGrid()->scrollToProduct(productId));
        click(QStringLiteral("product.%1").arg(productId));
    }

    // The bill's lines without the service charge, as (product, quantity).
    std::vector<std::pair<std::int64_t, double>> items(const QString &orderUuid = {})
    {
        std::vector<std::pair<std::int64_t, double>> result;
        for (const LocalOrderLine &line : sell().linesOf(orderUuid.isEmpty() ? m_order : orderUuid)) {
            if (line.productId != kServiceChargeId)
                result.emplace_back(line.productId, line.qty);
        }
        return result;
    }

    LocalOrderLine lineOf(std::int64_t productId, int nth = 0)
    {
        for (const LocalOrderLine &line : sell().linesOf(m_order)) {
            if (line.productId == productId && nth-- == 0)
                return line;
        }
        ADD_FAILURE() << "no line of product " << productId;
        return {};
    }

    std::vector<std::pair<QString, double>> kitchenRecords()
    {
        std::vector<std::pair<QString, double>> rows;
        for (const KitchenSentData &row : db().select<KitchenSentData>(
                 Query().eq(QStringLiteral("order_uuid"), m_order).orderBy(QStringLiteral("line_key"))))
            rows.emplace_back(row.lineKey, row.qty);
        return rows;
    }

    std::vector<ApprovalLog> approvals() { return db().select<ApprovalLog>(); }

    // Text without the marks that keep amounts left to right.
    QString plain(const QString &key)
    {
        QString text = textOf(key);
        text.remove(QChar(0x2066));
        text.remove(QChar(0x2069));
        return text;
    }

    QWidget *front() { return stack().top(); }

    // Turns the event loop until a turn goes by without a layout request or a queued call: rows are shown and laid
    // out, and the scroll range follows them, over a few turns, each of which may post the next step.
    static void settleLayouts()
    {
        struct Watch : QObject {
            bool seen = false;
            bool eventFilter(QObject *, QEvent *event) override
            {
                seen = seen || event->type() == QEvent::LayoutRequest || event->type() == QEvent::MetaCall;
                return false;
            }
        } watch;
        QCoreApplication::instance()->installEventFilter(&watch);
        int turns = 0;
        do {
            watch.seen = false;
            QCoreApplication::processEvents();
        } while (watch.seen && ++turns < 100);
        QCoreApplication::instance()->removeEventFilter(&watch);
        EXPECT_LT(turns, 100) << "the layouts never settled";
    }

    LocalSession m_session;
    QString m_order;
    QPointer<Navigator> m_stack;
    QPointer<OrderScreen> m_screen;
};

} // namespace zarvo::test
