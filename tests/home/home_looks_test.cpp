/*
 * Puts the till home and two of its dialogs into a known state and hands each to saveScreens,
 * under a name of its own, as a picture to keep. Set-up signs the manager in and opens a session,
 * whose uuid the drafts and cash moves then use. A test writes its data to the database first; the
 * callback it passes then builds a fresh widget and returns the one to picture. Those callbacks
 * clear away what an earlier call left, so they can run repeatedly over the same data.
 */
#include "home_fixture.h"

#include "printing/print_service.h"
#include "sell/pos_mode.h"
#include "sync/notices.h"
#include "ui/home/sync_chip.h"

#include <QDialog>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

class HomeLooks : public test::HomeFixture {
protected:
    void SetUp() override
    {
        hostScreen().resize(1366, 800);
        signIn(kManager);
        m_session = openSession(kManager);
    }
    void notices()
    {
        // The second notice leaves out title, style, icon and link, so the home is also drawn with
        // a notice that has only a message.
        Notices::save(db(),
                      Json::array({Json{{"id", 1},
                                        {"version", "1"},
                                        {"title", "Update"},
                                        {"message", "A new version is ready: **restart tonight** after closing."},
                                        {"style", "warning"},
                                        {"icon", "update"},
                                        {"link_url", "https://example.com/notes"},
                                        {"link_label", "Notes"}},
                                   Json{{"id", 2}, {"version", "1"}, {"message", "Welcome"}}}),
                      "h1");
    }
    // A bill on table 2 and one on table 5, so the plan shows both colours.
    void bills()
    {
        const Cashier majid{kManager, u"Majid"_qs, true};
        for (std::int64_t table : {2, 5}) {
            DraftOptions options;
            options.tableId = table;
            sell().addProduct(sell().draftFor(majid, m_session.uuid, options).uuid, product(8));
        }
    }
    void rebuild()
    {
        // The old stack must go before startHome adds a new one to the same host layout, or both
        // would share the window. On the first call the pointer is null and the delete does
        // nothing.
        delete m_stack.data();
        settle();
        startHome();
        settle();
    }

    LocalSession m_session;
};

TEST_F(HomeLooks, RestaurantHome)
{
    notices();
    bills();
    saveScreens(u"home_restaurant"_qs, [&]() -> QWidget * {
        rebuild();
        return &hostScreen();
    });
}

// A cashier's home: the admin button is there, disabled.
TEST_F(HomeLooks, CashierHome)
{
    bills();
    saveScreens(u"home_cashier"_qs, [&]() -> QWidget * {
        // SetUp left the manager signed in, so the till is locked before the cashier signs in; the
        // open session is still the manager's.
        cashier().lock();
        signIn(kCashierA);
        rebuild();
        return &hostScreen();
    });
}

// "Managers only" over the foot of a full hall, at both window sizes a till has.
TEST_F(HomeLooks, MessageOverTheFloorPlan)
{
    fillMainHall();
    for (const QSize size : {QSize(1366, 800), QSize(1024, 768)}) {
        hostScreen().resize(size);
        // The width is part of the name (home_message_1366, home_message_1024), so the two sizes
        // don't share one.
        saveScreens(u"home_message_"_qs + QString::number(size.width()), [&]() -> QWidget * {
            cashier().lock();
            signIn(kCashierA);
            rebuild();
            // tap sends the press through the window at the button's place, so it works on a
            // disabled button too.
            tap(u"sell.admin"_qs);
            return &hostScreen();
        });
    }
}

TEST_F(HomeLooks, RetailHome)
{
    // Saved before the callback's rebuild, so the home starts in retail mode.
    PosMode::save(db(), "retail");
    const Cashier majid{kManager, u"Majid"_qs, true};
    sell().addProduct(sell().draftFor(majid, m_session.uuid).uuid, product(3));
    saveScreens(u"home_retail"_qs, [&]() -> QWidget * {
        rebuild();
        // The sale that opened by itself goes back: the home is what is kept.
        if (m_stack->depth() > 1)
            m_stack->popToFirst();
        settle();
        return &hostScreen();
    });
}

TEST_F(HomeLooks, PendingDialog)
{
    const Cashier majid{kManager, u"Majid"_qs, true};
    const LocalOrder draft = sell().draftFor(majid, m_session.uuid);
    sell().addProduct(draft.uuid, product(8));
    // The total is read again from the order because `draft` was copied before the burger was
    // added.
    sell().addPayment(draft.uuid, sell().paymentMethods(kConfigId).front(), sell().order(draft.uuid).amountTotal);
    const LocalOrder order = sell().validate(draft.uuid);
    backOffice().refuseRecord(order.uuid, u"bad_tax"_qs, u"Tax missing"_qs);
    sell().addCashMove(20, majid, u"Float"_qs, m_session.uuid, u"in"_qs);
    QPointer<QDialog> dialog;
    saveScreens(u"pending_dialog"_qs, [&]() -> QWidget * {
        delete dialog.data();
        dialog = new PendingUploadsDialog(scope(), &hostScreen());
        dialog->show();
        auto *pending = static_cast<PendingUploadsDialog *>(dialog.data());
        // The items are optional until loaded; waiting here keeps the dialog from being pictured
        // before it has them.
        EXPECT_TRUE(test::waitUntil([&] { return pending->items().has_value(); }));
        QCoreApplication::processEvents();
        return dialog;
    });
}

// The question about kitchen sends a stopped till left unconfirmed, with two orders' dishes.
TEST_F(HomeLooks, UnconfirmedKitchenDialog)
{
    const Cashier majid{kManager, u"Majid"_qs, true};
    for (std::int64_t table : {2, 5}) {
        DraftOptions options;
        options.tableId = table;
        const LocalOrder bill = sell().draftFor(majid, m_session.uuid, options);
        // The two-argument arg fills %1 and %2 in one pass, so a percent sign in the bill's name
        // can't be taken for a placeholder.
        db().setValue(PrintService::unconfirmedKeyPrefix() + bill.uuid + u"/send"_qs,
                      QStringLiteral(R"({"order_uuid": "%1", "order_name": "%2", "added": [{"product_id": 8, )"
                                     R"("name": "Burger", "note": "no onions", "qty": 2}, {"product_id": 3, )"
                                     R"("name": "Latte", "note": null, "qty": 1}], "cancelled": [{"product_id": 9, )"
                                     R"("name": "Chicken shawarma", "note": null, "qty": 1}]})")
                          .arg(bill.uuid, bill.name));
    }
    saveScreens(u"kitchen_unconfirmed_dialog"_qs, [&]() -> QWidget * {
        rebuild();
        return waitForDialog(u"kitchen.unconfirmed"_qs);
    });
}

} // namespace
} // namespace zarvo
