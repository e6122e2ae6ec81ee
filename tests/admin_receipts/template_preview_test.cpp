/*
 * Checks what a template preview is filled with, that it paints, and when it is computed again.
 * The table-driven test puts the store into a given state, compares the data built straight from
 * it, then lets the fixture settle the same kind and language and looks at the painted pages. The
 * other tests work on the settled members alone: a result holds pages or a template error, while
 * any other failure leaves no result at all. Members outlive changes to the store, so a test must
 * bump the previews before it can expect new content.
 */
#include "admin_receipts/receipts_fixture.h"

#include "printing/receipt_data_builder.h"
#include "printing/recipes.h"
#include "support/artefacts.h"

namespace zarvo::test {
namespace {

// A key that is absent, or holds something other than a map, gives an empty map. A missing section
// therefore shows up as a failed comparison with empty text, not as a crash.
QVariantMap mapOf(const QVariantMap &data, const char *key)
{
    return data.value(QString::fromLatin1(key)).toMap();
}

class TemplatePreviewTest : public ReceiptsFixture {
protected:
    // Builds the data afresh on each call, past the members that previews() holds. It shows the
    // store as it is now, even while a member still has older pages.
    QVariantMap dataFor(TemplateKind kind, const QString &language = QStringLiteral("en"))
    {
        return templatePreviewData(db(), templates(), scope().clock(), kind, language);
    }

    // What a paid sale, a closed session or a sale on account leaves in the store.
    LocalOrder paidSale() { return sale({kEspressoId, 8}, kCashMethodId); }
    // Relies on the sale to leave m_session set, since the session to close is taken from there.
    void closedSession()
    {
        paidSale();
        sell().closeSession(m_session->uuid, std::nullopt, 100.0);
    }
    LocalOrder saleOnAccount(std::int64_t customerId)
    {
        // Opened once and then shared, so two sales on account in one case belong to the same
        // session.
        if (!m_session)
            m_session = openSession(kCashierA);
        const LocalOrder draft =
            sell().draftFor(Cashier{kCashierA, QStringLiteral("Amal")}, m_session->uuid, {.newBill = true});
        sell().addProduct(draft.uuid, product(8));
        sell().setCustomer(draft.uuid, customerId);
        // The amount is read back from the order after the product is added, so the payment covers
        // the whole total. Paying before adding the product would leave the sale short.
        sell().addPayment(draft.uuid, db().selectSingle<PaymentMethod>(Query().eq(u"id"_qs, kAccountMethodId)),
                          sell().order(draft.uuid).amountTotal);
        return sell().validate(draft.uuid);
    }
};

// Which data each kind is filled with, by what the store holds.
TEST_F(TemplatePreviewTest, EachKindTakesTheStoresDataOrTheSample)
{
    // The name is both the trace text and, with underscores for spaces, the name of the kept
    // image: keep it unique, in Latin-1 and fit for a file name. An empty setup means the case
    // runs over the emptied store.
    struct Case {
        const char *name;
        TemplateKind kind;
        QString language;
        std::function<void()> setup;
        std::function<void(const QVariantMap &)> check;
    };
    // Recognises the sample by its fixed values. They are the same for the Arabic receipt, table
    // label included, whereas the kitchen sample has its label translated.
    const auto isSample = [](const QVariantMap &data) {
        const QVariantMap order = mapOf(data, "order");
        EXPECT_EQ(order.value(u"name"_qs).toString(), u"Z1-00042"_qs);
        EXPECT_EQ(order.value(u"total"_qs).toString(), u"38.18"_qs);
        EXPECT_EQ(order.value(u"change"_qs).toString(), u"11.82"_qs);
        EXPECT_EQ(order.value(u"table_label"_qs).toString(), u"Table 5"_qs);
        EXPECT_EQ(data.value(u"lines"_qs).toList().size(), 2);
        EXPECT_EQ(mapOf(data, "company").value(u"name"_qs).toString(), u"Café Nour"_qs) << "over the common part";
    };
    const std::vector<Case> cases = {
        {"receipt without a paid order", TemplateKind::receipt, u"en"_qs, {}, isSample},
        {"receipt in Arabic without a paid order", TemplateKind::receipt, u"ar"_qs, {}, isSample},
        {"receipt of the newest paid order", TemplateKind::receipt, u"en"_qs,
         [this] {
             // The clock moves before each sale so that the two differ in paid_at. With equal
             // times, which one is the newest would be left open.
             clock().advance(std::chrono::minutes(1));
             paidSale();
             clock().advance(std::chrono::minutes(1));
             paidSale();
         },
         [this](const QVariantMap &data) {
             const std::vector<LocalOrder> paid =
                 db().select<LocalOrder>(Query().eq(u"state"_qs, u"paid"_qs).orderBy(u"paid_at"_qs, true));
             // Guards the front() below. It ends this check only: the case goes on to the painting
             // after it.
             ASSERT_EQ(paid.size(), 2u);
             EXPECT_EQ(mapOf(data, "order").value(u"name"_qs).toString(), paid.front().name);
         }},
        {"kitchen is the sample even with paid orders", TemplateKind::kitchen, u"en"_qs, [this] { paidSale(); },
         [](const QVariantMap &data) {
             EXPECT_EQ(mapOf(data, "order").value(u"name"_qs).toString(), u"Z1-00042"_qs);
             EXPECT_EQ(mapOf(data, "order").value(u"table_label"_qs).toString(), u"Table 5"_qs);
             EXPECT_EQ(mapOf(data, "printer").value(u"name"_qs).toString(), u"Kitchen"_qs);
             EXPECT_EQ(data.value(u"added"_qs).toList().size(), 2);
             EXPECT_EQ(data.value(u"cancelled"_qs).toList().size(), 1);
         }},
        {"kitchen in Arabic",
         TemplateKind::kitchen,
         u"ar"_qs,
         {},
         [](const QVariantMap &data) {
             EXPECT_EQ(mapOf(data, "order").value(u"table_label"_qs).toString(), u"الطاولة 5"_qs);
         }},
        {"report without a session", TemplateKind::report, u"en"_qs, {}, isSample},
        {"report of an open session is an X report", TemplateKind::report, u"en"_qs, [this] { paidSale(); },
         [](const QVariantMap &data) {
             // A missing key would read as false too. The order count checked next is what shows
             // that a real report is there.
             EXPECT_FALSE(mapOf(data, "report").value(u"is_z"_qs).toBool());
             EXPECT_EQ(mapOf(data, "report").value(u"orders"_qs).toString(), u"1"_qs);
         }},
        {"report of a closed session is a Z report", TemplateKind::report, u"en"_qs, [this] { closedSession(); },
         [](const QVariantMap &data) { EXPECT_TRUE(mapOf(data, "report").value(u"is_z"_qs).toBool()); }},
        {"consumption without a session", TemplateKind::consumption, u"en"_qs, {}, isSample},
        {"consumption of the newest session", TemplateKind::consumption, u"en"_qs, [this] { paidSale(); },
         [](const QVariantMap &data) {
             // The sample has an order, so its absence tells that the rows come from the session.
             EXPECT_FALSE(data.contains(u"order"_qs));
             QStringList names;
             for (const QVariant &row : data.value(u"rows"_qs).toList())
                 names << row.toMap().value(u"name"_qs).toString();
             EXPECT_TRUE(names.contains(u"Coffee beans"_qs)) << names.join(u", "_qs).toStdString();
         }},
        {"statement lists the balances of all customers", TemplateKind::statement, u"en"_qs,
         [this] {
             addCustomer(501, "Hana");
             addCustomer(502, "Omar");
             saleOnAccount(501);
             saleOnAccount(502);
         },
         [this](const QVariantMap &data) {
             // Compares the whole map with the statement built for no particular customer. Both
             // read the scope's clock, which this test does not move between the two.
             EXPECT_EQ(data, ReceiptDataBuilder(db(), scope().clock()).statement(std::nullopt, u"en"_qs));
             QStringList names;
             for (const QVariant &row : data.value(u"rows"_qs).toList())
                 names << row.toMap().value(u"name"_qs).toString();
             EXPECT_EQ(names, (QStringList{u"Hana"_qs, u"Omar"_qs}));
         }},
        {"test print",
         TemplateKind::test,
         u"en"_qs,
         {},
         [](const QVariantMap &data) {
             // The map is compared whole, so a key added to the test print's printer fails here as
             // well.
             EXPECT_EQ(mapOf(data, "printer"),
                       (QVariantMap{{u"name"_qs, u"Front desk"_qs}, {u"width"_qs, u"80"_qs}, {u"drawer"_qs, false}}));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case over a fresh store state: everything sold before is gone.
        db().remove<LocalPayment>();
        db().remove<LocalOrderLine>();
        db().remove<LocalOrder>();
        db().remove<LocalSession>();
        // The session's row has just been removed. Were the old one kept, saleOnAccount would take
        // it as open and draft an order on a session that is no longer stored.
        m_session.reset();
        // Calling an empty std::function would throw.
        if (c.setup)
            c.setup();
        c.check(dataFor(c.kind, c.language));
        // And it paints.
        const TemplatePreviews::Member &member = settle(c.kind, c.language);
        // The lines below dereference the value, so a case without one ends the whole test and the
        // cases after it do not run.
        ASSERT_TRUE(member.value);
        EXPECT_FALSE(member.failure);
        EXPECT_FALSE(member.value->error);
        EXPECT_FALSE(member.value->pages.empty());
        EXPECT_EQ(member.value->pages.front().width(), 576) << "80 mm paper";
        // Kept for a person to look at.
        keepArtefact(member.value->pages.front(), u"receipt-previews"_qs,
                     QString::fromLatin1(c.name).replace(u' ', u'_'));
        // Several cases share a kind and language. Without the bump, the receipt of the newest
        // paid order would still show the pages computed for the case without one.
        previews().bump();
    }
}

// A template error is a result, not a failure: the value is there, with the message and no pages.
// One template fails as it is parsed, the other only once it meets the data.
TEST_F(TemplatePreviewTest, ATemplateErrorGivesNoPagesItsMessageAndTheCustomFlag)
{
    // Stored around the repository's check, as a file of an older version could be.
    db().upsert(ReceiptTemplatesCompanion::insert(u"receipt"_qs, u"<receipt><blink/></receipt>"_qs, clock().now()));
    const TemplatePreviews::Member &member = settle(TemplateKind::receipt);
    ASSERT_TRUE(member.value);
    EXPECT_TRUE(member.value->custom);
    EXPECT_EQ(member.value->error, u"Unknown tag <blink>."_qs);
    EXPECT_TRUE(member.value->pages.empty());

    // A template that parses but lays out too much fails while it is filled.
    templates().save(TemplateKind::kitchen,
                     u"<receipt><each in=\"added\"><each in=\"added\"><each in=\"added\"><each in=\"added\">"
                     "<each in=\"added\"><each in=\"added\"><each in=\"added\"><each in=\"added\">"
                     "<each in=\"added\"><each in=\"added\"><each in=\"added\"><each in=\"added\">"
                     "<each in=\"added\"><each in=\"added\"><each in=\"added\"><each in=\"added\">"
                     "<each in=\"added\"><each in=\"added\"><text>x</text></each></each></each></each></each></each>"
                     "</each></each></each></each></each></each></each></each></each></each></each></each>"
                     "</receipt>"_qs);
    // Eighteen loops lie inside one another, each over the sample's two added rows: 2^18 = 262,144
    // texts from a template short enough to save.
    const TemplatePreviews::Member &kitchen = settle(TemplateKind::kitchen);
    ASSERT_TRUE(kitchen.value);
    EXPECT_TRUE(kitchen.value->custom);
    ASSERT_TRUE(kitchen.value->error);
    EXPECT_TRUE(kitchen.value->pages.empty());
}

TEST_F(TemplatePreviewTest, APreviewStaysAsComputedUntilTheNextBump)
{
    // This reference is used to the end of the test: a later settle replaces the value inside the
    // same member.
    const TemplatePreviews::Member &english = settle(TemplateKind::receipt);
    ASSERT_TRUE(english.value);
    // A copy, because the member's own pages are replaced after the bump.
    const std::vector<QImage> sample = english.value->pages;
    // Counts below are relative to this one: asking again adds 0, Arabic adds 1, and English after
    // the bump makes 2. Computing Arabic again with it would make 3.
    const int computed = previews().computations();

    // A sale after the preview was made changes nothing, however often the preview is asked for.
    const LocalOrder sold = paidSale();
    settle(TemplateKind::receipt);
    EXPECT_EQ(previews().computations(), computed);
    EXPECT_TRUE(samePages(english.value->pages, sample));

    // Arabic is a member of its own, computed apart.
    const TemplatePreviews::Member &arabic = settle(TemplateKind::receipt, u"ar"_qs);
    EXPECT_EQ(previews().computations(), computed + 1);
    ASSERT_TRUE(arabic.value);
    EXPECT_FALSE(samePages(arabic.value->pages, sample));

    // After a bump the receipt is the sale's; the bump itself drops nothing, so the page keeps showing the old one
    // until the new one is in.
    previews().bump();
    // Looked at between the bump and the next settle, the only moment at which the old pages can
    // be seen to remain.
    EXPECT_TRUE(samePages(previews().peek(TemplateKind::receipt, u"en"_qs)->value->pages, sample));
    settle(TemplateKind::receipt);
    EXPECT_FALSE(samePages(english.value->pages, sample));
    EXPECT_EQ(previews().computations(), computed + 2) << "only what was asked for is computed again";
    EXPECT_EQ(dataFor(TemplateKind::receipt).value(u"order"_qs).toMap().value(u"name"_qs).toString(), sold.name);
}

TEST_F(TemplatePreviewTest, AFailureOtherThanATemplateErrorFailsTheMember)
{
    // Recipes of the wrong shape: the consumption of the session cannot be computed.
    paidSale();
    // Well-formed JSON, but a list instead of an object. The sale before it matters: without a
    // session the preview would be the sample, and the recipes would not come into it.
    db().setValue(Recipes::kKey, u"[1, 2]"_qs);
    const TemplatePreviews::Member &member = settle(TemplateKind::consumption);
    EXPECT_TRUE(member.failure);
    EXPECT_FALSE(member.value);

    // Once the store is mended, the next bump brings the preview.
    db().setValue(Recipes::kKey, u"{}"_qs);
    previews().bump();
    settle(TemplateKind::consumption);
    // The same member recovers: its failure is cleared as the new value comes in, so the two are
    // not set together.
    EXPECT_FALSE(member.failure);
    ASSERT_TRUE(member.value);
    EXPECT_FALSE(member.value->pages.empty());
}

} // namespace
} // namespace zarvo::test
