#pragma once

#include "payment/payment_fixture.h"

#include "sell/policies.h"
#include "ui/flow/screen_flow.h"

#include <QTest>

#include <utility>
#include <vector>

namespace zarvo::test {

// The payment fixture's till (open session, no service charge, a page stack on the host screen) for the till's
// dialogs: they are opened over the till home, the first page of the stack.
class TillDialogFixture : public PaymentFixture {
protected:
    // The page the dialogs are opened from.
    QWidget *home() { return stack().top(); }

    // A sale of the products and quantities, paid exactly in cash.
    LocalOrder paidSale(const std::vector<std::pair<std::int64_t, double>> &items,
                        std::optional<QString> sessionUuid = std::nullopt)
    {
        DraftOptions options;
        options.newBill = true;
        const LocalOrder draft = sell().draftFor(till(), sessionUuid.value_or(m_session.uuid), options);
        for (const auto &[productId, quantity] : items)
            sell().addProduct(draft.uuid, product(productId), std::nullopt, quantity);
        sell().addPayment(draft.uuid, methodById(kCashMethodId), sell().order(draft.uuid).amountTotal);
        return sell().validate(draft.uuid);
    }

    // Approves the request in front with the manager's PIN.
    void approveWithPin()
    {
        ASSERT_NE(waitForDialog(u"approve"_qs), nullptr);
        type(u"approve.pin"_qs, kManagerPin);
        pressEnter(u"approve.pin"_qs);
        waitForDialogGone(u"approve"_qs);
    }

    std::vector<LocalOrder> refundsOf(const QString &saleUuid)
    {
        return db().select<LocalOrder>(Query().eq(QStringLiteral("refund_of_uuid"), saleUuid));
    }

    std::vector<LocalCashMove> cashMoves()
    {
        return db().select<LocalCashMove>(Query().eq(QStringLiteral("session_uuid"), m_session.uuid));
    }
};

} // namespace zarvo::test
