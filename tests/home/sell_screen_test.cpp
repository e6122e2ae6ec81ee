#include "home_fixture.h"

#include "data/app_database.h"
#include "data/device_tables.h"
#include "l10n/app_language.h"
#include "printing/print_service.h"
#include "sell/pos_mode.h"
#include "support/ink_contrast.h"
#include "support/run_task.h"
#include "sync/live_state.h"
#include "ui/lock/lock_screen.h"
#include "ui/lock/open_session_view.h"
#include "ui/order/order_screen.h"
#include "ui/widgets/app_style.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace zarvo {
namespace {

using namespace std::chrono_literals;

class SellScreens : public test::HomeFixture {
protected:
    OrderScreen *orderInFront() { return qobject_cast<OrderScreen *>(front()); }

    void setNames(const QString &company, std::optional<QString> config)
    {
        ServerProfile profile = **scope().profile()->current();
        ServerProfilesCompanion change =
            ServerProfilesCompanion::insert(profile.baseUrl, profile.login, profile.userId, profile.userName, company,
                                            profile.serverVersion, profile.configId, config);
        db().saveProfile(change);
        settle();
    }

    std::vector<LocalOrder> drafts(const QString &sessionUuid) { return *sell().watchDrafts(sessionUuid)->current(); }

    // A signed-in cashier, an open session and a bill of two burgers whose kitchen send was recorded but never
    // answered: the record and the mark of the send in flight, as a till stopped while printing leaves them.
    LocalOrder billWithUnconfirmedSend()
    {
        signIn(kCashierA);
        const LocalSession session = openSession();
        DraftOptions onTable3;
        onTable3.tableId = 3;
        const LocalOrder bill = sell().draftFor(Cashier{kCashierA, u"Amal"_qs, false}, session.uuid, onTable3);
        sell().addProduct(bill.uuid, product(8), std::nullopt, 2.0);
        db().insert(KitchenSentCompanion::insert(bill.uuid, u"8|"_qs, 8, u"Burger"_qs, 2.0, std::nullopt));
        db().setValue(PrintService::unconfirmedKeyPrefix() + bill.uuid + u"/send-1"_qs,
                      QStringLiteral(R"({"order_uuid": "%1", "order_name": "%2", "added": [{"product_id": 8, )"
                                     R"("name": "Burger", "note": null, "qty": 2}], "cancelled": []})")
                          .arg(bill.uuid, bill.name));
        return bill;
    }
};

// Locked, the home is the lock screen alone; signed in without a session the body is the open-session view; with a
// session the restaurant floor plan shows with a chip per floor, and a chip switches the floor.
TEST_F(SellScreens, LockOpenSessionAndFloorPlan)
{
    SellScreen *home = startHome();
    EXPECT_EQ(home->showing(), SellScreen::Showing::lock);
    EXPECT_NE(home->findChild<LockScreen *>(), nullptr);
    EXPECT_FALSE(shown(u"sell.appBar"_qs));

    signIn(kCashierA);
    settle();
    EXPECT_EQ(home->showing(), SellScreen::Showing::home);
    EXPECT_EQ(home->body(), SellScreen::Body::openSession);
    EXPECT_NE(home->findChild<OpenSessionView *>(), nullptr);
    EXPECT_EQ(textOf(u"sell.cashier"_qs), u"Main bar · Amal"_qs);
    EXPECT_EQ(textOf(u"sell.title"_qs), u"Café Nour"_qs);
    EXPECT_FALSE(enabled(u"sell.admin"_qs));
    EXPECT_EQ(find(u"sell.admin"_qs)->toolTip(), u"Managers only"_qs);
    EXPECT_EQ(find(u"sell.language"_qs)->toolTip(), u"العربية"_qs);
    EXPECT_EQ(textOf(u"sell.footer"_qs), u"Powered by Zarvo POS"_qs);

    openSession();
    settle();
    EXPECT_EQ(home->body(), SellScreen::Body::restaurant);
    ASSERT_TRUE(shown(u"floor.1"_qs));
    ASSERT_TRUE(shown(u"floor.2"_qs));
    EXPECT_EQ(home->shownFloor(), kMainHall);
    EXPECT_TRUE(shown(u"table.1"_qs));
    EXPECT_FALSE(shown(u"table.7"_qs));
    click(u"floor.2"_qs);
    settle();
    EXPECT_EQ(home->shownFloor(), kTerrace);
    EXPECT_TRUE(shown(u"table.7"_qs));
    EXPECT_FALSE(shown(u"table.1"_qs));

    // A manager may enter the admin panel.
    cashier().lock();
    signIn(kManager);
    settle();
    EXPECT_TRUE(enabled(u"sell.admin"_qs));
    EXPECT_EQ(find(u"sell.admin"_qs)->toolTip(), u"Admin panel"_qs);
    click(u"sell.admin"_qs);
    settle();
    EXPECT_EQ(front()->objectName(), u"admin.panel"_qs);
    expectKeysAndNames(front());

    // "Back to selling" and the keyboard's back action both return to the till home, from any section.
    click(u"admin.back"_qs);
    settle();
    EXPECT_EQ(front(), home);
    expectKeysAndNames(home);
    EXPECT_TRUE(shown(u"table.7"_qs));
    click(u"sell.admin"_qs);
    settle();
    click(u"admin.nav.printers"_qs);
    settle();
    pressEscape();
    settle();
    EXPECT_EQ(front(), home);
    EXPECT_TRUE(shown(u"sell.admin"_qs));
}

// The title: the company name trimmed, else the configuration name trimmed, else the program's name.
TEST_F(SellScreens, TitleRules)
{
    signIn(kCashierA);
    SellScreen *home = startHome();
    EXPECT_EQ(scope().uiSnapshot().state().screen, u"sell"_qs);
    struct Case {
        QString company;
        std::optional<QString> config;
        QString title;
    };
    const std::vector<Case> cases{{u" Café Nour "_qs, u"Main bar"_qs, u"Café Nour"_qs},
                                  {u"  "_qs, u"  Main bar  "_qs, u"Main bar"_qs},
                                  {u""_qs, std::nullopt, u"Zarvo POS"_qs},
                                  {u" "_qs, u"   "_qs, u"Zarvo POS"_qs}};
    for (const Case &c : cases) {
        setNames(c.company, c.config);
        EXPECT_EQ(home->title(), c.title) << c.company.toStdString();
        EXPECT_EQ(textOf(u"sell.title"_qs), c.title);
    }
}

// A table with one bill of total 0 opens that bill; two bills ask which, and "New bill" makes a third; closing
// the choice opens nothing.
TEST_F(SellScreens, TablesOpenTheirBills)
{
    signIn(kCashierA);
    const LocalSession session = openSession();
    const Cashier amal{kCashierA, u"Amal"_qs, false};
    DraftOptions onTable3;
    onTable3.tableId = 3;
    const LocalOrder first = sell().draftFor(amal, session.uuid, onTable3);
    startHome();

    click(u"table.3"_qs);
    settle();
    ASSERT_NE(orderInFront(), nullptr);
    EXPECT_EQ(orderInFront()->orderUuid(), first.uuid) << "the empty bill is opened, not a new one";
    EXPECT_EQ(orderInFront()->title(), u"Table 3"_qs);
    click(u"order.back"_qs);
    settle();

    DraftOptions newBill = onTable3;
    newBill.newBill = true;
    const LocalOrder second = sell().draftFor(amal, session.uuid, newBill);
    sell().addProduct(second.uuid, product(kEspressoId));
    click(u"table.3"_qs);
    QDialog *dialog = waitForDialog(u"bill.dialog"_qs);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Bills of Table 3"_qs);
    EXPECT_TRUE(shown(u"bill."_qs + first.name));
    EXPECT_TRUE(shown(u"bill."_qs + second.name));
    EXPECT_TRUE(shown(u"bill.new"_qs));
    pressEscape();
    EXPECT_TRUE(waitForDialogGone(u"bill.dialog"_qs));
    settle();
    EXPECT_EQ(front(), m_stack->top());
    EXPECT_EQ(orderInFront(), nullptr) << "a dismissed choice opens nothing";

    click(u"table.3"_qs);
    ASSERT_NE(waitForDialog(u"bill.dialog"_qs), nullptr);
    click(u"bill."_qs + second.name);
    ASSERT_TRUE(test::waitUntil([&] { return orderInFront() != nullptr; }));
    EXPECT_EQ(orderInFront()->orderUuid(), second.uuid);
    click(u"order.back"_qs);
    settle();

    click(u"table.3"_qs);
    ASSERT_NE(waitForDialog(u"bill.dialog"_qs), nullptr);
    click(u"bill.new"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return orderInFront() != nullptr; }));
    EXPECT_NE(orderInFront()->orderUuid(), first.uuid);
    EXPECT_NE(orderInFront()->orderUuid(), second.uuid);
    EXPECT_EQ(drafts(session.uuid).size(), 3u);
}

// The language button switches every text and the direction at once, and back.
TEST_F(SellScreens, LanguageButton)
{
    signIn(kCashierA);
    openSession();
    SellScreen *home = startHome();
    click(u"sell.language"_qs);
    settle();
    EXPECT_EQ(AppLanguage::current(), u"ar"_qs);
    EXPECT_EQ(home->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(textOf(u"sell.admin"_qs), u"لوحة الإدارة"_qs);
    EXPECT_EQ(find(u"sell.language"_qs)->toolTip(), u"English"_qs);
    EXPECT_EQ(textOf(u"sell.footer"_qs), u"مدعوم من Zarvo POS"_qs);
    EXPECT_TRUE(textOf(u"sell.takeaway"_qs).startsWith(u"سفري"_qs));
    click(u"sell.language"_qs);
    settle();
    EXPECT_EQ(AppLanguage::current(), u"en"_qs);
    EXPECT_EQ(home->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(textOf(u"sell.admin"_qs), u"Admin panel"_qs);
}

// A cashier's admin button looks disabled beside a manager's, its fill and its label, in the default and the darkest
// theme; a tap on it says "Managers only" in the language shown (a touch screen shows no tooltip) and opens
// nothing.
TEST_F(SellScreens, ACashiersAdminButtonLooksDisabledAndSaysWhy)
{
    hostScreen().resize(1366, 800);
    signIn(kManager);
    openSession(kManager);
    SellScreen *home = startHome();
    // The button as the window draws it: its ground (the commonest colour of its middle band) and its label (the
    // half of the button that holds text only, clear of the icon and the rounded ends) on it.
    struct Face {
        QColor fill;
        test::InkContrast label;
    };
    const auto face = [&] {
        QWidget *button = find(u"sell.admin"_qs);
        const QImage shot = hostScreen().grab().toImage();
        const QRect place(button->mapTo(&hostScreen(), QPoint(0, 0)), button->size());
        const int end = place.height() / 2;
        const QRect band = place.adjusted(end, 4, -end, -4);
        const QRect text(place.center().x(), band.top(), band.right() - place.center().x(), band.height());
        return Face{test::inkContrast(shot, band).ground, test::inkContrast(shot, text)};
    };
    const auto apart = [](const QColor &a, const QColor &b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    };
    const auto become = [&](std::int64_t employee) {
        cashier().lock();
        signIn(employee);
        settle();
    };
    for (const AppThemeChoice theme : {AppThemeChoice::sunshine, AppThemeChoice::midnight}) {
        SCOPED_TRACE(themeChoiceName(theme).toStdString());
        applyAppTheme(theme);
        become(kManager);
        ASSERT_TRUE(enabled(u"sell.admin"_qs));
        const Face manager = face();
        become(kCashierA);
        ASSERT_FALSE(enabled(u"sell.admin"_qs));
        const Face cashier = face();
        EXPECT_GE(apart(manager.fill, cashier.fill), 20)
            << manager.fill.name().toStdString() << " and " << cashier.fill.name().toStdString();
        // Plainly fainter, still readable.
        EXPECT_LT(cashier.label.ratio, manager.label.ratio * 0.8)
            << cashier.label.ratio << " / " << manager.label.ratio;
        EXPECT_GE(cashier.label.ratio, 3.0);
    }
    applyAppTheme(AppThemeChoice::sunshine);
    settle();

    forgetSnacks();
    tap(u"sell.admin"_qs);
    EXPECT_EQ(snacksShown(), QStringList{u"Managers only"_qs});
    EXPECT_EQ(front(), home);
    setLanguage(u"ar"_qs);
    settle();
    tap(u"sell.admin"_qs);
    EXPECT_EQ(snacksShown(), (QStringList{u"Managers only"_qs, u"للمديرين فقط"_qs}));
    EXPECT_EQ(front(), home);
    setLanguage(u"en"_qs);
    settle();

    // A manager's tap opens the admin panel, with no such message.
    become(kManager);
    forgetSnacks();
    tap(u"sell.admin"_qs);
    EXPECT_EQ(front()->objectName(), u"admin.panel"_qs);
    EXPECT_TRUE(snacksShown().isEmpty());
}

// In a full hall "Managers only" floats over the last row of tables, over tables 11 and 12. It keeps no control
// from a finger: a tap on table 12 beneath it opens that table, in either language. Only its words stay its own.
TEST_F(SellScreens, AMessageOverTheFloorPlanLetsATapReachTheTableBeneath)
{
    hostScreen().resize(1366, 800);
    fillMainHall();
    signIn(kCashierA);
    openSession();
    SellScreen *home = startHome();
    QWidget *window = home->window();
    const auto message = [&]() -> QFrame * {
        for (QFrame *bar : window->findChildren<QFrame *>(u"snackBar"_qs, Qt::FindDirectChildrenOnly))
            if (bar->isVisible())
                return bar;
        return nullptr;
    };
    const auto placeOf = [&](QWidget *widget) { return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()); };
    for (const QString &language : {u"en"_qs, u"ar"_qs}) {
        SCOPED_TRACE(language.toStdString());
        setLanguage(language);
        settle();
        tap(u"sell.admin"_qs);
        QFrame *shown = message();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->accessibleName(), language == u"en"_qs ? u"Managers only"_qs : u"للمديرين فقط"_qs);
        QWidget *table = find(u"table.12"_qs);
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(placeOf(shown).contains(placeOf(table).center())) << "the message covers table 12";

        // A press on its words reaches the message, not what lies beneath.
        auto *words = shown->findChild<QLabel *>();
        ASSERT_NE(words, nullptr);
        const int across = words->fontMetrics().horizontalAdvance(words->text()) / 2;
        const QPoint onWords =
            placeOf(words).topLeft() +
            QPoint(words->text().isRightToLeft() ? words->width() - across : across, words->height() / 2);
        QWidget *hit = window->childAt(onWords);
        EXPECT_TRUE(hit == shown || shown->isAncestorOf(hit));

        tap(u"table.12"_qs);
        ASSERT_NE(orderInFront(), nullptr) << "the tap on table 12 did nothing";
        EXPECT_EQ(orderInFront()->title(), language == u"en"_qs ? u"Table 12"_qs : u"طاولة 12"_qs);
        tap(u"order.back"_qs);
        ASSERT_EQ(front(), home);
    }
    setLanguage(u"en"_qs);
}

// One floor: no chips. The chosen floor removed by a reload: the first floor shows.
TEST_F(SellScreens, FloorChoiceFollowsReloads)
{
    signIn(kCashierA);
    openSession();
    SellScreen *home = startHome();
    click(u"floor.2"_qs);
    settle();
    ASSERT_EQ(home->shownFloor(), kTerrace);

    db().remove<RestaurantTable>(Query().eq(u"floor_id"_qs, kTerrace));
    db().remove<RestaurantFloor>(Query().eq(u"id"_qs, kTerrace));
    scope().catalogVersion().bump();
    settle();
    EXPECT_EQ(home->shownFloor(), kMainHall);
    EXPECT_FALSE(shown(u"floor.1"_qs)) << "one floor: no chips";
    EXPECT_TRUE(shown(u"table.1"_qs));
}

// An upload pass lands while a cash-out is being typed: the session's row changes, the bar and its dialog stay, and
// Save records exactly one move.
TEST_F(SellScreens, AnUploadWhileTheCashDialogIsOpenKeepsItAndItsEntries)
{
    setPolicies(Policies{PolicyRules{{PosAction::cashOut, Rule::allow}}});
    signIn(kCashierA);
    const LocalSession opened = openSession();
    SellScreen *home = startHome();
    QPointer<QWidget> bar = home->findChild<QWidget *>(u"sell.sessionBar"_qs);
    ASSERT_NE(bar, nullptr);
    click(u"sell.cash"_qs);
    ASSERT_NE(waitForDialog(u"cash"_qs), nullptr);
    click(u"cash.out"_qs);
    type(u"cash.amount"_qs, u"30"_qs);
    type(u"cash.reason"_qs, u"Bank"_qs);

    QFuture<SyncReport> pass = syncWorker().run();
    ASSERT_TRUE(test::waitUntil([&] { return pass.isFinished(); }, std::chrono::seconds(30)));
    settle();
    ASSERT_NE(db().selectSingle<LocalSession>(Query().eq(u"uuid"_qs, opened.uuid)), opened)
        << "the upload changed the session's row";
    EXPECT_EQ(home->findChild<QWidget *>(u"sell.sessionBar"_qs), bar.data()) << "drawn in place";
    ASSERT_TRUE(shown(u"cash.amount"_qs));
    EXPECT_EQ(textOf(u"cash.amount"_qs), u"30"_qs);
    EXPECT_EQ(textOf(u"cash.reason"_qs), u"Bank"_qs);

    click(u"cash.save"_qs);
    ASSERT_TRUE(waitForDialogGone(u"cash"_qs));
    const std::vector<LocalCashMove> moves = db().select<LocalCashMove>();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_DOUBLE_EQ(std::abs(moves.front().amount), 30.0);
}

// Retail: a sale opens by itself once per unlock; an empty sale is reused; after payment the next opens by itself;
// Back leaves the sale parked and opens none.
TEST_F(SellScreens, RetailSales)
{
    PosMode::save(db(), "retail");
    signIn(kCashierA);
    const LocalSession session = openSession();
    startHome();
    ASSERT_TRUE(test::waitUntil([&] { return orderInFront() != nullptr; })) << "a sale opens by itself";
    EXPECT_EQ(orderInFront()->title(), u"Sale"_qs);
    const QString firstSale = orderInFront()->orderUuid();
    click(u"order.back"_qs);
    settle();
    EXPECT_EQ(orderInFront(), nullptr) << "Back opens no new sale";

    click(u"retail.newSale"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return orderInFront() != nullptr; }));
    EXPECT_EQ(orderInFront()->orderUuid(), firstSale) << "the empty sale is reused";

    // Paid on the order screen: the next sale opens as it closes.
    sell().addProduct(firstSale, product(kEspressoId));
    const LocalOrder order = sell().order(firstSale);
    sell().addPayment(firstSale, sell().paymentMethods(kConfigId).front(), order.amountTotal);
    sell().validate(firstSale);
    click(u"order.back"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return orderInFront() && orderInFront()->orderUuid() != firstSale; }));
    const QString secondSale = orderInFront()->orderUuid();

    // Parked with a line: Back lists it and opens nothing more.
    sell().addProduct(secondSale, product(kEspressoId));
    click(u"order.back"_qs);
    settle();
    EXPECT_EQ(orderInFront(), nullptr);
    EXPECT_TRUE(shown(u"retail.parked."_qs + sell().order(secondSale).name));

    // After a lock and an unlock a sale opens by itself again: a new one, since the parked sale has a line.
    cashier().lock();
    settle();
    signIn(kCashierA);
    ASSERT_TRUE(test::waitUntil([&] { return orderInFront() != nullptr; }));
    EXPECT_NE(orderInFront()->orderUuid(), secondSale);
    EXPECT_NE(orderInFront()->orderUuid(), firstSale);
    EXPECT_EQ(drafts(session.uuid).size(), 2u);
}

// The till stopped between recording a kitchen send and its printers' answer. When a session next shows, the cashier
// reads which order's dishes may not be in the kitchen, and prints them again, once; a question closed by a lock
// comes back at the next showing.
TEST_F(SellScreens, KitchenSendsLeftUnconfirmedArePrintedAgainOnRequest)
{
    const LocalOrder bill = billWithUnconfirmedSend();
    startHome();
    ASSERT_NE(waitForDialog(u"kitchen.unconfirmed"_qs), nullptr);
    cashier().lock();
    signIn(kCashierA);
    settle();
    QDialog *asked = waitForDialog(u"kitchen.unconfirmed"_qs);
    ASSERT_NE(asked, nullptr);
    QStringList texts;
    for (const QLabel *label : asked->findChildren<QLabel *>())
        texts << label->text();
    const QString said = texts.join(u'\n');
    EXPECT_TRUE(said.contains(bill.name) && said.contains(u"2 × Burger"_qs)) << said.toStdString();
    EXPECT_EQ(textOf(u"kitchen.unconfirmed.confirm"_qs), u"Print again"_qs);
    EXPECT_EQ(textOf(u"kitchen.unconfirmed.cancel"_qs), u"The kitchen has them"_qs);

    click(u"kitchen.unconfirmed.confirm"_qs);
    EXPECT_TRUE(test::waitUntil([&] { return snackText() == u"Printed again in the kitchen"_qs; }))
        << snackText().toStdString();
    ASSERT_TRUE(kitchenPrinter().waitForJobs(1));
    EXPECT_TRUE(print().unconfirmedKitchenSends().empty());
    // Sending the bill prints nothing more: the kitchen has both burgers on record.
    EXPECT_TRUE(test::runTask(print().sendToKitchen(bill.uuid, u"en"_qs)).nothingToPrint());
    EXPECT_EQ(kitchenPrinter().jobs().size(), 1u);
}

TEST_F(SellScreens, KitchenSendsLeftUnconfirmedAreForgottenWhenTheKitchenHasThem)
{
    billWithUnconfirmedSend();
    startHome();
    ASSERT_NE(waitForDialog(u"kitchen.unconfirmed"_qs), nullptr);
    click(u"kitchen.unconfirmed.cancel"_qs);
    settle();
    EXPECT_TRUE(print().unconfirmedKitchenSends().empty());
    EXPECT_EQ(kitchenPrinter().connections(), 0);
}

} // namespace
} // namespace zarvo
