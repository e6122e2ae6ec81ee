#pragma once

#include "support/screen_fixture.h"

#include "data/master_tables.h"
#include "data/query.h"
#include "ui/floor/floor_card.h"
#include "ui/floor/floor_plan_view.h"
#include "ui/floor/floors_data.h"
#include "ui/floor/move_table_dialog.h"
#include "ui/floor/retail_home.h"
#include "ui/floor/split_bill_dialog.h"
#include "ui/order/order_actions.h"
#include "ui/payment/payment_screen.h"
#include "ui/widgets/back_button.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/navigator.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zarvo::test {

// Stands in for the order screen: its back arrow (with the keyboard's back keys), its title and the order actions
// in a bar, a new bill opening another of it.
class StandInOrderScreen : public QWidget {
public:
    StandInOrderScreen(AppScope &scope, QString orderUuid, QString title) : m_orderUuid(orderUuid), m_title(title)
    {
        setObjectName(QStringLiteral("order.standIn"));
        auto *column = new QVBoxLayout(this);
        auto *bar = new QHBoxLayout;
        auto *back = new BackButton(QStringLiteral("order.back"));
        QObject::connect(back, &QPushButton::clicked, this, [this] { Navigator::leave(this); });
        addBackKeys(this, [this] { Navigator::leave(this); });
        bar->addWidget(back);
        bar->addWidget(new QLabel(title), 1);
        m_actions = new OrderActions(scope, this, std::move(orderUuid), std::move(title),
                                     [&scope](const QString &uuid, const QString &newTitle) {
                                         return new StandInOrderScreen(scope, uuid, newTitle);
                                     });
        bar->addWidget(m_actions);
        column->addLayout(bar);
        column->addStretch(1);
    }

    const QString &orderUuid() const { return m_orderUuid; }
    const QString &title() const { return m_title; }
    OrderActions *actions() const { return m_actions; }

private:
    QString m_orderUuid;
    QString m_title;
    OrderActions *m_actions = nullptr;
};

// The screen fixture with the cashier Amal signed in, an open session, and a page stack on the host screen whose
// home route stands for the till home. Without a service charge unless a test turns it on, so totals are the
// prices the tests set.
class FloorFixture : public ScreenFixture {
protected:
    FloorFixture()
    {
        setTillSettings(Json{{"service_charge", false}});
        signIn(kCashierA);
        m_session = openSession();
    }

    void TearDown() override
    {
        QFuture<SyncReport> pass = syncWorker().run();
        EXPECT_TRUE(waitUntil([&pass] { return pass.isFinished(); }));
        ScreenFixture::TearDown();
    }

    Cashier till() const { return Cashier{kCashierA, QStringLiteral("Amal"), false}; }

    // A new bill at the table (or a takeaway) with one line priced at `total`; no line for `nullopt`.
    LocalOrder billAt(std::optional<std::int64_t> tableId, std::optional<double> total)
    {
        DraftOptions options;
        options.newBill = true;
        options.tableId = tableId;
        const LocalOrder draft = sell().draftFor(till(), m_session.uuid, options);
        if (total) {
            sell().addProduct(draft.uuid, product(kEspressoId));
            sell().setPrice(sell().linesOf(draft.uuid).front().uuid, *total);
        }
        return sell().order(draft.uuid);
    }

    std::optional<LocalOrder> orderNamed(const QString &uuid)
    {
        return db().selectOptional<LocalOrder>(Query().eq(QStringLiteral("uuid"), uuid));
    }

    // The host screen's page stack; its home page is keyed "home".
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

    QWidget *front() { return stack().top(); }

    StandInOrderScreen *openOrder(const QString &orderUuid, const QString &title = QStringLiteral("Table 5"))
    {
        auto *screen = new StandInOrderScreen(scope(), orderUuid, title);
        stack().push(screen);
        QCoreApplication::processEvents();
        return screen;
    }

    // The tile of the table number shown in the front window.
    FloorPlanTile *tile(std::int64_t number) { return find<FloorPlanTile>(u"table."_qs + QString::number(number)); }

    // Text without the marks that keep amounts and names left to right.
    static QString plain(QString text)
    {
        text.remove(QChar(0x2066));
        text.remove(QChar(0x2069));
        return text;
    }

    void approveWithManagerPin()
    {
        waitForDialog(u"approve"_qs);
        type(u"approve.pin"_qs, kManagerPin);
        click(u"approve.submit"_qs);
        waitForDialogGone(u"approve"_qs);
    }

    LocalSession m_session;
    QPointer<Navigator> m_stack;
};

} // namespace zarvo::test
