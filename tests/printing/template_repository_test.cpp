/*
 * Checks how templates and the logo are stored over the built-in assets. The fixture ties one
 * repository to a test store and to an asset loader on the test data directory, and each test
 * drives it through save, reset or setLogo. The tests then look at the result twice, through the
 * repository's own getters and through direct queries on the store. Direct writes also create
 * states that the repository's own calls would not leave behind.
 */
#include "printing/template_repository.h"

#include "data/master_tables.h"
#include "data/store_fixture.h"

#include <gtest/gtest.h>

using namespace zarvo;
using namespace zarvo::test;

namespace {

class TemplateRepositoryTest : public StoreTest {
protected:
    // This initialiser runs while the fixture is constructed, before SetUp(), so db() has to work
    // as soon as the StoreTest base exists.
    TemplateRepository templates{db(), assetFileLoader(QStringLiteral(ZARVO_TEST_DATA_DIR))};
};

const QString custom = u"<receipt dir=\"rtl\"><text>{{company.name}}</text><cut/></receipt>"_qs;

// Returns the refusal message, or a null string if the save went through, so comparing with an
// expected message also fails on an unexpected success. Other exception types pass through and
// fail the test.
QString saveFailure(TemplateRepository &templates, TemplateKind kind, const QString &xml)
{
    try {
        templates.save(kind, xml);
    } catch (const TemplateException &e) {
        return e.message;
    }
    return QString();
}

} // namespace

TEST_F(TemplateRepositoryTest, BuiltInUntilCustomisedThenBackAfterReset)
{
    for (const TemplateKind kind : allTemplateKinds) {
        EXPECT_FALSE(templates.isCustom(kind));
        EXPECT_EQ(templates.source(kind), templates.defaultSource(kind));
        EXPECT_TRUE(templates.source(kind).contains(u"<receipt"_qs));
        EXPECT_EQ(templateKindFromName(templateKindName(kind)), kind);
    }
    EXPECT_EQ(TemplateRepository::assetPath(TemplateKind::receipt), u"assets/templates/receipt.xml"_qs);
    // Kind names are matched case-sensitively: "Receipt" gives no kind.
    EXPECT_EQ(templateKindFromName(u"Receipt"_qs), std::nullopt);

    templates.save(TemplateKind::kitchen, custom);
    EXPECT_TRUE(templates.isCustom(TemplateKind::kitchen));
    EXPECT_FALSE(templates.isCustom(TemplateKind::receipt));
    EXPECT_EQ(templates.source(TemplateKind::kitchen), custom);
    EXPECT_EQ(templates.templateFor(TemplateKind::kitchen).dir(), u"rtl"_qs);
    const StoredTemplate row = db().selectSingle<StoredTemplate>();
    EXPECT_EQ(row.kind, u"kitchen"_qs);
    EXPECT_FALSE(row.updatedAt.isUtc());

    // A second save for the same kind must replace the row, so the table still holds one row
    // afterwards.
    const QString second = u"<receipt><text>again</text></receipt>"_qs;
    templates.save(TemplateKind::kitchen, second);
    EXPECT_EQ(templates.source(TemplateKind::kitchen), second);
    EXPECT_EQ(db().select<StoredTemplate>().size(), 1u);

    // The second reset finds nothing stored and must pass without an error.
    templates.reset(TemplateKind::kitchen);
    templates.reset(TemplateKind::kitchen);
    EXPECT_FALSE(templates.isCustom(TemplateKind::kitchen));
    EXPECT_EQ(templates.source(TemplateKind::kitchen), templates.defaultSource(TemplateKind::kitchen));
}

// An invalid template is refused with the template language's message and the stored one stays.
TEST_F(TemplateRepositoryTest, BadTemplateIsRefusedAndTheOldOneKept)
{
    EXPECT_EQ(saveFailure(templates, TemplateKind::receipt, u"<ticket/>"_qs),
              u"The root element must be <receipt>, not <ticket>."_qs);
    EXPECT_FALSE(templates.isCustom(TemplateKind::receipt));

    // A valid template is stored first so that each refused save below has something it could
    // wrongly overwrite.
    templates.save(TemplateKind::receipt, custom);
    const std::vector<std::pair<QString, QString>> cases = {
        {u"<receipt><p/></receipt>"_qs, u"Unknown tag <p>."_qs},
        {u"<receipt><each/></receipt>"_qs, u"<each> needs an \"in\" attribute."_qs},
        {u"<receipt><if/></receipt>"_qs, u"<if> needs a \"test\" attribute."_qs},
        {u"<receipt><row><text/></row></receipt>"_qs, u"<row> may only contain <col> elements."_qs},
    };
    for (const auto &[xml, message] : cases) {
        EXPECT_EQ(saveFailure(templates, TemplateKind::receipt, xml), message);
        EXPECT_EQ(templates.source(TemplateKind::receipt), custom);
    }
    // Only the prefix is compared, because the rest of the message is the XML parser's own text.
    EXPECT_TRUE(saveFailure(templates, TemplateKind::receipt, u"<receipt>"_qs).startsWith(u"Invalid XML: "_qs));
    EXPECT_EQ(templates.source(TemplateKind::receipt), custom);
}

// A stored template that no longer parses (written by an older version, or by hand) fails when used.
TEST_F(TemplateRepositoryTest, BrokenStoredTemplateFailsWhenUsed)
{
    // Writing straight to the table bypasses the check in save(), which would refuse a <report>
    // root.
    db().upsert(ReceiptTemplatesCompanion::insert(u"report"_qs, u"<report/>"_qs, DateTime::nowLocal()));
    EXPECT_THROW(templates.templateFor(TemplateKind::report), TemplateException);
    EXPECT_NO_THROW(templates.templateFor(TemplateKind::receipt));
}

TEST_F(TemplateRepositoryTest, MissingAssetFails)
{
    // Same store, but the loader looks in m_dir, so with nothing customised there is no source to
    // fall back on.
    TemplateRepository noAssets(db(), assetFileLoader(m_dir.path()));
    EXPECT_THROW(noAssets.source(TemplateKind::test), std::runtime_error);
    EXPECT_THROW(noAssets.templateFor(TemplateKind::test), std::runtime_error);
}

TEST_F(TemplateRepositoryTest, Logo)
{
    EXPECT_EQ(templates.logo(), std::nullopt);
    EXPECT_EQ(templates.logoDataUri(), std::nullopt);

    const QByteArray first("\x89PNG first", 10);
    // GIF bytes on purpose: the data URI below still says image/png, so the type is fixed and not
    // read from the content.
    const QByteArray second("GIF89a second");
    templates.setLogo(first);
    templates.setLogo(second);
    EXPECT_EQ(templates.logo(), second);
    EXPECT_EQ(templates.logoDataUri(), u"data:image/png;base64,"_qs + QString::fromLatin1(second.toBase64()));
    const auto rows = db().select<StoredImage>(Query().eq(u"model"_qs, u"receipt.logo"_qs));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].writeDate, std::nullopt);

    // A stray row under another id goes too; product images stay.
    db().insert(ImagesCompanion::insert(u"receipt.logo"_qs, 7, "stray"));
    // This row has id 1, like the logo row, so clearing the logo has to select by model and not by
    // id alone.
    db().insert(ImagesCompanion::insert(u"product.product"_qs, 1, "product"));
    templates.setLogo(std::nullopt);
    EXPECT_EQ(templates.logo(), std::nullopt);
    EXPECT_EQ(templates.logoDataUri(), std::nullopt);
    EXPECT_EQ(db().select<StoredImage>().size(), 1u);
}
