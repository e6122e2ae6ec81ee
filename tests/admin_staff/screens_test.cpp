/*
 * Fills a test till with staff data and hands saveScreens one builder for each admin picture. The
 * policies, approval records and waiter port are set first, because the pages built later read
 * from the same till. Each builder brings its screen to the wanted state and returns the widget to
 * capture. Most go through openPanel, while the waiters page is built directly and owned by the
 * fixture.
 */
#include "admin_staff/staff_fixture.h"

#include "ui/admin/admin_page.h"
#include "ui/widgets/money_guard.h"

#include <QScrollBar>
#include <QTcpServer>

namespace zarvo::test {
namespace {

class StaffScreens : public StaffFixture {
protected:
    ~StaffScreens() override { m_waiters.reset(); }
    // Held here because the builder returns only a raw pointer, so the page has to outlive the
    // lambda that made it.
    std::unique_ptr<WaitersPage> m_waiters;
};

TEST_F(StaffScreens, Screenshots)
{
    signIn(kManager);
    setPolicies(Policies{{{PosAction::refund, Rule::deny}}, 10, 50});
    sell().logApproval(u"refund"_qs, u"Majid"_qs, kManager, u"12.50"_qs, u"Amal"_qs, std::nullopt,
                       u"Order 00001-001-0003"_qs);
    // Puts four minutes of test clock between the two records, and the update below marks only the
    // refund as synced, so the two rows differ.
    clock().advance(std::chrono::minutes(4));
    sell().logApproval(u"no_sale"_qs, u"Majid"_qs, kManager, QString(), u"Majid"_qs, std::nullopt, std::nullopt);
    ApprovalLogsCompanion synced;
    synced.syncState = u"synced"_qs;
    db().update(synced, Query().eq(u"action"_qs, u"refund"_qs));
    QTcpServer probe;
    // Port 0 lets the system pick a free port. It is read before close(), since a closed server
    // reports port 0.
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    scope().waiterSettings().update(true, port);

    saveScreens(u"admin_employees"_qs, [this]() -> QWidget * { return &openPanel(AdminSection::employees); });
    saveScreens(u"admin_employee_dialog"_qs, [this]() -> QWidget * {
        openPanel(AdminSection::employees);
        return openEditor(kManager);
    });
    saveScreens(u"admin_permissions"_qs, [this]() -> QWidget * { return &openPanel(AdminSection::permissions); });
    saveScreens(u"admin_permissions_limits"_qs, [this]() -> QWidget * {
        AdminPanel &shown = openPanel(AdminSection::permissions);
        // Lets pending layout work run first, as the scroll bar's maximum is only right once the
        // page has its size.
        QCoreApplication::processEvents();
        auto *page = shown.findChild<AdminPage *>();
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
        return &shown;
    });
    // A scan in the cash-out limit: the field shows it, and the note under it says which limit stays, beside "Clear".
    saveScreens(u"admin_permissions_scan"_qs, [this]() -> QWidget * {
        AdminPanel &panel = openPanel(AdminSection::permissions);
        QCoreApplication::processEvents();
        auto *page = panel.findChild<AdminPage *>();
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
        find<QLineEdit>(u"perm.cashOutFree"_qs)->clear();
        click(u"perm.cashOutFree"_qs);
        keys(u"250"_qs);
        clock().advance(std::chrono::seconds(1));
        keys(u"\n"_qs);
        // The typed 250 must count as sure before the scan starts, so that the scan meets a
        // settled amount.
        EXPECT_TRUE(
            waitUntil([this] { return amountState(find<QLineEdit>(u"perm.cashOutFree"_qs)) == AmountState::sure; }));
        scan(u"6281006282001"_qs);
        clock().advance(std::chrono::seconds(1));
        EXPECT_TRUE(waitUntil([this] { return shown(u"perm.cashOutFree.note"_qs); }));
        return &panel;
    });
    // The page shown again after a limit was left unstored says so beside the field.
    saveScreens(u"admin_permissions_unstored"_qs, [this]() -> QWidget * {
        openPanel(AdminSection::permissions);
        QCoreApplication::processEvents();
        find<QLineEdit>(u"perm.cashOutFree"_qs)->clear();
        click(u"perm.cashOutFree"_qs);
        keys(u"250\n"_qs);
        clock().advance(std::chrono::seconds(1));
        // Ctrl+A selects the 250, so the next strokes replace it with 1250 instead of making
        // 2501250. The panel then closes with no Enter after them.
        pressKey(Qt::Key_A, Qt::ControlModifier, u"\x01"_qs);
        strokes(scannerKeys(u"1250"_qs, std::chrono::milliseconds(38)));
        closePanel();
        AdminPanel &again = openPanel(AdminSection::permissions);
        EXPECT_TRUE(waitUntil([this] { return shown(u"perm.cashOutFree.note"_qs); }));
        QCoreApplication::processEvents();
        auto *page = again.findChild<AdminPage *>();
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
        return &again;
    });
    saveScreens(u"admin_approvals"_qs, [this]() -> QWidget * { return &openPanel(AdminSection::approvals); });
    saveScreens(u"admin_waiters"_qs, [this]() -> QWidget * {
        closePanel();
        QWidget &host = hostScreen();
        host.resize(1280, 800);
        // Fixed addresses keep the picture independent of the machine's network. The wait below is
        // for the second one's code.
        m_waiters.reset(new WaitersPage(scope(), [] { return QStringList{u"192.168.1.20"_qs, u"10.0.0.5"_qs}; }));
        m_waiters->resize(1280, 800);
        m_waiters->show();
        EXPECT_TRUE(waitUntil([this] { return shown(u"waiter.qr.10.0.0.5"_qs); }));
        return m_waiters.get();
    });
    // Destroys the page before TearDown, which runs ahead of the fixture's destructor.
    m_waiters.reset();
}

} // namespace
} // namespace zarvo::test
