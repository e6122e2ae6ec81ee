/*
 * Checks that the task from runFlow ends once the pages pushed above a screen are gone and that
 * screen is on top of the stack again. Each test starts from openClose(), so the stack holds the
 * home page and the close-session screen; one leaves through a paid order's receipt, the other
 * pops the first page directly.
 */
#include "session_fixture.h"

#include "ui/payment/payment_screen.h"
#include "ui/session/flow_page.h"

namespace zarvo {
namespace {

using test::waitUntil;

class FlowPages : public test::SessionFixture {};

TEST_F(FlowPages, APaymentStartedAboveAScreenComesBackToItAfterTheReceipt)
{
    const LocalOrder order = draft(12.0);
    CloseSessionScreen *screen = openClose();
    ASSERT_EQ(stack().depth(), 2);
    QCoro::Task<> flow = runFlow(screen, new PaymentScreen(scope(), order.uuid));
    bool over = false;
    // Task and flag come in as parameters, which the coroutine frame keeps; captures would die
    // with this temporary lambda at the end of the statement, while the coroutine is still
    // suspended.
    auto watching = [](QCoro::Task<> running, bool &done) -> QCoro::Task<> {
        co_await std::move(running);
        done = true;
    }(std::move(flow), over);
    ASSERT_TRUE(waitUntil([&] { return shown(u"pay.validate"_qs); }));
    EXPECT_EQ(stack().depth(), 3);
    click(u"pay.method.1"_qs);
    click(u"pay.validate"_qs);
    ASSERT_TRUE(waitUntil([&] { return shown(u"receipt.done"_qs); }));
    // The receipt's way back to the first route ends the flow, not the screen below it.
    click(u"receipt.done"_qs);
    ASSERT_TRUE(waitUntil([&] { return over; }));
    finish(std::move(watching));
    EXPECT_EQ(stack().depth(), 2);
    EXPECT_EQ(stack().top(), screen);
    EXPECT_EQ(sell().order(order.uuid).state, u"paid"_qs);
}

TEST_F(FlowPages, TheFirstScreensOwnWayBackEndsTheFlow)
{
    CloseSessionScreen *screen = openClose();
    auto *first = new QWidget;
    first->setObjectName(u"first"_qs);
    QCoro::Task<> flow = runFlow(screen, first);
    ASSERT_TRUE(waitUntil([&] { return shown(u"first"_qs); }));
    Navigator::of(first)->pop();
    finish(std::move(flow));
    EXPECT_EQ(stack().top(), screen);
}

} // namespace
} // namespace zarvo
