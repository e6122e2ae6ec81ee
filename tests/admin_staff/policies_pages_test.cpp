#include "admin_staff/staff_fixture.h"

#include "data/device_tables.h"
#include "l10n/app_localizations.h"

namespace zarvo::test {
namespace {

class PermissionsPageTest : public StaffFixture {
protected:
    void open()
    {
        signIn(kManager);
        openPanel(AdminSection::permissions);
    }
    Policies stored() { return loadPolicies(db()); }
    QString chosen(PosAction action)
    {
        for (const Rule rule : {Rule::allow, Rule::approval, Rule::deny})
            if (find<QPushButton>(u"perm."_qs + name(action) + u'.' + name(rule))->isChecked())
                return name(rule);
        return {};
    }
};

TEST_F(PermissionsPageTest, FreshTillShowsTheDefaultsAndStoresAChosenDefaultExplicitly)
{
    open();
    for (const PosAction action : allPosActions())
        EXPECT_EQ(chosen(action), name(defaultRule(action))) << name(action).toStdString();
    EXPECT_EQ(textOf(u"perm.discountFree"_qs), QString());
    EXPECT_EQ(textOf(u"perm.cashOutFree"_qs), QString());
    EXPECT_FALSE(db().getValue(Policies::key()));

    // Refund's default is approval: choosing it still writes an entry for it.
    click(u"perm.refund.approval"_qs);
    EXPECT_EQ(stored().rules.find(PosAction::refund), Rule::approval);
    click(u"perm.noSale.deny"_qs);
    EXPECT_EQ(stored().rules.find(PosAction::noSale), Rule::deny);
    EXPECT_EQ(chosen(PosAction::noSale), u"deny"_qs);
    EXPECT_EQ(stored().rules.find(PosAction::refund), Rule::approval);
}

TEST_F(PermissionsPageTest, LimitsAreStoredOnEveryChange)
{
    open();
    struct Case {
        QString typed;
        double discount;
    };
    const Case cases[] = {{u"7,5"_qs, 7.5}, {u" 12 "_qs, 12}, {u"abc"_qs, 0}, {u""_qs, 0}, {u"-3"_qs, -3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        find<QLineEdit>(u"perm.discountFree"_qs)->clear();
        type(u"perm.discountFree"_qs, c.typed);
        EXPECT_DOUBLE_EQ(stored().discountFreeUpTo, c.discount);
        EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 0);
        EXPECT_TRUE(stored().rules.empty());
    }
    type(u"perm.cashOutFree"_qs, u"250"_qs);
    EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 250);
    EXPECT_DOUBLE_EQ(stored().discountFreeUpTo, -3);
}

// A code scanned into a limit is never stored: the limit typed before it stays stored while the field shows the
// code (without a suffix, or with its Enter), the till says why, and the limit typed over the code is stored.
TEST_F(PermissionsPageTest, AScanIntoALimitIsNeverStored)
{
    open();
    type(u"perm.cashOutFree"_qs, u"250"_qs);
    ASSERT_DOUBLE_EQ(stored().cashOutFreeUpTo, 250);
    for (const QString &suffix : {QString(), u"\n"_qs}) {
        SCOPED_TRACE(suffix.isEmpty() ? "without a suffix" : "with its Enter");
        clock().advance(std::chrono::seconds(1));
        forgetSnacks();
        strokes(
            scannerKeys(u"6281006282001"_qs, std::chrono::milliseconds(10), -1, std::chrono::milliseconds(0), suffix));
        QCoreApplication::processEvents();
        EXPECT_TRUE(textOf(u"perm.cashOutFree"_qs).endsWith(u"6281006282001"_qs));
        EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 250);
        EXPECT_TRUE(snacksShown().contains(u"A scan is not an amount: type the amount."_qs));
    }
    // The Enter left the field's text selected: the person's keys replace it.
    clock().advance(std::chrono::seconds(2));
    keys(u"300"_qs);
    EXPECT_EQ(textOf(u"perm.cashOutFree"_qs), u"300"_qs);
    EXPECT_DOUBLE_EQ(stored().cashOutFreeUpTo, 300);
}

TEST_F(PermissionsPageTest, EditsGoOverTheStoredPolicies)
{
    setPolicies(Policies{{{PosAction::cashIn, Rule::deny}, {PosAction::reprint, Rule::approval}}, 5, 7.5});
    open();
    EXPECT_EQ(chosen(PosAction::cashIn), u"deny"_qs);
    EXPECT_EQ(chosen(PosAction::reprint), u"approval"_qs);
    EXPECT_EQ(textOf(u"perm.discountFree"_qs), u"5"_qs);
    EXPECT_EQ(textOf(u"perm.cashOutFree"_qs), u"7.5"_qs);

    click(u"perm.moveTable.deny"_qs);
    const Policies after = stored();
    EXPECT_EQ(after.rules.find(PosAction::cashIn), Rule::deny);
    EXPECT_EQ(after.rules.find(PosAction::reprint), Rule::approval);
    EXPECT_EQ(after.rules.find(PosAction::moveTable), Rule::deny);
    EXPECT_DOUBLE_EQ(after.discountFreeUpTo, 5);
    EXPECT_DOUBLE_EQ(after.cashOutFreeUpTo, 7.5);
}

TEST(PermissionsLimitText, ShortestForm)
{
    EXPECT_EQ(PermissionsPage::limitText(0), QString());
    EXPECT_EQ(PermissionsPage::limitText(5), u"5"_qs);
    EXPECT_EQ(PermissionsPage::limitText(7.5), u"7.5"_qs);
    EXPECT_EQ(PermissionsPage::limitText(0.1), u"0.1"_qs);
    EXPECT_EQ(PermissionsPage::limitText(1000000), u"1000000"_qs);
}

class ApprovalsPageTest : public StaffFixture {
protected:
    ApprovalLog record(QString action, QString requestedBy, QString approvedBy, std::optional<QString> orderName,
                       QString detail)
    {
        ApprovalLog log;
        log.action = std::move(action);
        log.requestedBy = std::move(requestedBy);
        log.approvedBy = std::move(approvedBy);
        log.orderName = std::move(orderName);
        log.detail = std::move(detail);
        log.createdAt = clock().now();
        return log;
    }
};

// Each part of a row is its own isolate: the time and the numbers of a detail left to right, the names of a detail,
// the approver and the requester in their own direction, so that in Arabic nothing runs together or swaps places.
TEST_F(ApprovalsPageTest, TitleAndSubtitle)
{
    const QString lri(QChar(0x2066));
    const QString fsi(QChar(0x2068));
    const QString pdi(QChar(0x2069));
    const QString rlm(QChar(0x200F));
    const auto number = [&](const QString &text) -> QString { return lri + text + pdi; };
    const auto name = [&](const QString &text) -> QString { return fsi + text + pdi; };
    const QString time = number(clock().now().toQDateTime().toLocalTime().toString(u"yyyy-MM-dd HH:mm"_qs));
    const QString separator = u"  ·  "_qs;
    const AppLocalizationsEn english;
    const AppLocalizationsAr arabic;
    struct Case {
        const AppLocalizations &l10n;
        ApprovalLog log;
        QString title;
        QString subtitle;
    };
    const Case cases[] = {
        {english, record(u"refund"_qs, u"Amal"_qs, u"Majid"_qs, u"Order 0001-002"_qs, u"1 × Cola"_qs),
         u"Refund  ·  \u2066Order 0001-002\u2069"_qs,
         time + separator + name(number(u"1"_qs) + u" × "_qs + name(u"Cola"_qs)) + separator +
             name(name(u"Majid"_qs) + u" for "_qs + name(u"Amal"_qs))},
        {arabic,
         record(u"cash_out"_qs, u"Amal"_qs, u"Sara (manager)"_qs, std::nullopt, QChar(0x2212) + u"25 · Petty cash"_qs),
         u"سحب نقدي"_qs,
         rlm + time + separator + name(number(QChar(0x2212) + u"25"_qs) + u" · "_qs + name(u"Petty cash"_qs)) +
             separator + name(name(u"Sara (manager)"_qs) + u" لصالح "_qs + name(u"Amal"_qs))},
        // A supervisor acting alone: one name; no order, no detail.
        {english, record(u"no_sale"_qs, u"Majid"_qs, u"Majid"_qs, std::nullopt, QString()),
         u"Open the drawer without a sale"_qs, time + separator + name(u"Majid"_qs)},
        // A code the till does not know is shown as it is.
        {english, record(u"teleport"_qs, u"Majid"_qs, u"Majid"_qs, std::nullopt, QString()), u"teleport"_qs,
         time + separator + name(u"Majid"_qs)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ApprovalsPage::title(c.l10n, c.log), c.title);
        EXPECT_EQ(ApprovalsPage::subtitle(c.l10n, c.log), c.subtitle);
    }
}

TEST_F(ApprovalsPageTest, ListsTheNewest200LiveWithTheirUploadState)
{
    signIn(kManager);
    openPanel(AdminSection::approvals);
    EXPECT_EQ(textOf(u"approvals.none"_qs), u"No approvals yet."_qs);

    // One write for the lot: the page follows it once.
    db().transaction([this] {
        for (int i = 0; i < 205; ++i) {
            clock().advance(std::chrono::seconds(1));
            sell().logApproval(i == 0 ? u"cash_out"_qs : u"reprint"_qs, u"Majid"_qs, kManager, QString(), u"Amal"_qs,
                               std::nullopt, std::nullopt);
        }
    });
    clock().advance(std::chrono::seconds(1));
    sell().logApproval(u"refund"_qs, u"Majid"_qs, kManager, QString(), u"Majid"_qs, std::nullopt, u"Order 7"_qs);
    EXPECT_TRUE(waitUntil([this] { return shown(u"approval.refund"_qs); }));
    auto *list = find<QWidget>(u"approvals.list"_qs);
    QList<QWidget *> rows;
    for (QWidget *widget : list->findChildren<QWidget *>())
        if (widget->property("uuid").isValid() && widget->isVisible())
            rows << widget;
    EXPECT_EQ(rows.size(), 200);
    // The oldest ones fell off the end; the newest is first.
    EXPECT_FALSE(shown(u"approval.cash_out"_qs));
    EXPECT_EQ(rows.front()->objectName(), u"approval.refund"_qs);

    auto *sync = find<QWidget>(u"approval.refund"_qs)->findChild<QLabel *>(u"approval.sync"_qs);
    EXPECT_EQ(sync->accessibleName(), u"Waiting to upload"_qs);
    ApprovalLogsCompanion synced;
    synced.syncState = u"synced"_qs;
    db().update(synced, Query().eq(u"action"_qs, u"refund"_qs));
    EXPECT_TRUE(waitUntil([this] {
        QWidget *row = find<QWidget>(u"approval.refund"_qs);
        return row && row->findChild<QLabel *>(u"approval.sync"_qs)->accessibleName() == u"Uploaded"_qs;
    }));
}

} // namespace
} // namespace zarvo::test
