/*
 * Drives the receipts page of the admin panel through its chips, buttons and dialogs, and checks
 * what reaches the stored templates, the previews and the snack messages. Where a file is
 * involved, the answer of the file dialog is set first, then the button is clicked, and the test
 * waits for a sign that the action ended before it reads the page. An accepted upload raises the
 * preview revision by one and a refused file leaves it alone, so that number tells the two apart.
 * The last test needs no page and hands byte sequences straight to the UTF-8 decoder.
 */
#include "admin_receipts/receipts_fixture.h"

#include "ui/widgets/screen_flow.h"

#include <QDialog>
#include <QPlainTextEdit>

namespace zarvo::test {
namespace {

class ReceiptsPageTest : public ReceiptsFixture {
protected:
    // Waits until the receipt's preview is computed. The reference is to the live entry, which a
    // later computation updates, so tests that compare before and after copy its pages first.
    const TemplatePreviews::Member &receiptPreview(const QString &language = u"en"_qs)
    {
        return settle(TemplateKind::receipt, language);
    }
    // The pages the preview card shows.
    int shownPages()
    {
        // The lookup by name also returns labels that are hidden, so only the visible ones count
        // as pages on the card.
        int count = 0;
        for (QLabel *page : panel()->findChildren<QLabel *>(u"template.page"_qs))
            count += page->isVisible() ? 1 : 0;
        return count;
    }
    // Looked up afresh on each call, because the editor belongs to a dialog that a test may close
    // and open again.
    QPlainTextEdit *editor() { return find<QPlainTextEdit>(u"template.editor"_qs); }
};

TEST_F(ReceiptsPageTest, OpensOnTheCustomerReceiptWithItsDefaultPreview)
{
    ReceiptsPage *page = openReceipts();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->selectedKind(), TemplateKind::receipt);
    EXPECT_TRUE(find<QPushButton>(u"template.kind.receipt"_qs)->isChecked());
    EXPECT_FALSE(find<QPushButton>(u"template.kind.kitchen"_qs)->isChecked());
    EXPECT_EQ(textOf(u"template.status"_qs), u"Default"_qs);
    EXPECT_FALSE(shown(u"template.reset"_qs));
    EXPECT_TRUE(shown(u"template.preview"_qs));
    // One visible label per computed page: the card neither drops a page nor leaves an old one
    // standing.
    EXPECT_EQ(shownPages(), int(receiptPreview().value->pages.size()));
    EXPECT_FALSE(shown(u"logo.remove"_qs)) << "no logo yet";

    // Each chip shows its kind's preview.
    for (const TemplateKind kind : allTemplateKinds) {
        const QString key = u"template.kind."_qs + templateKindName(kind);
        click(key);
        // The click only selects the kind. Its preview may still be computing, so the checks on
        // the card wait for it.
        settle(kind);
        EXPECT_EQ(page->selectedKind(), kind);
        EXPECT_TRUE(find<QPushButton>(key)->isChecked());
        EXPECT_TRUE(shown(u"template.preview"_qs)) << key.toStdString();
        EXPECT_GT(shownPages(), 0) << key.toStdString();
    }
    expectKeysAndNames(panel());
}

TEST_F(ReceiptsPageTest, UploadingAValidTemplateCustomisesTheKind)
{
    openReceipts();
    // A copy, since the upload below replaces the outcome in the preview entry.
    const std::vector<QImage> before = receiptPreview().value->pages;
    const int revision = previews().revision();

    // The choice must be in place before the click, as the dialog answers with whatever is set
    // when it opens.
    pickNext(u"mine.xml"_qs, receiptWith(u"  <text align=\"center\" bold=\"true\">Come back soon</text>"_qs));
    click(u"template.upload"_qs);
    // The new revision is the sign that the file was read and stored. Settling before it could
    // return the old preview, because nothing would be computing yet.
    ASSERT_TRUE(waitUntil([&] { return previews().revision() == revision + 1; }));
    EXPECT_EQ(platform().dialogs.openCaption, u"Zarvo POS template"_qs);
    EXPECT_EQ(platform().dialogs.openExtensions, QStringList{u"xml"_qs});
    EXPECT_EQ(snackText(), u"Template saved"_qs);
    const TemplatePreviews::Member &member = receiptPreview();
    EXPECT_TRUE(templates().isCustom(TemplateKind::receipt));
    EXPECT_EQ(textOf(u"template.status"_qs), u"Customized"_qs);
    EXPECT_TRUE(shown(u"template.reset"_qs));
    EXPECT_FALSE(samePages(member.value->pages, before)) << "the preview shows the new line";

    // Only the kind that was uploaded changes.
    click(u"template.kind.kitchen"_qs);
    settle(TemplateKind::kitchen);
    EXPECT_EQ(textOf(u"template.status"_qs), u"Default"_qs);
}

TEST_F(ReceiptsPageTest, AFileThatIsNoTemplateIsRefusedAndNothingChanges)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString snack;
    };
    // Offsets count bytes from zero: <receipt> takes 9 and <text> 6, so after "caf" the bad byte
    // is at 9 + 6 + 3 = 18, and directly after <text> it is at 15. The overlong pair C0 BC would
    // decode to "<", which is why it must be refused before the XML is parsed.
    const std::vector<Case> cases = {
        {"broken XML", "<receipt><text>open", u"Template error: Invalid XML: "_qs},
        {"another root", "<ticket><text>x</text></ticket>",
         u"Template error: The root element must be <receipt>, not <ticket>."_qs},
        {"an unknown tag", "<receipt><marquee/></receipt>", u"Template error: Unknown tag <marquee>."_qs},
        {"not UTF-8", QByteArray("<receipt><text>caf\xE9</text></receipt>"),
         u"Template error: Invalid UTF-8 byte (at offset 18)"_qs},
        {"a truncated sequence", QByteArray("<receipt><text>\xD8</text></receipt>"),
         u"Template error: Invalid UTF-8 byte (at offset 15)"_qs},
        {"an overlong form", QByteArray("<receipt>\xC0\xBC</receipt>"),
         u"Template error: Invalid UTF-8 byte (at offset 9)"_qs},
    };
    openReceipts();
    const std::vector<QImage> before = receiptPreview().value->pages;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew in each pass, so that every case is measured against the state just before
        // its own upload.
        const int revision = previews().revision();
        const int shownDialogs = platform().dialogs.shown;
        pickNext(u"upload.xml"_qs, c.bytes);
        click(u"template.upload"_qs);
        // A refusal leaves the revision as it was, so the wait goes by the dialog count and the
        // message instead.
        ASSERT_TRUE(waitUntil([&] { return platform().dialogs.shown == shownDialogs + 1 && !snackText().isEmpty(); }));
        // Only the start is compared, because the XML parser adds its own details after "Invalid
        // XML: ".
        EXPECT_TRUE(snackText().startsWith(c.snack)) << snackText().toStdString();
        EXPECT_FALSE(templates().isCustom(TemplateKind::receipt));
        EXPECT_EQ(previews().revision(), revision);
        EXPECT_EQ(textOf(u"template.status"_qs), u"Default"_qs);
        EXPECT_TRUE(samePages(receiptPreview().value->pages, before));
        // Without this the next pass would find the old message still there and stop waiting too
        // early.
        hideSnack(panel());
    }

    // Arabic speaks its own prefix; a cancelled dialog does nothing at all.
    setLanguage(u"ar"_qs);
    pickNext(u"upload.xml"_qs, "<ticket/>");
    click(u"template.upload"_qs);
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    // Only the prefix is translated; the parser's sentence stays in English.
    EXPECT_EQ(snackText(), u"خطأ في القالب: The root element must be <receipt>, not <ticket>."_qs);
    hideSnack(panel());
    // An empty choice stands for a dialog closed without picking a file.
    platform().dialogs.openChoice.reset();
    const int shownDialogs = platform().dialogs.shown;
    click(u"template.upload"_qs);
    // After a cancel the dialog count is the only thing that changes, so it is what to wait for.
    // The events processed next give a late message the chance to appear before the check that
    // there is none.
    ASSERT_TRUE(waitUntil([&] { return platform().dialogs.shown == shownDialogs + 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(snackText().isEmpty());
}

TEST_F(ReceiptsPageTest, TheEditorKeepsABrokenTemplateAndClosesOnAValidOne)
{
    openReceipts();
    click(u"template.kind.kitchen"_qs);
    settle(TemplateKind::kitchen);
    click(u"template.edit"_qs);
    QDialog *dialog = waitForDialog(u"template.editorDialog"_qs);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Edit · Kitchen ticket"_qs);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->toPlainText(), templates().defaultSource(TemplateKind::kitchen));
    EXPECT_EQ(editor()->font().pixelSize(), 13);
    EXPECT_EQ(editor()->layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(shown(u"template.editorError"_qs)) << "empty at first";

    // Typed over with something that is no template: the dialog stays, with the parser's message.
    editor()->selectAll();
    type(u"template.editor"_qs, u"<receipt><bad>"_qs);
    click(u"template.save"_qs);
    ASSERT_TRUE(shown(u"template.editorDialog"_qs));
    // Both elements are left open, so the text fails as XML before the unknown tag matters. Unlike
    // the upload's snack, the dialog shows the message without "Template error: ".
    EXPECT_TRUE(textOf(u"template.editorError"_qs).startsWith(u"Invalid XML: "_qs)) << "no prefix";
    EXPECT_FALSE(templates().isCustom(TemplateKind::kitchen));
    EXPECT_EQ(editor()->toPlainText(), u"<receipt><bad>"_qs) << "what was typed stays";

    // A valid one closes the dialog, is stored and shows.
    editor()->selectAll();
    type(u"template.editor"_qs, u"<receipt><text>Only this</text></receipt>"_qs);
    click(u"template.save"_qs);
    ASSERT_TRUE(waitForDialogGone(u"template.editorDialog"_qs));
    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Template saved"_qs; }));
    EXPECT_EQ(templates().source(TemplateKind::kitchen), u"<receipt><text>Only this</text></receipt>"_qs);
    settle(TemplateKind::kitchen);
    EXPECT_EQ(textOf(u"template.status"_qs), u"Customized"_qs);

    // Cancel changes nothing; the editor opens on the custom text.
    hideSnack(panel());
    const int revision = previews().revision();
    click(u"template.edit"_qs);
    ASSERT_NE(waitForDialog(u"template.editorDialog"_qs), nullptr);
    EXPECT_EQ(editor()->toPlainText(), u"<receipt><text>Only this</text></receipt>"_qs);
    editor()->selectAll();
    type(u"template.editor"_qs, u"<receipt/>"_qs);
    click(u"template.cancel"_qs);
    ASSERT_TRUE(waitForDialogGone(u"template.editorDialog"_qs));
    // Lets anything the closing dialog left queued run before the test claims that nothing
    // changed.
    QCoreApplication::processEvents();
    EXPECT_EQ(previews().revision(), revision);
    EXPECT_TRUE(snackText().isEmpty());
    EXPECT_EQ(templates().source(TemplateKind::kitchen), u"<receipt><text>Only this</text></receipt>"_qs);
}

TEST_F(ReceiptsPageTest, DownloadSavesTheTemplateUnderTheKindsName)
{
    openReceipts();
    // Accents, a symbol and Arabic make the byte comparison below a check of the UTF-8 encoding
    // too.
    templates().save(TemplateKind::receipt, u"<receipt><text>Café ☕ مرحبا</text></receipt>"_qs);
    struct Case {
        TemplateKind kind;
        QString name;
        QString text;
    };
    // One customised kind and two untouched ones: the download gives the text in force, whether
    // stored or built in.
    const std::vector<Case> cases = {
        {TemplateKind::receipt, u"zarvo-pos-receipt.xml"_qs, u"<receipt><text>Café ☕ مرحبا</text></receipt>"_qs},
        {TemplateKind::kitchen, u"zarvo-pos-kitchen.xml"_qs, templates().defaultSource(TemplateKind::kitchen)},
        {TemplateKind::consumption, u"zarvo-pos-consumption.xml"_qs,
         templates().defaultSource(TemplateKind::consumption)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = QDir(platform().root()).filePath(c.name);
        platform().dialogs.saveChoice = path;
        click(u"template.kind."_qs + templateKindName(c.kind));
        click(u"template.download"_qs);
        // Each kind has its own file name, so a file from an earlier pass cannot end this wait.
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(path); }));
        EXPECT_EQ(platform().dialogs.saveSuggestion, c.name);
        EXPECT_EQ(readFile(path), c.text.toUtf8());
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(snackText().isEmpty()) << "no message after a download";
}

TEST_F(ReceiptsPageTest, ResetActsAtOnceAndBringsBackTheDefault)
{
    // Stored before the page opens, so the page has to pick up an existing customisation by
    // itself.
    templates().save(TemplateKind::report, u"<receipt><text>Mine</text></receipt>"_qs);
    openReceipts();
    click(u"template.kind.report"_qs);
    settle(TemplateKind::report);
    EXPECT_EQ(textOf(u"template.status"_qs), u"Customized"_qs);
    click(u"template.reset"_qs);
    // Read straight after the click, with no dialog answered and no waiting in between.
    EXPECT_FALSE(templates().isCustom(TemplateKind::report)) << "without asking";
    EXPECT_EQ(snackText(), u"Reset to default"_qs);
    settle(TemplateKind::report);
    EXPECT_EQ(textOf(u"template.status"_qs), u"Default"_qs);
    EXPECT_FALSE(shown(u"template.reset"_qs));
}

TEST_F(ReceiptsPageTest, ALogoIsStoredAsUploadedAndRemovedWithoutAsking)
{
    openReceipts();
    const std::vector<QImage> without = receiptPreview().value->pages;

    // Not a picture, whatever its name says: refused, and nothing changes.
    const int revision = previews().revision();
    // The name ends in .png but the bytes are plain text, so the refusal must come from the
    // content.
    pickNext(u"logo.png"_qs, "just some text, not a picture");
    click(u"logo.upload"_qs);
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), u"This file is not a picture."_qs);
    EXPECT_EQ(platform().dialogs.openCaption, u"Image"_qs);
    EXPECT_EQ(platform().dialogs.openExtensions, (QStringList{u"png"_qs, u"jpg"_qs, u"jpeg"_qs}));
    EXPECT_FALSE(templates().logo());
    EXPECT_EQ(previews().revision(), revision);
    EXPECT_FALSE(shown(u"logo.remove"_qs));
    hideSnack(panel());

    // A JPEG is kept byte for byte and printed on the receipt.
    const QByteArray jpeg = picture("JPG");
    pickNext(u"logo.jpg"_qs, jpeg);
    click(u"logo.upload"_qs);
    ASSERT_TRUE(waitUntil([&] { return previews().revision() == revision + 1; }));
    EXPECT_EQ(snackText(), u"Saved"_qs);
    EXPECT_EQ(templates().logo(), jpeg);
    EXPECT_TRUE(shown(u"logo.image"_qs));
    // The uploaded picture is 120 by 60 pixels and is shown 56 high. The device-independent size
    // keeps the check valid on scaled screens.
    EXPECT_EQ(find<QLabel>(u"logo.image"_qs)->pixmap().deviceIndependentSize().height(), 56);
    EXPECT_TRUE(shown(u"logo.remove"_qs));
    const std::vector<QImage> with = receiptPreview().value->pages;
    ASSERT_FALSE(with.empty());
    EXPECT_GT(with.front().height(), without.front().height()) << "the logo stands at the top";

    click(u"logo.remove"_qs);
    EXPECT_FALSE(templates().logo());
    // One step for the stored JPEG and one for its removal; the refused text file added none.
    EXPECT_EQ(previews().revision(), revision + 2);
    EXPECT_FALSE(shown(u"logo.image"_qs));
    EXPECT_FALSE(shown(u"logo.remove"_qs));
    EXPECT_TRUE(samePages(receiptPreview().value->pages, without));
}

TEST_F(ReceiptsPageTest, PreviewsFollowTheLanguageAndShowTheirErrors)
{
    openReceipts();
    const std::vector<QImage> english = receiptPreview().value->pages;
    setLanguage(u"ar"_qs);
    // Previews are kept by kind and language, so the Arabic one is waited for under its own key.
    const TemplatePreviews::Member &arabic = receiptPreview(u"ar"_qs);
    EXPECT_FALSE(samePages(arabic.value->pages, english));
    EXPECT_EQ(textOf(u"template.status"_qs), u"افتراضي"_qs);
    EXPECT_EQ(textOf(u"template.kind.receipt"_qs), u"إيصال العميل"_qs);
    EXPECT_EQ(shownPages(), int(arabic.value->pages.size()));

    // A template error shows in the preview's place, and the status still tells it is custom.
    db().upsert(ReceiptTemplatesCompanion::insert(u"test"_qs, u"<receipt><blink/></receipt>"_qs, clock().now()));
    click(u"template.kind.test"_qs);
    settle(TemplateKind::test, u"ar"_qs);
    EXPECT_EQ(textOf(u"template.previewError"_qs), u"خطأ في القالب: Unknown tag <blink>."_qs);
    EXPECT_FALSE(shown(u"template.preview"_qs));
    EXPECT_EQ(textOf(u"template.status"_qs), u"مخصص"_qs);

    // Any other failure shows its sentence.
    setLanguage(u"en"_qs);
    openSession();
    // A list of bare numbers makes the consumption preview fail for a reason that is not a
    // template error, which takes the other message label and hides the status.
    db().setValue(u"pos.recipes"_qs, u"[1, 2]"_qs);
    click(u"template.kind.consumption"_qs);
    settle(TemplateKind::consumption);
    EXPECT_TRUE(textOf(u"template.previewFailure"_qs).startsWith(u"Something went wrong: "_qs));
    EXPECT_FALSE(shown(u"template.status"_qs));
}

TEST(Utf8Decoding, RefusesMalformedSequences)
{
    EXPECT_EQ(decodeUtf8Strictly(QByteArray("\xEF\xBB\xBF<r>\xD9\x85</r>")), u"<r>م</r>"_qs) << "the BOM is dropped";
    // A four-byte sequence, which becomes two UTF-16 units in the resulting string.
    EXPECT_EQ(decodeUtf8Strictly(QByteArray("\xF0\x9F\x8D\x94")), u"🍔"_qs);
    // In order: a continuation byte with no lead, a surrogate (U+D800), a value above U+10FFFF (it
    // would be U+110000), an overlong "/", a sequence cut short, and a byte that UTF-8 never uses.
    for (const QByteArray &bad : {QByteArray("\x80"), QByteArray("a\xED\xA0\x80"), QByteArray("\xF4\x90\x80\x80"),
                                  QByteArray("\xE0\x80\xAF"), QByteArray("\xE2\x82"), QByteArray("\xFF")})
        EXPECT_THROW(decodeUtf8Strictly(bad), Utf8Error) << bad.toHex().toStdString();
}

} // namespace
} // namespace zarvo::test
