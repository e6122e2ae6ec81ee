#include "admin_receipts/receipts_fixture.h"
#include "home/root_till.h"

#include "printing/receipt_data_builder.h"
#include "printing/receipt_renderer.h"

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>

namespace zarvo::test {
namespace {

// The till from its real root page; the receipts page is reached as the manager reaches it.
class ReceiptsScenario : public RootTillOn<ReceiptsFixture> {
protected:
    // The manager unlocks the till on his open session (where the sales below are made) and opens the receipts
    // section of the admin panel from the till home.
    void reachReceipts()
    {
        m_session = openSession(kManager);
        ASSERT_NO_FATAL_FAILURE(startAsManager());
        clickWhenUsable(u"sell.admin"_qs);
        clickWhenUsable(u"admin.nav.receipts"_qs);
        ASSERT_TRUE(waitUntil([this] { return usable(u"template.download"_qs); }));
        settle(TemplateKind::receipt);
    }
    // The receipt of an order as the receipt printer printed it, and as the template would paint it now.
    QImage printedReceipt(std::size_t job)
    {
        EXPECT_TRUE(receiptPrinter().waitForJobs(job + 1));
        return receiptPrinter().jobs().size() > job ? printedPage(receiptPrinter().jobs()[job]) : QImage();
    }
    QImage paintedReceipt(const QString &orderUuid)
    {
        const QVariantMap data =
            ReceiptDataBuilder(db(), scope().clock()).order(orderUuid, u"en"_qs, templates().logoDataUri());
        RenderedTicket ticket = finish(print().render(TemplateKind::receipt, data, u"en"_qs));
        EXPECT_EQ(ticket.pages.size(), 1u);
        return ticket.pages.empty() ? QImage() : blackAndWhite(ticket.pages.front(), ticket.pages.front().width());
    }
    // A cash sale whose receipt prints by itself, as the payment screen prints it.
    LocalOrder paidAndPrinted()
    {
        const LocalOrder order = sale({8, kEspressoId}, kCashMethodId);
        finish(print().printReceipt(order.uuid, true));
        return order;
    }
};

TEST_F(ReceiptsScenario, TheManagerAddsAThankYouLineAndALogo)
{
    ASSERT_NO_FATAL_FAILURE(reachReceipts());

    // The manager downloads the receipt template.
    const QString downloaded = QDir(platform().root()).filePath(u"zarvo-pos-receipt.xml"_qs);
    platform().dialogs.saveChoice = downloaded;
    click(u"template.download"_qs);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(downloaded); }));
    QString xml = QString::fromUtf8(readFile(downloaded));
    ASSERT_EQ(xml, templates().defaultSource(TemplateKind::receipt));

    // ... adds a thank-you line in English and Arabic, and uploads it.
    xml.replace(u"  <cut/>"_qs, u"  <text align=\"center\" size=\"large\">Thank you for dining with us</text>\n"
                                "  <text align=\"center\" size=\"large\">شكرًا لزيارتكم</text>\n  <cut/>"_qs);
    pickNext(u"zarvo-pos-receipt.xml"_qs, xml.toUtf8());
    const std::vector<QImage> before = settle(TemplateKind::receipt).value->pages;
    click(u"template.upload"_qs);
    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Template saved"_qs; }));
    const TemplatePreviews::Member &preview = settle(TemplateKind::receipt);
    EXPECT_EQ(textOf(u"template.status"_qs), u"Customized"_qs);
    ASSERT_FALSE(preview.value->pages.empty());
    EXPECT_GT(preview.value->pages.front().height(), before.front().height()) << "the two lines show in the preview";

    // The next paid order prints it.
    const LocalOrder first = paidAndPrinted();
    const QImage printed = printedReceipt(0);
    EXPECT_EQ(printed, paintedReceipt(first.uuid)) << "the custom template, lines and all";
    templates().reset(TemplateKind::receipt);
    EXPECT_GT(printed.height(), paintedReceipt(first.uuid).height()) << "taller than the built-in receipt";
    templates().save(TemplateKind::receipt, xml);

    // A JPEG logo appears on the next receipt.
    pickNext(u"logo.jpg"_qs, picture("JPG"));
    click(u"logo.upload"_qs);
    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Saved"_qs; }));
    const LocalOrder second = paidAndPrinted();
    const QImage withLogo = printedReceipt(1);
    EXPECT_EQ(withLogo, paintedReceipt(second.uuid));
    EXPECT_GT(withLogo.height(), printed.height()) << "the logo stands above the company's name";

    // "Reset to default" brings back the built-in template.
    click(u"template.reset"_qs);
    EXPECT_TRUE(waitUntil([&] { return snackText() == u"Reset to default"_qs; }));
    EXPECT_EQ(templates().source(TemplateKind::receipt), templates().defaultSource(TemplateKind::receipt));
    settle(TemplateKind::receipt);
    EXPECT_EQ(textOf(u"template.status"_qs), u"Default"_qs);
    const LocalOrder third = paidAndPrinted();
    const QImage builtIn = printedReceipt(2);
    EXPECT_EQ(builtIn, paintedReceipt(third.uuid));
    EXPECT_LT(builtIn.height(), withLogo.height());
}

// Pictures of the page at given window sizes: the page in a window of its own.
TEST_F(ReceiptsScenario, Screens)
{
    pickNext(u"logo.png"_qs, picture("PNG"));
    templates().setLogo(picture("PNG"));
    sale({8, kEspressoId, 2}, kCashMethodId);
    saveScreens(u"receipts_page"_qs, [&]() -> QWidget * {
        closePanel();
        ReceiptsPage *page = openReceipts({1280, 900});
        if (page)
            settle(TemplateKind::receipt, page->languageCode());
        return panel();
    });
    // A smaller window: the chips and buttons wrap.
    saveScreens(u"receipts_page_small"_qs, [&]() -> QWidget * {
        closePanel();
        templates().save(TemplateKind::receipt, u"<receipt><text>{{company.name}}</text></receipt>"_qs);
        previews().bump();
        ReceiptsPage *page = openReceipts({900, 640});
        if (page)
            settle(TemplateKind::receipt, page->languageCode());
        return panel();
    });
    saveScreens(u"receipts_editor"_qs, [&]() -> QWidget * {
        closePanel();
        openReceipts({1280, 900});
        click(u"template.edit"_qs);
        return waitForDialog(u"template.editorDialog"_qs);
    });
    // The guide to the tags and placeholders, opened from the page.
    saveScreens(u"receipts_guide"_qs, [&]() -> QWidget * {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == u"templateGuide"_qs)
                window->close();
        }
        closePanel();
        openReceipts({1280, 900});
        click(u"template.guide"_qs);
        return waitForDialog(u"templateGuide"_qs);
    });
}

} // namespace
} // namespace zarvo::test
