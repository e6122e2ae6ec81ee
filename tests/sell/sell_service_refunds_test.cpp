/*
 * Checks how paid sales are taken back, from choosing lines to paying the money out. The setup
 * sells three sandwiches, a coffee and a water for cash and keeps the paid order with its lines.
 * The tests then ask refundableLines what is left, make negative drafts with createRefund, and
 * either pay them back or discard them. Drafts count against what is left as soon as they exist,
 * so the order of these calls decides what a later refund may take.
 */
#include "support/sell_payments_fixture.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::SellPaymentsFixture;

// Holds one paid sale of 36.75: 3 x 10.35 for the sandwiches, 3.50 for the coffee and 2.20 for the
// water.
class SellRefundsTest : public SellPaymentsFixture {
protected:
    void SetUp() override
    {
        m_session = openTill();
        // Three sandwiches (VAT added), a coffee and a water (tax included), for a customer.
        const LocalOrder draft = draftWith(m_session.uuid, {kSandwichId, kCoffeeId, kWaterId});
        // Quantity comes before payment, because the amount paid below is whatever is due at that
        // moment.
        sell().setQty(sell().linesOf(draft.uuid).at(0).uuid, 3);
        sell().setGuests(draft.uuid, 4);
        sell().setCustomer(draft.uuid, kCustomerId);
        // Paying exactly what is due leaves no change to account for.
        sell().addPayment(draft.uuid, method(kCashId), sell().due(sell().order(draft.uuid)).toDouble());
        // Keeps the order as validate returns it, in its paid state; the draft copy above is out
        // of date by now.
        m_sale = sell().validate(draft.uuid);
        m_lines = sell().linesOf(m_sale.uuid);
    }

    // The three helpers rely on linesOf giving the lines in the order in which the products were
    // added.
    QString sandwich() const { return m_lines.at(0).uuid; }
    QString coffee() const { return m_lines.at(1).uuid; }
    QString water() const { return m_lines.at(2).uuid; }
    // Quantities are passed as positive numbers, while the lines of the resulting draft carry them
    // as negative ones.
    LocalOrder refund(const LineQuantities &quantities)
    {
        return sell().createRefund(cashier(), m_session.uuid, m_sale.uuid, quantities);
    }
    // What can still be refunded, in the order sandwich, coffee, water; it starts at 3, 1, 1.
    std::vector<double> left()
    {
        std::vector<double> result;
        for (const RefundableLine &line : sell().refundableLines(m_sale.uuid))
            result.push_back(line.refundableQty);
        return result;
    }
    // The total is negative, and so is the payment. It is read from the order passed in, which
    // must therefore be no older than the last change to its lines.
    void payBack(const LocalOrder &refundOrder)
    {
        sell().addPayment(refundOrder.uuid, method(kCashId), refundOrder.amountTotal);
        sell().validate(refundOrder.uuid);
    }

    LocalSession m_session;
    LocalOrder m_sale;
    std::vector<LocalOrderLine> m_lines;
};

TEST_F(SellRefundsTest, CreatesAPricedRefundDraftOfTheChosenLines)
{
    // The coffee is named with quantity zero and gets no line.
    const LocalOrder made = refund({{water(), 1.0}, {sandwich(), 2.0}, {coffee(), 0.0}});
    EXPECT_EQ(made.state, u"draft");
    EXPECT_EQ(made.refundOfUuid, m_sale.uuid);
    EXPECT_EQ(made.sessionUuid, m_session.uuid);
    EXPECT_EQ(made.partnerId, kCustomerId);
    // Customer and guest count are taken over from the sale.
    EXPECT_EQ(made.customerCount, 4);
    EXPECT_EQ(made.tableId, std::nullopt);
    EXPECT_EQ(made.employeeName, u"Mona");
    EXPECT_EQ(made.amountTotal, -22.9); // 2 x 10.35 + 2.20
    // Two sandwiches carry 2 x 1.35 of added tax, and the water holds 0.20 within its price,
    // together 2.90.
    EXPECT_EQ(made.amountTax, -2.9);

    // Numbered in the order chosen, whatever the sale's positions.
    const std::vector<LocalOrderLine> lines = sell().linesOf(made.uuid);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].position, 1);
    EXPECT_EQ(lines[0].refundedLineUuid, water());
    EXPECT_EQ(lines[0].qty, -1.0);
    EXPECT_EQ(lines[0].taxIds, m_lines[2].taxIds);
    EXPECT_EQ(lines[1].position, 2);
    EXPECT_EQ(lines[1].refundedLineUuid, sandwich());
    EXPECT_EQ(lines[1].qty, -2.0);
    EXPECT_EQ(lines[1].productName, u"Sandwich");
    // The unit price stays as sold, before tax and positive; the sign sits in the quantity, and 2
    // x 10.35 gives the -20.7 below.
    EXPECT_EQ(lines[1].priceUnit, 9.0);
    EXPECT_EQ(lines[1].subtotalIncl, -20.7);
}

TEST_F(SellRefundsTest, TheDraftIsWrittenWholeOrNotAtAll)
{
    // Has to start before the draft is made in order to see the totals at each step of its
    // writing.
    watchTotals();
    refund({{water(), 1.0}, {sandwich(), 2.0}});
    EXPECT_TRUE(m_unbalanced.isEmpty()) << m_unbalanced.join(QLatin1Char(' ')).toStdString();

    // A line that cannot be written takes the draft and its other lines with it.
    const QString before = salesSnapshot();
    db().rawStatement(QStringLiteral("CREATE TRIGGER no_coffee BEFORE INSERT ON local_order_lines "
                                     "WHEN NEW.refunded_line_uuid = '%1' BEGIN SELECT RAISE(ABORT, 'full'); END;")
                          .arg(coffee()));
    // The water goes first, so that the trigger stops the second line and not the start of the
    // work.
    EXPECT_ANY_THROW(refund({{water(), 1.0}, {coffee(), 1.0}}));
    EXPECT_EQ(salesSnapshot(), before);
}

TEST_F(SellRefundsTest, PreviewEqualsWhatTheDraftPaysBack)
{
    // The fractions give amounts below a cent, so preview and draft agree only if they round
    // alike. The last choice names one line twice, which adds up to 0.75.
    const std::vector<LineQuantities> choices = {
        {{sandwich(), 1.0}},
        {{sandwich(), 3.0}, {coffee(), 1.0}, {water(), 1.0}},
        {{sandwich(), 0.3333333333}, {water(), 0.5}},
        {{water(), 1.0}, {QStringLiteral("unknown"), 5.0}},
        {{sandwich(), 0.5}, {sandwich(), 0.25}},
    };
    for (const LineQuantities &choice : choices) {
        const double preview = sell().refundAmount(sell().refundableLines(m_sale.uuid), choice);
        const std::vector<RefundableLine> lines = sell().refundableLines(m_sale.uuid);
        LineQuantities known;
        for (const auto &entry : choice) {
            // The preview skips a line it does not know, but createRefund refuses the whole call
            // over one, so it is left out here.
            if (entry.first != u"unknown")
                known.push_back(entry);
        }
        const LocalOrder made = refund(known);
        // Rules out a match in which both amounts are merely zero.
        EXPECT_GT(preview, 0.0);
        EXPECT_EQ(preview, -made.amountTotal);
        // Frees the held quantities; the second choice takes everything, and the ones after it
        // would otherwise be refused.
        sell().discardDraft(made.uuid);
    }
}

TEST_F(SellRefundsTest, BoundsEveryRefundByWhatIsLeftWithinTheTolerance)
{
    payBack(refund({{sandwich(), 2.0}}));
    EXPECT_EQ(left(), (std::vector<double>{1.0, 1.0, 1.0}));

    const QString before = salesSnapshot();
    // One sandwich is left. 1.01 goes beyond it by more than the tolerance, and so does 0.6 + 0.6
    // = 1.2, although each entry alone would fit.
    EXPECT_SELL_REFUSAL(refund({{sandwich(), 1.01}}), SellCode::RefundTooMuch, "");
    // A line named twice is bounded by both entries together.
    EXPECT_SELL_REFUSAL(refund({{sandwich(), 0.6}, {sandwich(), 0.6}}), SellCode::RefundTooMuch, "");
    // The coffee alone could be refunded, but one foreign line refuses the whole call.
    EXPECT_SELL_REFUSAL(refund({{coffee(), 1.0}, {QStringLiteral("line-of-another-order"), 1.0}}),
                        SellCode::RefundTooMuch, "");
    // Zero and negative quantities are dropped, not treated as errors; the refusal comes because
    // no line remains.
    EXPECT_SELL_REFUSAL(refund({{coffee(), 0.0}, {water(), -1.0}}), SellCode::NothingToRefund, "");
    EXPECT_SELL_REFUSAL(refund({}), SellCode::NothingToRefund, "");
    EXPECT_EQ(salesSnapshot(), before);

    // Exceeds the remaining 1 by 0.0000000005, which the tolerance lets through. The quantity is
    // stored as given, while what is left reads as 0.0 and not as a tiny negative number.
    const LocalOrder last = refund({{sandwich(), 1.0000000005}});
    EXPECT_EQ(left(), (std::vector<double>{0.0, 1.0, 1.0}));
    EXPECT_EQ(sell().linesOf(last.uuid).at(0).qty, -1.0000000005);
}

TEST_F(SellRefundsTest, DraftRefundsHoldTheirQuantitiesUntilDiscarded)
{
    const LocalOrder first = refund({{sandwich(), 2.0}});
    EXPECT_EQ(left(), (std::vector<double>{1.0, 1.0, 1.0}));
    // Three were sold and the unpaid draft already holds two, so a second pair is too much.
    EXPECT_SELL_REFUSAL(refund({{sandwich(), 2.0}}), SellCode::RefundTooMuch, "");
    sell().discardDraft(first.uuid);
    EXPECT_EQ(left(), (std::vector<double>{3.0, 1.0, 1.0}));
}

TEST_F(SellRefundsTest, OnlyPaidSalesCanBeRefunded)
{
    const LocalOrder made = refund({{coffee(), 1.0}});
    EXPECT_SELL_REFUSAL(sell().refundableLines(made.uuid), SellCode::NotRefundable, "");
    // The same refund is tried as a draft and once paid: being paid is not enough, the order must
    // also be a sale.
    payBack(sell().order(made.uuid));
    EXPECT_SELL_REFUSAL(sell().refundableLines(made.uuid), SellCode::NotRefundable, "");
    // The line belongs to the original sale and not to this refund, yet the order's kind is what
    // gets reported, so it is checked before the lines.
    EXPECT_SELL_REFUSAL(sell().createRefund(cashier(), m_session.uuid, made.uuid, {{coffee(), 1.0}}),
                        SellCode::NotRefundable, "");
    const LocalOrder draft = draftWith(m_session.uuid, {kCoffeeId});
    EXPECT_SELL_REFUSAL(sell().refundableLines(draft.uuid), SellCode::NotRefundable, "");
    EXPECT_ANY_THROW(sell().refundableLines(QStringLiteral("no-such-order")));

    // A settlement is a paid order without lines: listed, but there is nothing to take back.
    const LocalOrder settlement = sell().settleCredit(cashier(), m_session.uuid, kCustomerId, method(kCashId), 5);
    EXPECT_TRUE(sell().refundableLines(settlement.uuid).empty());
    EXPECT_SELL_REFUSAL(sell().createRefund(cashier(), m_session.uuid, settlement.uuid, {}), SellCode::NothingToRefund,
                        "");

    std::vector<QString> listed;
    for (const LocalOrder &order : sell().refundableOrders(m_session.uuid))
        listed.push_back(order.uuid);
    // The later order comes first, and neither the paid refund nor the open draft is listed.
    EXPECT_EQ(listed, (std::vector<QString>{settlement.uuid, m_sale.uuid}));
    EXPECT_TRUE(sell().refundableOrders(QStringLiteral("other-session")).empty());
}

TEST_F(SellRefundsTest, FindsPaidOrdersByTheirName)
{
    // Blanks and tabs around the name are ignored, as a typed or scanned name may bring them
    // along.
    EXPECT_EQ(sell().findPaidOrder(QStringLiteral("  ") + m_sale.name + QStringLiteral("\t")), m_sale);
    const LocalOrder draft = draftWith(m_session.uuid, {kCoffeeId});
    EXPECT_EQ(sell().findPaidOrder(draft.name), std::nullopt);
    const LocalOrder made = refund({{coffee(), 1.0}});
    payBack(made);
    // A paid refund can be found by name, although it cannot itself be refunded.
    EXPECT_EQ(sell().findPaidOrder(made.name)->uuid, made.uuid);
}

TEST_F(SellRefundsTest, RefundsAServiceChargeLineAtItsPriceWithoutAddingOne)
{
    // Must be set before the draft is built: 10 percent of the cake's 10 adds a charge line of 1,
    // which makes the 11 paid below.
    setServiceCharge(10);
    const LocalOrder draft = draftWith(m_session.uuid, {kCakeId});
    sell().addPayment(draft.uuid, method(kCashId), 11);
    const LocalOrder sale = sell().validate(draft.uuid);
    const std::vector<LocalOrderLine> sold = sell().linesOf(sale.uuid);
    ASSERT_EQ(sold.size(), 2U);
    ASSERT_EQ(sold[1].productId, kServiceChargeId);

    const LocalOrder made = sell().createRefund(cashier(), m_session.uuid, sale.uuid, {{sold[1].uuid, 1.0}});
    const std::vector<LocalOrderLine> lines = sell().linesOf(made.uuid);
    // A single line shows that the configured charge is not applied again to the refund.
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].priceUnit, 1.0);
    EXPECT_EQ(lines[0].taxIds, u"[]");
    EXPECT_EQ(made.amountTotal, -1.0);
}

// A refund draft pays back what the sale took: its prices and discounts are the sale's, and its quantities
// move only between zero and what is left.
TEST_F(SellRefundsTest, RefundLinesKeepTheSalesTermsAndStayWithinWhatIsLeft)
{
    const LocalOrder made = refund({{sandwich(), 2.0}});
    const QString line = sell().linesOf(made.uuid).at(0).uuid;
    const QString before = salesSnapshot();
    // Price and discount are refused whatever the value; even a discount of 0 is not let through.
    EXPECT_SELL_REFUSAL(sell().setPrice(line, 100), SellCode::RefundLocked, "");
    EXPECT_SELL_REFUSAL(sell().setDiscount(line, 0), SellCode::RefundLocked, "");
    // The line's own 2 count as available to it: 1 left plus 2 held makes 3, so -3 is allowed and
    // -3.01 is not.
    EXPECT_SELL_REFUSAL(sell().setQty(line, -3.01), SellCode::RefundTooMuch, "");
    EXPECT_EQ(salesSnapshot(), before);

    sell().setQty(line, -3);
    EXPECT_EQ(sell().order(made.uuid).amountTotal, -31.05);
    // Lowering the quantity gives the difference back at once: 3 sold less 1 held leaves 2.
    sell().setQty(line, -1);
    EXPECT_EQ(left(), (std::vector<double>{2.0, 1.0, 1.0}));
    // Toward a sale's sign the line goes: no refund line ever takes money in.
    sell().setQty(line, 1);
    // Only the line goes; the draft itself remains, with a total of 0.
    EXPECT_TRUE(sell().linesOf(made.uuid).empty());
    EXPECT_EQ(sell().order(made.uuid).amountTotal, 0.0);
    EXPECT_EQ(left(), (std::vector<double>{3.0, 1.0, 1.0}));
}

} // namespace
} // namespace zarvo
