#pragma once

#include "support/screen_fixture.h"

#include "ui/admin/admin_panel.h"

#include <QTest>

#include <memory>
#include <vector>

namespace zarvo::test {

// The screen fixture with the admin panel and a few sales made through the sales engine.
class AdminFixture : public ScreenFixture {
protected:
    ~AdminFixture() override { m_panel.reset(); }

    // The panel as the till home opens it, in a window of its own.
    AdminPanel &openPanel(AdminSection first = AdminSection::dashboard, QSize size = {1280, 800})
    {
        hostScreen();
        m_panel = std::make_unique<AdminPanel>(scope(), first);
        m_panel->resize(size);
        m_panel->show();
        QApplication::setActiveWindow(m_panel.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_panel.get()));
        return *m_panel;
    }
    AdminPanel *panel() { return m_panel.get(); }
    void closePanel() { m_panel.reset(); }

    PaymentMethod method(std::int64_t id)
    {
        for (const PaymentMethod &candidate : sell().paymentMethods(kConfigId))
            if (candidate.id == id)
                return candidate;
        ADD_FAILURE() << "no payment method " << id;
        return {};
    }

    // A takeaway sale of the products (once each), paid whole with the method.
    LocalOrder sale(const std::vector<std::int64_t> &productIds, std::int64_t methodId)
    {
        if (!m_session)
            m_session = openSession(kCashierA);
        const Cashier amal{kCashierA, QStringLiteral("Amal")};
        const LocalOrder draft = sell().draftFor(amal, m_session->uuid, {.newBill = true});
        for (const std::int64_t id : productIds)
            sell().addProduct(draft.uuid, product(id));
        sell().addPayment(draft.uuid, method(methodId), sell().order(draft.uuid).amountTotal);
        return sell().validate(draft.uuid);
    }

    // Refunds one of each line of the sale in cash.
    LocalOrder refundAll(const LocalOrder &sold)
    {
        const Cashier amal{kCashierA, QStringLiteral("Amal")};
        LineQuantities quantities;
        for (const LocalOrderLine &line : sell().linesOf(sold.uuid))
            quantities.emplace_back(line.uuid, line.qty);
        const LocalOrder refund = sell().createRefund(amal, m_session->uuid, sold.uuid, quantities);
        sell().addPayment(refund.uuid, method(kCashMethodId), sell().order(refund.uuid).amountTotal);
        return sell().validate(refund.uuid);
    }

    std::optional<LocalSession> m_session;

private:
    std::unique_ptr<AdminPanel> m_panel;
};

} // namespace zarvo::test
