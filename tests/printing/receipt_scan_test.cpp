/*
 * Takes a receipt template through the full printing chain and reads the result back as a scanner
 * would. The template is filled with sample data, laid out as page images and encoded into a
 * printer byte stream. An image is then rebuilt from those bytes, saved as a PNG and given to the
 * external zbarimg program. The QR code and the barcode must both be found with their exact
 * content. Without zbarimg the test is skipped.
 */
#include "printing/esc_pos.h"
#include "printing/receipt_renderer.h"
#include "printing/receipt_template.h"
#include "support/printed_page.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zarvo;

namespace {

// The total is a literal that agrees with the lines: 7.50 + 15.00 + 22.50 = 45.00. It also stands
// in the QR text, which the test expects word for word, so a change to the quantities or the price
// has to be made in all these places. Only the second line carries a note.
QVariantMap receiptData(const QString &barcode, const QString &barcodeType)
{
    QVariantList lines;
    const QStringList names{u"Chicken shawarma"_qs, u"شاي بالنعناع"_qs, u"Falafel wrap فلافل"_qs};
    for (int i = 0; i < 3; ++i)
        lines << QVariantMap{{u"name"_qs, names[i]},
                             {u"qty"_qs, QString::number(i + 1)},
                             {u"amount"_qs, QString::number((i + 1) * 7.5, 'f', 2)},
                             {u"note"_qs, i == 1 ? u"بدون سكر"_qs : QString()}};
    return {
        {u"company"_qs, QVariantMap{{u"name"_qs, u"Corner Cafe"_qs}, {u"name_ar"_qs, u"مقهى الزاوية"_qs}}},
        {u"t"_qs, QVariantMap{{u"item"_qs, u"Item"_qs},
                              {u"qty"_qs, u"Qty"_qs},
                              {u"amount"_qs, u"Amount"_qs},
                              {u"total"_qs, u"Total"_qs},
                              {u"thanks"_qs, u"Thank you! شكرا لزيارتكم"_qs}}},
        {u"order"_qs, QVariantMap{{u"lines"_qs, lines},
                                  {u"total"_qs, u"45.00"_qs},
                                  {u"is_refund"_qs, false},
                                  {u"qr"_qs, u"https://example.com/r/0042-0001?t=45.00"_qs},
                                  {u"barcode"_qs, barcode},
                                  {u"barcode_type"_qs, barcodeType}}},
        {u"printed_at"_qs, u"2026-12-14 10:30"_qs},
    };
}

} // namespace

// A receipt in English and Arabic goes through the whole chain and its codes still scan.
TEST(ReceiptScan, PrintedReceiptScans)
{
    const QString zbarimg = QStandardPaths::findExecutable(u"zbarimg"_qs);
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";

    QFile file(QStringLiteral(ZARVO_TEST_SOURCE_DIR "/printing/fixtures/receipt.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ReceiptTemplate receipt = ReceiptTemplate::parse(QString::fromUtf8(file.readAll()));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    struct Case {
        int paper;
        QString language;
        QString barcode;
        QString type;
        QString expected;
    };
    // The EAN-13 digits already hold their check digit: the first twelve give a weighted sum of
    // 89, so the last is 1.
    const std::vector<Case> cases = {
        {80, u"ar"_qs, u"0042-0001"_qs, u"code128"_qs, u"CODE-128:0042-0001"_qs},
        {58, u"en"_qs, u"4006381333931"_qs, u"ean13"_qs, u"EAN-13:4006381333931"_qs},
    };
    for (const Case &c : cases) {
        const auto renderer = ReceiptRenderer::forPaper(c.paper, receipt.dir(), c.language,
                                                        QStringLiteral(ZARVO_TEST_DATA_DIR "/assets"));
        RenderedTicket ticket = renderer.renderNow(receipt.render(receiptData(c.barcode, c.type)));
        ASSERT_EQ(ticket.pages.size(), 1u);
        EXPECT_TRUE(ticket.openDrawer);
        // The stream has to be made before dispose(), which empties the ticket's pages.
        const QByteArray stream = EscPos::ticketNow(ticket);
        ticket.dispose();

        const QImage printed = test::printedPage(stream);
        EXPECT_EQ(printed.width(), renderer.pageWidth());
        // The paper width in the name keeps the two cases from sharing a file.
        const QString png = dir.filePath(u"receipt-%1.png"_qs.arg(c.paper));
        ASSERT_TRUE(printed.save(png, "PNG"));

        QProcess scan;
        scan.start(zbarimg, {u"--quiet"_qs, png});
        // This is also false when the program fails to start, and the 30 seconds bound a scan that
        // hangs.
        ASSERT_TRUE(scan.waitForFinished(30000));
        // Each code found is a line of its own, symbology first. The checks look for whole lines
        // in whatever order they were printed.
        const QStringList found = QString::fromUtf8(scan.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(found.contains(u"QR-Code:https://example.com/r/0042-0001?t=45.00"_qs))
            << found.join(u" | "_qs).toStdString();
        EXPECT_TRUE(found.contains(c.expected)) << found.join(u" | "_qs).toStdString();
    }
}
