#pragma once

#include "admin/admin_fixture.h"
#include "support/direction_marks.h"

#include "data/master_tables.h"
#include "domain/money.h"
#include "ui/admin/credit_page.h"
#include "ui/admin/orders_page.h"

#include <QComboBox>
#include <QDialog>

namespace zarvo::test {

// The admin fixture without a service charge (totals are the prices the tests set), with customers and sales on
// their accounts.
class OrdersFixture : public AdminFixture {
protected:
    static constexpr std::int64_t kRami = 501;

    OrdersFixture()
    {
        setTillSettings(Json{{"service_charge", false}});
        addCustomer(kRami, Json{{"name", "Rami Haddad"}, {"phone", "+966 50 111 2222"}});
    }

    // Uploads started by the pages end before the till goes.
    void TearDown() override
    {
        QFuture<SyncReport> pass = syncWorker().run();
        EXPECT_TRUE(waitUntil([&pass] { return pass.isFinished(); }));
        AdminFixture::TearDown();
    }

    ~OrdersFixture() override { m_page.reset(); }

    // The panel on the till's window, as the till home opens it, so its flows find the till.
    AdminPanel &openPanel(AdminSection first)
    {
        QWidget &host = hostScreen();
        host.resize(1280, 800);
        m_page = std::make_unique<AdminPanel>(scope(), first, &host);
        m_page->setGeometry(host.rect());
        m_page->show();
        QCoreApplication::processEvents();
        return *m_page;
    }
    AdminPanel *panel() { return m_page.get(); }

    Cashier amal() const { return Cashier{kCashierA, QStringLiteral("Amal"), false}; }

    LocalSession session()
    {
        if (!m_session)
            m_session = openSession(kCashierA);
        return *m_session;
    }

    std::unique_ptr<AdminPanel> m_page;

    void addCustomer(std::int64_t id, const Json &record)
    {
        db().insertOrReplace(
            MasterRecordsCompanion::insert(QStringLiteral("res.partner"), id, QString::fromStdString(record.dump())));
    }

    // A draft of one espresso priced at `price`, on a table or taken away.
    LocalOrder draftOf(double price, std::optional<std::int64_t> tableId = std::nullopt)
    {
        DraftOptions options;
        options.newBill = true;
        options.tableId = tableId;
        const LocalOrder draft = sell().draftFor(amal(), session().uuid, options);
        sell().addProduct(draft.uuid, product(kEspressoId));
        sell().setPrice(sell().linesOf(draft.uuid).front().uuid, price);
        return sell().order(draft.uuid);
    }

    // A sale of `price` put whole on the customer's account.
    LocalOrder onAccount(std::int64_t customer, double price)
    {
        const LocalOrder draft = draftOf(price);
        sell().payOnAccount(draft.uuid, customer, price);
        return sell().validate(draft.uuid);
    }

    // A sale of `price` paid in cash.
    LocalOrder paidInCash(double price, std::optional<std::int64_t> tableId = std::nullopt)
    {
        const LocalOrder draft = draftOf(price, tableId);
        sell().addPayment(draft.uuid, method(kCashMethodId), price);
        return sell().validate(draft.uuid);
    }

    QString sr(double amount) { return money(amount, QStringLiteral("SR")); }

    // A label's text without the marks that keep amounts, times and names in their direction.
    QString plain(const QString &key) { return withoutDirectionMarks(textOf(key)); }

    OrdersPage *ordersPage() { return dynamic_cast<OrdersPage *>(panel()->page()); }
    CreditPage *creditPage() { return dynamic_cast<CreditPage *>(panel()->page()); }

    // Opens the details of the order from its row.
    QDialog *details(const LocalOrder &order)
    {
        click(QStringLiteral("admin.order.") + order.name);
        return waitForDialog(QStringLiteral("admin.order"));
    }
    void closeDetails()
    {
        click(QStringLiteral("admin.order.close"));
        EXPECT_TRUE(waitForDialogGone(QStringLiteral("admin.order")));
    }
};

} // namespace zarvo::test
