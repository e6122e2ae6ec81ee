/*
 * Makes sales, refunds and drafts through the till's own calls, opens the admin panel on its
 * orders section, and compares the texts and buttons found by key with what was sold. Sales
 * helpers share one session, opened on first use and cached in m_session, so everything sold in a
 * test lands in the same list unless the test replaces it. Session choice, session text, line
 * subtitles and approval labels are also checked by calling their functions directly, with no
 * panel. Texts are read with plain() when only the words matter and with textOf() when the
 * direction marks themselves are under test.
 */
#include "admin_orders/orders_fixture.h"

#include "admin/approval_label.h"
#include "sell/approval_codes.h"

#include <set>

namespace zarvo::test {
namespace {

using OrdersPageTest = OrdersFixture;

// Converts to the time zone of the machine running the test, so expected texts hold in whatever
// zone that is. The pattern is read as Latin-1.
QString localTime(const DateTime &time, const char *pattern)
{
    return time.toQDateTime().toLocalTime().toString(QString::fromLatin1(pattern));
}

// Builds a session in memory only; nothing is stored. The opening time is a fixed base in
// microseconds plus `minutes` times 60,000,000, so a larger `minutes` means a newer session.
LocalSession sessionRow(const char *uuid, const char *state, std::int64_t minutes)
{
    LocalSession session;
    session.uuid = QString::fromLatin1(uuid);
    session.state = QString::fromLatin1(state);
    session.openedAt = DateTime::utc(1772442000LL * 1000000LL + minutes * 60'000'000LL);
    return session;
}

// The session shown: the picked one while listed, else the newest open one, else the newest.
TEST_F(OrdersPageTest, TheSessionShown)
{
    // The lists run newest first: 30, 20, then 10 minutes. The newest session is closed on
    // purpose, so that "newest" and "newest open" give different answers.
    const LocalSession closedNew = sessionRow("c-new", "closed", 30);
    const LocalSession open = sessionRow("open", "opened", 20);
    const LocalSession closedOld = sessionRow("c-old", "closed", 10);
    const std::vector<LocalSession> withOpen{closedNew, open, closedOld};
    const std::vector<LocalSession> allClosed{closedNew, closedOld};
    const struct {
        const std::vector<LocalSession> *sessions;
        std::optional<QString> picked;
        std::optional<QString> shown;
    } cases[] = {
        {&withOpen, std::nullopt, u"open"_qs}, {&withOpen, u"c-old"_qs, u"c-old"_qs},
        {&withOpen, u"gone"_qs, u"open"_qs},   {&allClosed, std::nullopt, u"c-new"_qs},
        {&allClosed, u"open"_qs, u"c-new"_qs},
    };
    // With "gone" picked, which is not in the list, the choice falls back to "open". With "open"
    // picked among closed sessions only, it falls back to "c-new", the first in the list.
    for (const auto &c : cases) {
        const std::optional<LocalSession> shown = OrdersPage::shownSession(*c.sessions, c.picked);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->uuid, *c.shown) << c.picked.value_or(u"none"_qs).toStdString();
    }
    // An empty list gives no session, even when one was picked, so callers must handle an empty
    // result.
    EXPECT_FALSE(OrdersPage::shownSession({}, u"open"_qs).has_value());
}

TEST_F(OrdersPageTest, SessionTexts)
{
    const AppLocalizationsEn english;
    const AppLocalizationsAr arabic;
    LocalSession bare = sessionRow("s", "opened", 0);
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so the time keeps its digit order
    // inside Arabic text. The marks are the same in both languages.
    const QString time = QChar(0x2066) + localTime(bare.openedAt, "MM-dd HH:mm") + QChar(0x2069);
    EXPECT_EQ(OrdersPage::sessionText(english, bare), time + u"  ·  open"_qs);
    EXPECT_EQ(OrdersPage::sessionText(arabic, bare), time + u"  ·  مفتوحة"_qs);
    // Once a server name and a cashier are known, they stand before and after the time, and the
    // state word is gone from this closed session's text.
    LocalSession named = bare;
    named.serverName = u"Main bar/0042"_qs;
    named.cashierName = u"Amal"_qs;
    named.state = u"closed"_qs;
    EXPECT_EQ(OrdersPage::sessionText(english, named), u"Main bar/0042  ·  "_qs + time + u"  ·  Amal"_qs);
}

TEST_F(OrdersPageTest, WithoutSessionsThePageSaysSo)
{
    // No sale is made first: selling would call session() and open one, and the page would no
    // longer be empty.
    openPanel(AdminSection::orders);
    EXPECT_EQ(textOf(u"orders.empty"_qs), u"No sessions on this till yet."_qs);
    EXPECT_FALSE(shown(u"orders.session"_qs));
    EXPECT_FALSE(shown(u"orders.stat.orders"_qs));
}

// Refunds lower the total and count apart; drafts count nowhere; each row tells its kind and upload state.
TEST_F(OrdersPageTest, FiguresRowsAndTheirDetails)
{
    // The expected figures come from these four: 20.0 + 7.5 - 7.5 = 20.0 in total, two orders, one
    // refund. The draft's 4.0 is left out until it is paid.
    const LocalOrder first = paidInCash(20.0, 3);
    const LocalOrder second = paidInCash(7.5);
    const LocalOrder refund = refundAll(second);
    const LocalOrder draft = draftOf(4.0);
    openPanel(AdminSection::orders);

    EXPECT_EQ(textOf(u"orders.stat.orders"_qs), u"2"_qs);
    EXPECT_EQ(plain(u"orders.stat.total"_qs), sr(20.0));
    EXPECT_EQ(textOf(u"orders.stat.refunds"_qs), u"1"_qs);
    EXPECT_EQ(textOf(u"orders.stat.cashier"_qs), u"Amal"_qs);
    EXPECT_EQ(find<QComboBox>(u"orders.session"_qs)->count(), 1);

    // The icon tells a table sale, a sale without a table and a refund apart. A refund can be
    // printed but not refunded again, and a draft offers neither button.
    const struct {
        const LocalOrder *order;
        const char *icon;
        QString chip;
        bool refundMarker;
        bool print;
        bool refundButton;
    } rows[] = {
        {&first, "tables", u"Waiting to upload"_qs, false, true, true},
        {&second, "shop", u"Waiting to upload"_qs, false, true, true},
        {&refund, "sync", u"Waiting to upload"_qs, true, true, false},
        {&draft, "shop", u"Open"_qs, false, false, false},
    };
    for (const auto &row : rows) {
        const QString key = u"admin.order."_qs + row.order->name;
        const std::string name = row.order->name.toStdString();
        // Read from the store by uuid, so the total and times compared are the stored ones and not
        // those of the copy made during setup.
        const LocalOrder stored = sell().order(row.order->uuid);
        EXPECT_EQ(find(key + u".icon"_qs)->property("icon").toString(), QString::fromLatin1(row.icon)) << name;
        EXPECT_EQ(textOf(key + u".state"_qs), row.chip) << name;
        EXPECT_EQ(plain(key + u".title"_qs), row.order->name + u"  ·  "_qs + sr(stored.amountTotal)) << name;
        EXPECT_EQ(plain(key + u".subtitle"_qs).contains(u"Refund"_qs), row.refundMarker) << name;
        // A draft has no payment time yet, so its row shows when it was created.
        EXPECT_TRUE(plain(key + u".subtitle"_qs)
                        .startsWith(localTime(stored.paidAt.value_or(stored.createdAt), "HH:mm") + u"  ·  Amal"_qs))
            << name;

        // The dialog uses the same keys for every order, so each one has to be closed before the
        // next is opened, or the lookups could meet the wrong dialog.
        details(stored);
        EXPECT_EQ(plain(u"admin.order.title"_qs), row.order->name + u"  ·  "_qs + sr(stored.amountTotal)) << name;
        EXPECT_EQ(shown(u"admin.order.print"_qs), row.print) << name;
        EXPECT_EQ(shown(u"admin.order.refund"_qs), row.refundButton) << name;
        closeDetails();
    }
    // A refund's total is negative, and the minus stands before the currency.
    EXPECT_TRUE(plain(u"admin.order."_qs + refund.name + u".title"_qs).endsWith(u"-SR7.50"_qs));

    // The list follows the store: the draft paid shows at once.
    sell().addPayment(draft.uuid, method(kCardMethodId), 4.0);
    // The panel stays open throughout: the count goes from 2 to 3 and the total from 20.0 to 24.0
    // without opening it again.
    sell().validate(draft.uuid);
    EXPECT_EQ(textOf(u"orders.stat.orders"_qs), u"3"_qs);
    EXPECT_EQ(plain(u"orders.stat.total"_qs), sr(24.0));
    EXPECT_EQ(textOf(u"admin.order."_qs + draft.name + u".state"_qs), u"Waiting to upload"_qs);
}

TEST_F(OrdersPageTest, UploadStates)
{
    const LocalOrder failed = paidInCash(5.0);
    const LocalOrder uploaded = paidInCash(6.0);
    // Writes the outcome of an upload straight into the order's row, matched by uuid, so the test
    // needs no server to refuse or accept anything.
    const auto setUpload = [this](const LocalOrder &order, const QString &state, std::optional<QString> error) {
        LocalOrdersCompanion change;
        change.syncState = state;
        change.lastError = error;
        db().update(change, Query().eq(u"uuid"_qs, order.uuid));
    };
    setUpload(failed, u"error"_qs, u"refused: the session is closed"_qs);
    setUpload(uploaded, u"synced"_qs, std::nullopt);
    openPanel(AdminSection::orders);

    const QString failedKey = u"admin.order."_qs + failed.name;
    EXPECT_EQ(textOf(failedKey + u".state"_qs), u"Upload failed"_qs);
    // The error closes the row's subtitle, after the usual parts, and the details dialog repeats
    // it on its own.
    EXPECT_TRUE(plain(failedKey + u".subtitle"_qs).endsWith(u"  ·  refused: the session is closed"_qs));
    EXPECT_EQ(textOf(u"admin.order."_qs + uploaded.name + u".state"_qs), u"Uploaded"_qs);

    details(sell().order(failed.uuid));
    EXPECT_EQ(textOf(u"admin.order.error"_qs), u"refused: the session is closed"_qs);
    EXPECT_EQ(find(u"admin.order.error"_qs)->property("kind").toString(), u"error"_qs);
    closeDetails();
    details(sell().order(uploaded.uuid));
    EXPECT_FALSE(shown(u"admin.order.error"_qs));
    closeDetails();
}

// A closed session's paid order is printed again but never refunded; the picker switches between sessions.
TEST_F(OrdersPageTest, AClosedSessionPrintsButNeverRefunds)
{
    signIn(kManager);
    const LocalOrder old = paidInCash(9.0);
    // session() keeps returning the cached copy after this, so the uuid below is still that of the
    // closed session and no new one is opened.
    sell().closeSession(session().uuid, std::nullopt, 0);
    openPanel(AdminSection::orders);
    EXPECT_TRUE(ordersPage()->shown()->uuid == session().uuid);

    details(old);
    EXPECT_FALSE(shown(u"admin.order.refund"_qs));
    click(u"admin.order.print"_qs);
    // Waits for the printer to get the job and then for the snack bar that reports it, before the
    // dialog is closed.
    ASSERT_TRUE(receiptPrinter().waitForJobs(1));
    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Printed"_qs; }));
    closeDetails();

    // A new session opens: it is shown first, and the closed one stays one pick away.
    clock().advance(std::chrono::hours(2));
    // m_session must be replaced by hand: session() would go on returning the closed one, and the
    // next sale would be drafted on it. That sale is still made as Amal, so the "Badr" expected
    // below is the session's cashier, not the seller.
    m_session = openSession(kCashierB);
    const LocalOrder fresh = paidInCash(3.0);
    EXPECT_EQ(ordersPage()->shown()->uuid, m_session->uuid);
    EXPECT_EQ(textOf(u"orders.stat.cashier"_qs), u"Badr"_qs);
    EXPECT_TRUE(shown(u"admin.order."_qs + fresh.name));
    EXPECT_FALSE(shown(u"admin.order."_qs + old.name));
    auto *picker = find<QComboBox>(u"orders.session"_qs);
    // Index 0 is the new open session and index 1 the closed one.
    ASSERT_EQ(picker->count(), 2);
    EXPECT_TRUE(picker->itemText(0).endsWith(u"open"_qs));
    picker->setCurrentIndex(1);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is sent here to act as the pick.
    Q_EMIT picker->activated(1);
    EXPECT_TRUE(shown(u"admin.order."_qs + old.name));
    EXPECT_FALSE(shown(u"admin.order."_qs + fresh.name));
    EXPECT_EQ(picker->currentIndex(), 1);
}

TEST_F(OrdersPageTest, LineSubtitles)
{
    // The separator appears only when there is both a discount and a note. The sign is U+2212, not
    // a hyphen, and a whole percentage has no decimals: 10 gives "−10%".
    const struct {
        double discount;
        std::optional<QString> note;
        QString subtitle;
    } cases[] = {
        {12.5, u"no sugar"_qs, u"−12.5%  ·  no sugar"_qs},
        {0, u"no sugar"_qs, u"no sugar"_qs},
        {10, std::nullopt, u"−10%"_qs},
        {0, std::nullopt, QString()},
    };
    for (const auto &c : cases) {
        LocalOrderLine line;
        line.discount = c.discount;
        line.note = c.note;
        EXPECT_EQ(withoutDirectionMarks(OrderDetailsDialog::lineSubtitle(line)), c.subtitle);
    }

    // In the dialog: quantity, product and the amount of each line, the payments below.
    const LocalOrder draft = draftOf(10.0);
    // The first line gets a quantity, a discount and a note; the product added after it stays
    // bare, so its subtitle must be absent.
    const QString line = sell().linesOf(draft.uuid).front().uuid;
    sell().setQty(line, 2);
    sell().setDiscount(line, 12.5);
    sell().setNote(line, u"no sugar"_qs);
    sell().addProduct(draft.uuid, product(kEspressoId + 1));
    // The draft copy dates from before these edits, so the order is read again to pay its present
    // total.
    const LocalOrder priced = sell().order(draft.uuid);
    sell().addPayment(draft.uuid, method(kCashMethodId), priced.amountTotal);
    const LocalOrder paid = sell().validate(draft.uuid);
    openPanel(AdminSection::orders);
    details(paid);
    const std::vector<LocalOrderLine> lines = sell().linesOf(paid.uuid);
    EXPECT_EQ(plain(u"admin.order.line.1.title"_qs), u"2 × "_qs + lines[0].productName);
    EXPECT_EQ(plain(u"admin.order.line.1.subtitle"_qs), u"−12.5%  ·  no sugar"_qs);
    // 2 × 10.0 less 12.5% is 20.0 - 2.5 = 17.5.
    EXPECT_EQ(plain(u"admin.order.line.1.amount"_qs), sr(17.5));
    EXPECT_FALSE(shown(u"admin.order.line.2.subtitle"_qs));
    EXPECT_EQ(textOf(u"admin.order.payment.1.title"_qs), u"Cash"_qs);
    EXPECT_EQ(plain(u"admin.order.payment.1.amount"_qs), sr(paid.amountTotal));
    EXPECT_EQ(plain(u"admin.order.when"_qs), u"Amal  ·  "_qs + localTime(*paid.paidAt, "yyyy-MM-dd HH:mm"));
    closeDetails();
}

// In Arabic each part of a refund's details is its own isolate: the negative quantity reads "-1", not "1-", and the
// product and the cashier keep their places whatever their script.
TEST_F(OrdersPageTest, ARefundReadsPartByPartInArabic)
{
    // The marks are left-to-right isolate, first-strong isolate, the end of an isolate, and the
    // right-to-left mark.
    const QString lri(QChar(0x2066));
    const QString fsi(QChar(0x2068));
    const QString pdi(QChar(0x2069));
    const QString rlm(QChar(0x200F));
    const LocalOrder refund = refundAll(paidInCash(7.5));
    const QString product = sell().linesOf(refund.uuid).front().productName;
    setLanguage(u"ar"_qs);
    openPanel(AdminSection::orders);
    EXPECT_TRUE(textOf(u"admin.order."_qs + refund.name + u".subtitle"_qs).contains(fsi + u"Amal"_qs + pdi));
    details(refund);
    // The quantity is forced left to right, while the product takes its direction from its own
    // first strong letter. textOf() is needed here, as plain() would strip the marks being
    // compared.
    EXPECT_EQ(textOf(u"admin.order.line.1.title"_qs), rlm + lri + u"-1"_qs + pdi + u" × "_qs + fsi + product + pdi);
    EXPECT_TRUE(textOf(u"admin.order.when"_qs).startsWith(rlm + fsi + u"Amal"_qs + pdi))
        << textOf(u"admin.order.when"_qs).toStdString();
    closeDetails();
    setLanguage(u"en"_qs);
}

TEST_F(OrdersPageTest, ApprovalLabels)
{
    const AppLocalizationsEn english;
    const AppLocalizationsAr arabic;
    EXPECT_EQ(approvalLabel(english, u"move_table"_qs), u"Move the bill to another table"_qs);
    EXPECT_EQ(approvalLabel(english, u"open_override"_qs), u"Session opened by a supervisor"_qs);
    EXPECT_EQ(approvalLabel(arabic, u"refund"_qs), u"مرتجع"_qs);
    // An unknown code is shown as it stands, in either language.
    EXPECT_EQ(approvalLabel(english, u"teleport"_qs), u"teleport"_qs);
    EXPECT_EQ(approvalLabel(arabic, u"teleport"_qs), u"teleport"_qs);
    // Every code the till writes has its own text in both languages.
    std::set<QString> seenEnglish;
    std::set<QString> seenArabic;
    // Sets drop duplicates, so two codes sharing a text would leave 15 entries instead of 16. A
    // new code means raising all three counts below.
    for (const QString &code : allApprovalCodes()) {
        seenEnglish.insert(approvalLabel(english, code));
        seenArabic.insert(approvalLabel(arabic, code));
        EXPECT_NE(approvalLabel(english, code), code) << code.toStdString();
    }
    EXPECT_EQ(allApprovalCodes().size(), 16);
    EXPECT_EQ(seenEnglish.size(), 16u);
    EXPECT_EQ(seenArabic.size(), 16u);
}

} // namespace
} // namespace zarvo::test
