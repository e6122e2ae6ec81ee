/*
 * Checks the built-in print templates against sample data, from the keys they read to the codes
 * scanned off the printed page. A template's XML is parsed and rendered with the data into a list
 * of blocks; ReceiptRenderer draws these as page images, and EscPos turns the images into printer
 * bytes or the blocks into plain text. KeyCheck reads the XML itself instead, because a render
 * follows only the branches its data selects. The full samples serve both ways, while the sparse
 * ones are only rendered, as their empty lists would count as missing.
 */
#include "printing/esc_pos.h"
#include "printing/receipt_renderer.h"
#include "printing/template_repository.h"
#include "printing/template_samples.h"
#include "support/printed_page.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace zarvo;
using namespace zarvo::test;

namespace {

// The macro has to be a string literal: the next line joins it to "/assets" at compile time.
const QString dataDir = QStringLiteral(ZARVO_TEST_DATA_DIR);
const QString assetDir = QStringLiteral(ZARVO_TEST_DATA_DIR "/assets");

// assetFileLoader gives a function that is bound to the folder; it is called at once with the path
// of the kind's template.
QString builtIn(TemplateKind kind)
{
    return assetFileLoader(dataDir)(TemplateRepository::assetPath(kind));
}

// Checks every data path a template reads against a data tree, walking it as rendering does (one scope
// per `each` item) but entering every `if` both ways. Gives the paths the data does not have.
class KeyCheck {
public:
    // Found gaps pile up in m_missing over the object's life, so each template needs a fresh
    // KeyCheck. The list follows the order of the document, and a path missing in two places is
    // listed twice.
    QStringList missing(const QString &xml, const QVariantMap &data)
    {
        QXmlStreamReader reader(xml);
        std::vector<QVariantMap> scopes{data};
        // Moves to the root element, whose children are then walked. Malformed XML also ends the
        // loop, because atEnd() is true after an error.
        while (!reader.atEnd() && !reader.isStartElement())
            reader.readNext();
        walkChildren(reader, scopes);
        return m_missing;
    }

private:
    // Reads the children of the current element up to its end element.
    void walkChildren(QXmlStreamReader &reader, std::vector<QVariantMap> &scopes)
    {
        // readNextStartElement gives false at the end of the current element, which ends this
        // level.
        while (reader.readNextStartElement())
            walk(reader, scopes);
    }

    // Has to leave the reader at the end of the element it was called on; walkChildren,
    // skipCurrentElement and readElementText each do that. If a branch returned sooner, the loop
    // in walkChildren would take the element's children for its siblings and stop at the wrong end
    // tag.
    void walk(QXmlStreamReader &reader, std::vector<QVariantMap> &scopes)
    {
        // Copied before the reader moves on, since name() is a view that holds only for the
        // current token.
        const QString name = reader.name().toString();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (name == u"each") {
            const QString path = attributes.value(u"in"_qs).toString();
            const std::optional<QVariant> list = lookUp(path, scopes);
            // An empty list is reported like a missing one: without an item there is no scope in
            // which to check the paths inside.
            if (!list || !list->canConvert<QVariantList>() || list->toList().isEmpty()) {
                m_missing << u"each over "_qs + path + u" (no items in the sample)"_qs;
                reader.skipCurrentElement();
                return;
            }
            // Works on a copy, so the item's scope is gone once this element ends. Scopes {data}
            // become {item, data}, with the innermost first, and the first item stands for the
            // whole list.
            std::vector<QVariantMap> inner = scopes;
            inner.insert(inner.begin(), list->toList().front().toMap());
            walkChildren(reader, inner);
            return;
        }
        if (name == u"if") {
            QString test = attributes.value(u"test"_qs).toString().trimmed();
            // "!order.refund" is checked as "order.refund", since the negation is not part of the
            // path.
            if (test.startsWith(u'!'))
                test = test.mid(1).trimmed();
            // The key has to exist, but its value does not matter: false or an empty text passes.
            check(test, scopes);
            walkChildren(reader, scopes);
            return;
        }
        // For a col just the text is checked, below. The other elements that get this far have the
        // placeholders in their attributes checked too.
        if (name != u"col") {
            for (const QXmlStreamAttribute &attribute : attributes)
                checkPlaceholders(attribute.value().toString(), scopes);
        }
        if (name == u"text" || name == u"col") {
            // Without IncludeChildElements a nested element would be a read error. Its text is
            // joined to the rest, and the reader ends up past it.
            checkPlaceholders(reader.readElementText(QXmlStreamReader::IncludeChildElements), scopes);
            return;
        }
        walkChildren(reader, scopes);
    }

    void checkPlaceholders(const QString &text, const std::vector<QVariantMap> &scopes)
    {
        // "{{ order.name }}" gives "order.name". Only word characters and dots make up a path.
        static const QRegularExpression placeholder(u"\\{\\{\\s*([\\w.]+)\\s*\\}\\}"_qs);
        for (auto match = placeholder.globalMatch(text); match.hasNext();)
            check(match.next().captured(1), scopes);
    }

    void check(const QString &path, const std::vector<QVariantMap> &scopes)
    {
        if (!lookUp(path, scopes))
            m_missing << path;
    }

    // An empty result means that there is no such path; a key holding a null value still counts as
    // found.
    static std::optional<QVariant> lookUp(const QString &path, const std::vector<QVariantMap> &scopes)
    {
        const QStringList segments = path.split(u'.');
        std::optional<QVariant> value;
        // The innermost scope that has the first segment decides. For "order.name" in {item,
        // data}, an item without "order" leaves it to data, but an item with its own "order" hides
        // the outer one, even if that one has no "name".
        for (const QVariantMap &scope : scopes) {
            if (scope.contains(segments.front())) {
                value = scope.value(segments.front());
                break;
            }
        }
        for (qsizetype i = 1; value && i < segments.size(); ++i) {
            // Only a map can be entered further, so a path that goes on below a text or a list is
            // missing.
            if (value->typeId() != QMetaType::QVariantMap || !value->toMap().contains(segments[i]))
                return std::nullopt;
            value = value->toMap().value(segments[i]);
        }
        return value;
    }

    QStringList m_missing;
};

// The name goes into failure messages and image file names, so it has to differ between samples,
// or one image would overwrite another.
struct Sample {
    TemplateKind kind;
    QString name;
    QVariantMap data;
};

// Every kind with its data filled in full, in one language.
std::vector<Sample> fullSamples(const QString &language)
{
    // KeyCheck relies on these: each list a template loops over needs at least one item here, and
    // each key it tests has to be present.
    return {
        {TemplateKind::receipt, u"receipt"_qs, sampleReceipt(language)},
        {TemplateKind::kitchen, u"kitchen"_qs, sampleKitchen(language)},
        {TemplateKind::report, u"report-z"_qs, sampleReport(language, true)},
        {TemplateKind::statement, u"statement-customer"_qs, sampleStatement(language, true)},
        {TemplateKind::consumption, u"consumption"_qs, sampleConsumption(language)},
        {TemplateKind::test, u"test"_qs, sampleTest(language, 80, true)},
    };
}

// The same kinds with the optional parts left out, as many real documents are.
std::vector<Sample> sparseSamples(const QString &language)
{
    // Options not named in the braces keep their defaults, so the refund differs from the usual
    // receipt in that one choice.
    return {
        {TemplateKind::receipt, u"receipt-takeaway"_qs,
         sampleReceipt(language, {.takeaway = true, .withVat = false, .withCustomer = false})},
        {TemplateKind::receipt, u"receipt-refund"_qs, sampleReceipt(language, {.refund = true})},
        {TemplateKind::kitchen, u"kitchen-cancelled"_qs, sampleKitchen(language, false, true)},
        {TemplateKind::report, u"report-x"_qs, sampleReport(language, false, false)},
        {TemplateKind::statement, u"statement-all"_qs, sampleStatement(language, false)},
        {TemplateKind::consumption, u"consumption-empty"_qs, sampleConsumption(language, false)},
        {TemplateKind::test, u"test-58"_qs, sampleTest(language, 58, false)},
    };
}

// The texts of every text block and row column, in order.
QStringList textsOf(const RBlockList &blocks)
{
    QStringList texts;
    for (const RBlockPtr &block : blocks) {
        if (block->kind() == RBlock::Kind::text)
            texts << blockAs<TextBlock>(*block).text;
        // Each column is an entry of its own, so a test looks for the whole text of one cell and
        // not for a joined line.
        if (block->kind() == RBlock::Kind::row) {
            for (const RowCol &column : blockAs<RowBlock>(*block).columns)
                texts << column.text;
        }
    }
    return texts;
}

// Gives the first QR block, or null when there is none. The pointer leads into the list, so the
// list has to outlive it.
const QrBlock *qrOf(const RBlockList &blocks)
{
    for (const RBlockPtr &block : blocks) {
        if (block->kind() == RBlock::Kind::qr)
            return &blockAs<QrBlock>(*block);
    }
    return nullptr;
}

// The first barcode, under the same terms as qrOf.
const BarcodeBlock *barcodeOf(const RBlockList &blocks)
{
    for (const RBlockPtr &block : blocks) {
        if (block->kind() == RBlock::Kind::barcode)
            return &blockAs<BarcodeBlock>(*block);
    }
    return nullptr;
}

// Where to leave the page images for a person to look at; none unless asked for.
QString imageFolder()
{
    const QString folder = qEnvironmentVariable("ZARVO_TEMPLATE_IMAGES");
    // The folder is made only when the variable is set, so an ordinary run leaves no images
    // behind.
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

} // namespace

// Each built-in template parses and reads only keys that the data of its kind has, in both languages.
TEST(BuiltInTemplates, ReadOnlyKeysTheDataHas)
{
    for (const QString &language : {u"en"_qs, u"ar"_qs}) {
        for (const Sample &sample : fullSamples(language)) {
            const QString xml = builtIn(sample.kind);
            // Only a throw matters here. KeyCheck reads the XML without the template parser, so it
            // would not notice a template that the parser rejects.
            EXPECT_NO_THROW(ReceiptTemplate::parse(xml)) << sample.name.toStdString();
            EXPECT_EQ(KeyCheck().missing(xml, sample.data), QStringList())
                << sample.name.toStdString() << " " << language.toStdString();
        }
    }
}

// Every sample of every kind renders as one page at both paper widths and in text mode, with no
// placeholder left unfilled; the pages are left for a person to look at when asked for.
TEST(BuiltInTemplates, RenderEveryKindAtBothWidths)
{
    const QString folder = imageFolder();
    for (const QString &language : {u"en"_qs, u"ar"_qs}) {
        std::vector<Sample> samples = fullSamples(language);
        const std::vector<Sample> sparse = sparseSamples(language);
        // Six full and seven sparse samples in two languages on two papers make 52 tickets.
        samples.insert(samples.end(), sparse.begin(), sparse.end());
        for (const Sample &sample : samples) {
            const ReceiptTemplate receipt = ReceiptTemplate::parse(builtIn(sample.kind));
            const RBlockList blocks = receipt.render(sample.data);
            const QString name = sample.name + u'-' + language;
            for (const QString &text : textsOf(blocks))
                EXPECT_FALSE(text.contains(u"{{"_qs)) << name.toStdString() << ": " << text.toStdString();
            for (const int paper : {80, 58}) {
                // The direction comes from the template and the language from the sample, so the
                // Arabic pages are drawn as such at both widths.
                const auto renderer = ReceiptRenderer::forPaper(paper, receipt.dir(), language, assetDir);
                RenderedTicket ticket = renderer.renderNow(blocks);
                // Stops the test here, because front() below needs a page.
                ASSERT_EQ(ticket.pages.size(), 1u) << name.toStdString();
                EXPECT_FALSE(ticket.openDrawer) << name.toStdString();
                EXPECT_EQ(ticket.pages.front().width(), renderer.pageWidth());
                // The receipt in English on 80 mm paper is saved as receipt-en-80.png.
                if (!folder.isEmpty())
                    ticket.pages.front().save(QDir(folder).filePath(u"%1-%2.png"_qs.arg(name).arg(paper)), "PNG");
                // Text mode works from the blocks and not from the drawn pages, so it is checked
                // on its own.
                EXPECT_FALSE(EscPos::text(blocks, paper).isEmpty());
            }
        }
    }
}

// The choices the templates make on the data: refund or thanks, the QR only with a VAT number, totals
// and empty lists.
TEST(BuiltInTemplates, ShowWhatTheDataAsksFor)
{
    const QVariantMap labels = sampleLabels(u"en"_qs);
    // Looks up the sample's own wording, so a reworded label does not break the checks. The key
    // has to exist in sampleLabels: an unknown one gives an empty text, which tells nothing in the
    // negative checks.
    const auto label = [&](const char16_t *key) { return labels[QString::fromUtf16(key)].toString(); };
    const auto render = [](TemplateKind kind, const QVariantMap &data) {
        return ReceiptTemplate::parse(builtIn(kind)).render(data);
    };

    const QVariantMap sale = sampleReceipt(u"en"_qs);
    const RBlockList saleBlocks = render(TemplateKind::receipt, sale);
    // The block is read in the next line, so a missing one has to end the test here.
    ASSERT_NE(qrOf(saleBlocks), nullptr);
    EXPECT_EQ(qrOf(saleBlocks)->data, sale[u"zatca_qr"_qs].toString());
    EXPECT_TRUE(textsOf(saleBlocks).contains(label(u"thanks")));
    EXPECT_FALSE(textsOf(saleBlocks).contains(label(u"refund")));
    EXPECT_TRUE(textsOf(saleBlocks).contains(u"» No onions, extra garlic sauce"_qs));
    EXPECT_TRUE(textsOf(saleBlocks).contains(u"-10%"_qs));
    // The order number to scan for a refund; a refund's own receipt has none.
    ASSERT_NE(barcodeOf(saleBlocks), nullptr);
    EXPECT_EQ(barcodeOf(saleBlocks)->data, u"Main/0003-0017"_qs);
    EXPECT_EQ(barcodeOf(saleBlocks)->type, u"code128"_qs);
    // The rendered list is a temporary that ends with this statement; the pointer is only compared
    // with null and not kept.
    EXPECT_EQ(barcodeOf(render(TemplateKind::receipt, sampleReceipt(u"en"_qs, {.refund = true}))), nullptr);

    const RBlockList takeaway =
        render(TemplateKind::receipt, sampleReceipt(u"en"_qs, {.takeaway = true, .withVat = false}));
    EXPECT_EQ(qrOf(takeaway), nullptr);
    EXPECT_TRUE(textsOf(takeaway).contains(label(u"takeaway")));

    const QStringList refund = textsOf(render(TemplateKind::receipt, sampleReceipt(u"en"_qs, {.refund = true})));
    EXPECT_TRUE(refund.contains(label(u"refund")));
    // The label and the number have to stand in one text, as contains compares whole entries.
    EXPECT_TRUE(refund.contains(label(u"refund_of") + u" Main/0003-0017"_qs));
    EXPECT_FALSE(refund.contains(label(u"thanks")));

    const QStringList onlyCancelled = textsOf(render(TemplateKind::kitchen, sampleKitchen(u"en"_qs, false, true)));
    EXPECT_TRUE(onlyCancelled.contains(u"*** "_qs + label(u"cancelled") + u" ***"_qs));
    EXPECT_TRUE(onlyCancelled.contains(u"Hummus"_qs));
    // The opposite choice to the one above: items added and none cancelled, so the heading for
    // cancelled items has to go.
    const QStringList onlyAdded = textsOf(render(TemplateKind::kitchen, sampleKitchen(u"en"_qs, true, false)));
    EXPECT_FALSE(onlyAdded.contains(u"*** "_qs + label(u"cancelled") + u" ***"_qs));

    const QStringList one = textsOf(render(TemplateKind::statement, sampleStatement(u"en"_qs, true)));
    EXPECT_TRUE(one.contains(label(u"balance")));
    EXPECT_TRUE(one.contains(label(u"open_orders")));
    const QStringList all = textsOf(render(TemplateKind::statement, sampleStatement(u"en"_qs, false)));
    EXPECT_TRUE(all.contains(label(u"balances")));
    // Whole entries are compared, so the label "balances" found above does not count as "balance".
    EXPECT_FALSE(all.contains(label(u"balance")));
    EXPECT_FALSE(all.contains(label(u"open_orders")));

    const QStringList z = textsOf(render(TemplateKind::report, sampleReport(u"en"_qs, true)));
    EXPECT_TRUE(z.contains(u"#0007"_qs));
    EXPECT_FALSE(z.contains(label(u"not_closed")));
    EXPECT_TRUE(z.contains(label(u"credit_paid")));
    // The second argument makes it an X report and the third leaves out the optional parts, so
    // credit and cash moves have to disappear with their headings.
    const QStringList x = textsOf(render(TemplateKind::report, sampleReport(u"en"_qs, false, false)));
    EXPECT_TRUE(x.contains(label(u"x_title")));
    EXPECT_TRUE(x.contains(label(u"not_closed")));
    EXPECT_FALSE(x.contains(label(u"credit")));
    EXPECT_FALSE(x.contains(label(u"cash_moves")));

    EXPECT_TRUE(textsOf(render(TemplateKind::consumption, sampleConsumption(u"en"_qs, false)))
                    .contains(label(u"no_consumption")));
    EXPECT_FALSE(textsOf(render(TemplateKind::consumption, sampleConsumption(u"en"_qs, true)))
                     .contains(label(u"no_consumption")));
}

// The receipt's QR code and the barcode of its order number, as printed on either paper, scan to what they were
// given. The order numbers are the till's own ("Z<device>-<number>", a large device and number as well) and, on
// 80 mm paper, the sample's longer one.
TEST(BuiltInTemplates, ReceiptCodesScan)
{
    const QString zbarimg = QStandardPaths::findExecutable(u"zbarimg"_qs);
    // The scanner is a separate program, so a machine without it skips the test and does not fail
    // it.
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";
    // Removes the images with itself when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ReceiptTemplate receipt = ReceiptTemplate::parse(builtIn(TemplateKind::receipt));
    // An empty name keeps the sample's own order number.
    struct Case {
        QString language;
        int paper;
        QString name;
    };
    const std::vector<Case> cases = {
        {u"en"_qs, 80, {}},
        {u"ar"_qs, 80, {}},
        {u"en"_qs, 58, u"Z7-00042"_qs},
        {u"ar"_qs, 58, u"Z7-00042"_qs},
        {u"en"_qs, 58, u"Z1234-1234567"_qs},
        {u"en"_qs, 80, u"Z1234-1234567"_qs},
    };
    for (const auto &[language, paper, name] : cases) {
        QVariantMap data = sampleReceipt(language);
        if (!name.isEmpty()) {
            // toMap() gives a copy, so the changed order has to be put back into data to reach the
            // template.
            QVariantMap order = data[u"order"_qs].toMap();
            order[u"name"_qs] = name;
            data[u"order"_qs] = order;
        }
        RenderedTicket ticket =
            ReceiptRenderer::forPaper(paper, receipt.dir(), language, assetDir).renderNow(receipt.render(data));
        // As the printer prints it: through the raster stream, in black and white.
        const QImage printed = printedPage(EscPos::ticketNow(ticket));
        // The page images are no longer needed: the printed picture was made from the bytes.
        ticket.dispose();
        // With an empty name the file is receipt-en-80-.png; language, paper and name together
        // keep the cases apart.
        const QString png = dir.filePath(u"receipt-%1-%2-%3.png"_qs.arg(language).arg(paper).arg(name));
        ASSERT_TRUE(printed.save(png, "PNG"));
        QProcess scan;
        scan.start(zbarimg, {u"--quiet"_qs, png});
        // False as well when the scanner could not start or takes longer than 30 seconds.
        ASSERT_TRUE(scan.waitForFinished(30000));
        QStringList found = QString::fromUtf8(scan.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // Sorted so that the order in which the codes are found does not matter; "CODE-128" comes
        // before "QR-Code", as in the expected list.
        found.sort();
        // Each line of the output is the type of the code, a colon and its content. The whole list
        // is compared, so an unread code fails just like a wrong one.
        EXPECT_EQ(found, (QStringList{u"CODE-128:"_qs + data[u"order"_qs].toMap()[u"name"_qs].toString(),
                                      u"QR-Code:"_qs + data[u"zatca_qr"_qs].toString()}))
            << language.toStdString() << " " << paper << " " << name.toStdString();
    }
}
