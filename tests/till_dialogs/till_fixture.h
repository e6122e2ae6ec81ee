#pragma once

#include "payment/payment_fixture.h"

#include "sell/policies.h"
#include "support/manual_ticker.h"
#include "ui/home/sell_screen.h"
#include "ui/widgets/screen_flow.h"

#include <QTest>

#include <memory>
#include <utility>
#include <vector>

namespace zarvo::test {

// The payment fixture's till (open session, no service charge, a page stack on the host screen) for the till's
// dialogs: they are opened over the till home, the first page of the stack.
class TillDialogFixture : public PaymentFixture {
protected:
    // The page the dialogs are opened from.
    QWidget *home() { return stack().top(); }

    // The real till home as the stack's first route in place of the empty one: its session bar opens the dialogs,
    // and a lock takes every page above it away. Its timers never fire by themselves.
    SellScreen *startTillHome()
    {
        delete m_stack.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SellScreen::Options options;
        options.tickers = [] { return std::make_unique<ManualTicker>(); };
        SellScreen *till = nullptr;
        m_stack = new Navigator(
            [&](QWidget *parent) {
                till = new SellScreen(scope(), options, parent);
                return till;
            },
            &hostScreen());
        m_stack->setGeometry(hostScreen().rect());
        m_stack->show();
        EXPECT_TRUE(waitUntil([&] { return shown(u"sell.refund"_qs) && enabled(u"sell.refund"_qs); }));
        return till;
    }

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
