/*
 * Fills one till session with sales in different states, then hands saveScreens a builder for each
 * admin screen: the orders list, an order's details, the credit page, its payment dialog, and that
 * dialog after a scan. The data is made once, before the first builder runs, and the builders only
 * navigate. Each builder opens a new panel, which replaces the one held in m_page, so a panel
 * returned earlier is gone by then.
 */
#include "admin_orders/orders_fixture.h"

namespace zarvo::test {
namespace {

class AdminOrdersScreens : public OrdersFixture {
protected:
    // A session with sales on tables and to take away, a refund, an upload failure and an open bill, and two
    // customers who owe money.
    void fill()
    {
        addCustomer(502, Json{{"name", "Lina Al-Faisal"}, {"mobile", "0555 123 456"}});
        const LocalOrder table = paidInCash(48.5, 3);
        // Moving the clock between sales gives the rows different times.
        clock().advance(std::chrono::minutes(12));
        const LocalOrder takeaway = paidInCash(7.5);
        clock().advance(std::chrono::minutes(3));
        m_refunded = refundAll(takeaway);
        clock().advance(std::chrono::minutes(20));
        m_detailed = draftOf(10.0, 5);
        const QString line = sell().linesOf(m_detailed.uuid).front().uuid;
        sell().setQty(line, 2);
        sell().setDiscount(line, 12.5);
        sell().setNote(line, u"no sugar, extra hot"_qs);
        sell().addProduct(m_detailed.uuid, product(8));
        // The total is read again here because the quantity, discount and second product have
        // changed it since the draft was made.
        sell().addPayment(m_detailed.uuid, method(kCardMethodId), sell().order(m_detailed.uuid).amountTotal);
        m_detailed = sell().validate(m_detailed.uuid);
        LocalOrdersCompanion failed;
        failed.syncState = u"error"_qs;
        failed.lastError = u"refused: Product 8 is archived on the server"_qs;
        db().update(failed, Query().eq(u"uuid"_qs, m_detailed.uuid));
        // Read once more so that the member holds the failed upload state and its error. The table
        // sale becomes uploaded below, while the takeaway sale and the refund keep the state they
        // got when made.
        m_detailed = sell().order(m_detailed.uuid);
        LocalOrdersCompanion synced;
        synced.syncState = u"synced"_qs;
        db().update(synced, Query().eq(u"uuid"_qs, table.uuid));
        onAccount(kRami, 86.25);
        onAccount(502, 140.0);
        clock().advance(std::chrono::minutes(5));
        // Never validated, so it stays an open bill.
        draftOf(4.0, 7);
    }

    LocalOrder m_refunded;
    LocalOrder m_detailed;
};

TEST_F(AdminOrdersScreens, Screenshots)
{
    fill();
    signIn(kManager);
    saveScreens(u"admin_orders"_qs, [this]() -> QWidget * { return &openPanel(AdminSection::orders); });
    saveScreens(u"admin_order_details"_qs, [this]() -> QWidget * {
        openPanel(AdminSection::orders);
        return details(m_detailed);
    });
    saveScreens(u"admin_credit"_qs, [this]() -> QWidget * {
        openPanel(AdminSection::credit);
        click(QStringLiteral("credit.customer.%1").arg(kRami));
        return panel();
    });
    saveScreens(u"admin_credit_payment"_qs, [this]() -> QWidget * {
        openPanel(AdminSection::credit);
        click(QStringLiteral("credit.customer.%1.pay").arg(kRami));
        return waitForDialog(u"credit.payment"_qs);
    });
    // A product scanned over the prefilled balance: the sentence and "Clear" under the amount.
    saveScreens(u"admin_credit_payment_scan"_qs, [this]() -> QWidget * {
        openPanel(AdminSection::credit);
        click(QStringLiteral("credit.customer.%1.pay").arg(kRami));
        QWidget *dialog = waitForDialog(u"credit.payment"_qs);
        // Puts a second between opening the dialog and the scan, so the scanned keys do not follow
        // straight on the click.
        clock().advance(std::chrono::seconds(1));
        scan(u"6281006282001"_qs, std::chrono::milliseconds(5));
        return dialog;
    });
    // Drops the panel before TearDown runs; the fixture's destructor would do so only afterwards.
    m_page.reset();
}

} // namespace
} // namespace zarvo::test
