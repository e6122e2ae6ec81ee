#include "home/home_fixture.h"

#include <QCloseEvent>
#include <QDialog>
#include <QLineEdit>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Leaving the admin panel, as a manager does from the till home.
class LeavingAdmin : public test::HomeFixture {
protected:
    void SetUp() override
    {
        hostScreen().resize(1366, 800);
        signIn(kManager);
        openSession(kManager);
        startHome();
        waitFor(u"sell.admin"_qs);
        click(u"sell.admin"_qs);
        waitFor(u"admin.back"_qs);
    }
    void waitFor(const QString &key)
    {
        ASSERT_TRUE(waitUntil([&] { return shown(key); }, 10s)) << key.toStdString();
        settle();
    }
};

TEST_F(LeavingAdmin, TheTemplateGuideClosesWithThePanel)
{
    click(u"admin.nav.receipts"_qs);
    waitFor(u"template.guide"_qs);
    click(u"template.guide"_qs);
    ASSERT_NE(waitForDialog(u"templateGuide"_qs), nullptr);
    // Another page keeps it open; back to selling closes it.
    click(u"admin.nav.printers"_qs);
    settle();
    EXPECT_TRUE(shown(u"templateGuide"_qs));
    click(u"admin.back"_qs);
    settle();
    EXPECT_TRUE(waitForDialogGone(u"templateGuide"_qs));
    waitFor(u"sell.admin"_qs);
}

TEST_F(LeavingAdmin, EscapeInAFieldWithNothingUnsavedLeavesAsBefore)
{
    click(u"admin.nav.waiters"_qs);
    waitFor(u"waiter.port"_qs);
    type(u"waiter.port"_qs, QString());
    pressEscape();
    settle();
    EXPECT_FALSE(shown(u"unsaved"_qs));
    waitFor(u"sell.admin"_qs);
    EXPECT_FALSE(shown(u"admin.panel"_qs));
}

TEST_F(LeavingAdmin, ATypedPortIsAskedAboutBeforeThePanelGoes)
{
    const int stored = scope().waiterSettings().state().port;
    click(u"admin.nav.waiters"_qs);
    waitFor(u"waiter.port"_qs);
    find<QLineEdit>(u"waiter.port"_qs)->clear();
    type(u"waiter.port"_qs, u"9123"_qs);

    // Escape in the field asks; "Stay" keeps the page and what was typed.
    pressEscape();
    ASSERT_NE(waitForDialog(u"unsaved"_qs), nullptr);
    click(u"unsaved.cancel"_qs);
    ASSERT_TRUE(waitForDialogGone(u"unsaved"_qs));
    EXPECT_EQ(textOf(u"waiter.port"_qs), u"9123"_qs);
    EXPECT_TRUE(shown(u"admin.panel"_qs));

    // Another section asks too; "Discard" goes there and the port stays as stored.
    click(u"admin.nav.products"_qs);
    ASSERT_NE(waitForDialog(u"unsaved"_qs), nullptr);
    click(u"unsaved.discard"_qs);
    ASSERT_TRUE(waitForDialogGone(u"unsaved"_qs));
    settle();
    waitFor(u"products.new"_qs);
    EXPECT_EQ(scope().waiterSettings().state().port, stored);

    // "Save" on the way back to selling stores the port, then leaves.
    click(u"admin.nav.waiters"_qs);
    waitFor(u"waiter.port"_qs);
    find<QLineEdit>(u"waiter.port"_qs)->clear();
    type(u"waiter.port"_qs, u"9124"_qs);
    click(u"admin.back"_qs);
    ASSERT_NE(waitForDialog(u"unsaved"_qs), nullptr);
    click(u"unsaved.confirm"_qs);
    ASSERT_TRUE(waitForDialogGone(u"unsaved"_qs));
    waitFor(u"sell.admin"_qs);
    EXPECT_EQ(scope().waiterSettings().state().port, 9124);
}

TEST_F(LeavingAdmin, MovedTablesAreAskedAboutAndSaved)
{
    click(u"admin.nav.floors"_qs);
    waitFor(u"designer.table.1"_qs);
    click(u"designer.table.1"_qs);
    click(u"designer.width.plus"_qs);
    pressEscape();
    ASSERT_NE(waitForDialog(u"unsaved"_qs), nullptr);
    click(u"unsaved.confirm"_qs);
    ASSERT_TRUE(waitForDialogGone(u"unsaved"_qs));
    waitFor(u"sell.admin"_qs);
    EXPECT_EQ(backOffice().requestsTo(u"/master/restaurant.table"_qs).size(), 1u);
}

// The window's close button, as the window system sends it, asks as "Back to selling" does: "Stay" keeps the program
// and the moved table; "Save" saves it and then lets the window close.
TEST_F(LeavingAdmin, ClosingTheWindowAsksAboutUnsavedWorkFirst)
{
    const auto pressCloseButton = [this] {
        QCoreApplication::postEvent(hostScreen().windowHandle(), new QCloseEvent);
        QCoreApplication::processEvents();
    };
    click(u"admin.nav.floors"_qs);
    waitFor(u"designer.table.1"_qs);
    click(u"designer.table.1"_qs);
    click(u"designer.width.plus"_qs);

    pressCloseButton();
    ASSERT_NE(waitForDialog(u"unsaved"_qs), nullptr);
    click(u"unsaved.cancel"_qs);
    ASSERT_TRUE(waitForDialogGone(u"unsaved"_qs));
    EXPECT_TRUE(hostScreen().isVisible());
    EXPECT_TRUE(shown(u"designer.table.1"_qs));
    EXPECT_TRUE(backOffice().requestsTo(u"/master/restaurant.table"_qs).empty());

    // "Back to selling" still asks after the window's question was answered with "Stay".
    click(u"admin.back"_qs);
    ASSERT_NE(waitForDialog(u"unsaved"_qs), nullptr);
    click(u"unsaved.cancel"_qs);
    ASSERT_TRUE(waitForDialogGone(u"unsaved"_qs));

    pressCloseButton();
    ASSERT_NE(waitForDialog(u"unsaved"_qs), nullptr);
    click(u"unsaved.confirm"_qs);
    ASSERT_TRUE(waitUntil([&] { return !hostScreen().isVisible(); }, 10s));
    EXPECT_EQ(backOffice().requestsTo(u"/master/restaurant.table"_qs).size(), 1u);
}

} // namespace
} // namespace zarvo
