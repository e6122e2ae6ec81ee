#include "printing/esc_pos.h"
#include "printing/receipt_renderer.h"
#include "printing/receipt_template.h"

#include <QBuffer>
#include <QCoroTask>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <cstring>

using namespace zarvo;

namespace {

const QString assets = QStringLiteral(ZARVO_TEST_DATA_DIR "/assets");

ReceiptRenderer renderer(const QString &dir = u"ltr"_qs, int paper = 80)
{
    return ReceiptRenderer::forPaper(paper, dir, u"en"_qs, assets);
}

RenderedTicket renderXml(const QString &body, const QString &dir = u"ltr"_qs)
{
    return renderer(dir).renderNow(ReceiptTemplate::parse(u"<receipt>"_qs + body + u"</receipt>"_qs).render({}));
}

bool dark(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 160;
}

// The leftmost and rightmost dark columns within the given rows, or (-1, -1).
std::pair<int, int> inkSpan(const QImage &image, int top = 0, int bottom = -1)
{
    if (bottom < 0)
        bottom = image.height();
    int left = -1;
    int right = -1;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (dark(image, x, y)) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

QString pngDataUri(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return u"data:image/png;base64,"_qs + QString::fromLatin1(bytes.toBase64());
}

// waitFor does not rethrow: the failure is caught inside a coroutine.
QCoro::Task<QString> renderFailure(ReceiptRenderer renderer, RBlockList blocks)
{
    try {
        auto task = renderer.render(std::move(blocks));
        co_await task;
    } catch (const std::runtime_error &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

TEST(ReceiptRenderer, PaperWidthAndDirection)
{
    for (const auto &[paper, width] : std::vector<std::pair<int, int>>{{58, 384}, {80, 576}, {76, 576}, {57, 384}})
        EXPECT_EQ(ReceiptRenderer::forPaper(paper, u"auto"_qs, u"en"_qs, assets).pageWidth(), width) << paper;
    EXPECT_TRUE(ReceiptRenderer::forPaper(80, u"auto"_qs, u"ar"_qs, assets).rightToLeft());
    EXPECT_FALSE(ReceiptRenderer::forPaper(80, u"auto"_qs, u"en"_qs, assets).rightToLeft());
    EXPECT_TRUE(ReceiptRenderer::forPaper(80, u"rtl"_qs, u"en"_qs, assets).rightToLeft());
    EXPECT_FALSE(ReceiptRenderer::forPaper(80, u"sideways"_qs, u"ar"_qs, assets).rightToLeft());
}

TEST(ReceiptRenderer, PagesSplitAtCutsAndDrawerFlag)
{
    const auto two = renderXml(u"<cut/><text>a</text><cut/><cut/><text>b</text><cut/>"_qs);
    ASSERT_EQ(two.pages.size(), 2u);
    EXPECT_FALSE(two.openDrawer);
    for (const QImage &page : two.pages)
        EXPECT_EQ(page.width(), 576);

    const auto drawer = renderXml(u"<drawer/><text>a</text>"_qs);
    EXPECT_EQ(drawer.pages.size(), 1u);
    EXPECT_TRUE(drawer.openDrawer);

    auto none = renderXml(u"<cut/><drawer/><cut/>"_qs);
    EXPECT_TRUE(none.pages.empty());
    EXPECT_TRUE(none.openDrawer);

    auto narrow = renderer(u"ltr"_qs, 58).renderNow({std::make_shared<SpaceBlock>(0)});
    ASSERT_EQ(narrow.pages.size(), 1u);
    EXPECT_EQ(narrow.pages[0].size(), QSize(384, 12));
    narrow.dispose();
    EXPECT_TRUE(narrow.pages.empty());
}

// Page heights follow the pen: 6 above, each block's advance, 6 below.
TEST(ReceiptRenderer, BlockGeometry)
{
    const QString logo = pngDataUri(10, 5);
    const std::vector<std::pair<QString, int>> cases = {
        {u"<space height='0'/>"_qs, 12},
        {u"<space height='-40'/>"_qs, 1},
        {u"<line/>"_qs, 27},
        {u"<line style='double'/>"_qs, 32},
        {u"<image src='" + logo + u"' width='0.5'/>"_qs, 6 + 141 + 6 + 6},
        {u"<image src='data:image/png;base64,@@@'/><image src='https://x/y.png'/><space height='0'/>"_qs, 12},
        {u"<image src='data:image/png;base64,aGVsbG8='/><space height='0'/>"_qs, 12},
        {u"<qr data='12345678901234567890' size='0.4'/>"_qs, 6 + 29 * 7 + 4 + 6},
        {u"<qr data='" + QString(110, u'q') + u"' size='0.4'/>"_qs, 6 + 49 * 4 + 4 + 6},
        {u"<barcode data='ABC-123' height='80'/>"_qs, 6 + 86 + 6},
        {u"<barcode data='12345678901A' type='ean13'/><barcode data='4006381333932' type='ean13'/>"_qs, 12},
        {u"<barcode data='Ω' type='code39'/><barcode data='€uro'/><space height='0'/>"_qs, 12},
        // Code 39 has no lower case: nothing drawn, rather than the upper-cased data.
        {u"<barcode data='Abc-1' type='code39'/><barcode data='abc' type='code39'/><space height='0'/>"_qs, 12},
        {u"<barcode data='ABC-1 $/+%.' type='code39' height='80'/>"_qs, 6 + 86 + 6},
        {u"<barcode data='4006381333931' type='ean13' height='50'/>"_qs, 6 + 56 + 6},
        {u"<barcode data='9638507' type='ean8' height='50'/><barcode data='96385074' type='ean8' height='50'/>"_qs,
         6 + 2 * 56 + 6},
        {u"<row/>"_qs, 6 + 2 + 6},
        {u"<text>a</text>"_qs, 6 + 30 + 2 + 6},
        {u"<text size='xlarge'>a\nb</text>"_qs, 6 + 100 + 2 + 6},
        {u"<row><col>a</col><col size='large'>b</col></row>"_qs, int(std::ceil(6 + 37.5 + 2 + 6))},
    };
    for (const auto &[body, height] : cases) {
        const auto ticket = renderXml(body);
        ASSERT_EQ(ticket.pages.size(), 1u) << body.toStdString();
        EXPECT_EQ(ticket.pages[0].height(), height) << body.left(120).toStdString();
    }
}

TEST(ReceiptRenderer, RulesAndImagesArePlacedByTheDot)
{
    const QImage solid = renderXml(u"<line/>"_qs).pages.at(0);
    EXPECT_EQ(inkSpan(solid), std::make_pair(6, 569));
    EXPECT_TRUE(dark(solid, 6, 12) && dark(solid, 6, 13));
    EXPECT_FALSE(dark(solid, 6, 11) || dark(solid, 6, 14));

    const QImage dashed = renderXml(u"<line style='dashed'/>"_qs).pages.at(0);
    for (int x : {6, 13, 20, 27})
        EXPECT_TRUE(dark(dashed, x, 12)) << x;
    for (int x : {5, 14, 19, 28})
        EXPECT_FALSE(dark(dashed, x, 12)) << x;
    EXPECT_EQ(inkSpan(dashed).second, 569); // the last dash is cut at the margin

    const QImage doubled = renderXml(u"<line style='double'/>"_qs).pages.at(0);
    for (int y : {12, 13, 17, 18})
        EXPECT_TRUE(dark(doubled, 100, y)) << y;
    for (int y : {14, 16, 19})
        EXPECT_FALSE(dark(doubled, 100, y)) << y;

    const QString logo = pngDataUri(10, 5);
    const std::vector<std::tuple<QString, QString, int, int>> images = {
        {u"start"_qs, u"ltr"_qs, 6, 287}, {u"end"_qs, u"ltr"_qs, 288, 569},    {u"start"_qs, u"rtl"_qs, 288, 569},
        {u"end"_qs, u"rtl"_qs, 6, 287},   {u"center"_qs, u"rtl"_qs, 147, 428},
    };
    for (const auto &[align, dir, left, right] : images) {
        const QImage page =
            renderXml(u"<image src='"_qs + logo + u"' width='0.5' align='"_qs + align + u"'/>"_qs, dir).pages.at(0);
        EXPECT_EQ(inkSpan(page), std::make_pair(left, right)) << align.toStdString() << " " << dir.toStdString();
    }
}

TEST(ReceiptRenderer, QrModulesAndBarcodeBars)
{
    // 25 modules at 7 dots in a centred box of 29 x 7 = 203 dots; the quiet zone is 2 modules.
    const QImage qr = renderXml(u"<qr data='12345678901234567890' size='0.4'/>"_qs).pages.at(0);
    const double boxLeft = (564 - 203) / 2.0 + 6;
    const auto [left, right] = inkSpan(qr);
    EXPECT_NEAR(left, boxLeft + 14, 1);
    EXPECT_EQ(right - left + 1, 25 * 7);
    // The finder pattern's corner: a dark 7 x 7 module, then a light ring one module wide.
    EXPECT_TRUE(dark(qr, left, 6 + 14) && dark(qr, left + 6, 6 + 20));
    EXPECT_FALSE(dark(qr, left + 7, 6 + 21) || dark(qr, left + 13, 6 + 27));
    EXPECT_EQ(inkSpan(qr, 0, 6 + 14).first, -1); // nothing in the quiet zone above

    // Code 128 starts with two dark modules, one light, one dark.
    const QImage bars = renderXml(u"<barcode data='ABC' align='start'/>"_qs).pages.at(0);
    const double module = 564 * 0.85 / 68;
    EXPECT_TRUE(dark(bars, 6, 40));
    EXPECT_TRUE(dark(bars, 6 + int(1.5 * module), 40));
    EXPECT_FALSE(dark(bars, 6 + int(2.5 * module), 40));
    EXPECT_TRUE(dark(bars, 6 + int(3.5 * module), 40));
    EXPECT_EQ(inkSpan(bars).first, 6);
}

TEST(ReceiptRenderer, TextFollowsTheDocumentDirection)
{
    // Digits have no strong direction: they run left to right but are placed by the document.
    const auto ltr = inkSpan(renderXml(u"<text>123</text>"_qs).pages.at(0));
    const auto rtl = inkSpan(renderXml(u"<text>123</text>"_qs, u"rtl"_qs).pages.at(0));
    EXPECT_LT(ltr.second, 100);
    EXPECT_GT(rtl.first, 476);
    EXPECT_LE(rtl.second, 569);
    const auto rtlEnd = inkSpan(renderXml(u"<text align='end'>123</text>"_qs, u"rtl"_qs).pages.at(0));
    EXPECT_LT(rtlEnd.second, 100);

    // Name (flex 3) and amount (flex 1) in a right-to-left row: the name fills the right three
    // quarters (start = right), the amount the left quarter.
    const QString row = u"<row><col flex='3'>Chicken Burger</col><col flex='1'>9.50</col></row>"_qs;
    const QImage page = renderXml(row, u"rtl"_qs).pages.at(0);
    const int split = 6 + 141;
    const auto name = inkSpan(page.copy(split, 0, 576 - split, page.height()));
    const auto amount = inkSpan(page.copy(0, 0, split, page.height()));
    EXPECT_GT(name.second + split, 560); // right-aligned in its column
    EXPECT_GT(amount.second, 100);       // start-aligned in a right-to-left document: right side of its quarter
    EXPECT_GT(amount.first, 6);

    // Arabic is shaped: joined letters take less width than the same letters standing alone.
    const auto joined = inkSpan(renderXml(u"<text align='center'>سلام</text>"_qs).pages.at(0));
    const auto apart = inkSpan(renderXml(u"<text align='center'>س ل ا م</text>"_qs).pages.at(0));
    ASSERT_GE(joined.first, 0);
    EXPECT_LT(joined.second - joined.first, apart.second - apart.first);
}

// On the painted kitchen ticket a long note goes on over more lines under its dish, in either direction: the lines it
// adds hold ink in the dish's column alone, beside an empty quantity column.
TEST(ReceiptRenderer, AKitchenNoteWrapsUnderItsDish)
{
    QFile file(assets + u"/templates/kitchen.xml"_qs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ReceiptTemplate kitchen = ReceiptTemplate::parse(QString::fromUtf8(file.readAll()));
    const struct {
        QString language;
        QString dish;
        QString shortNote;
        QString longNote;
    } cases[] = {
        {u"en"_qs, u"Chicken Burger"_qs, u"no onions"_qs,
         u"Severe peanut and tree-nut allergy: no nuts, no sesame oil, fresh oil in the fryer, and keep it well away "
         u"from the satay station"_qs},
        {u"ar"_qs, u"برجر دجاج"_qs, u"بدون بصل"_qs,
         u"حساسية شديدة من الفول السوداني والمكسرات: بدون مكسرات ولا زيت سمسم، وزيت جديد في القلاية، وبعيدًا عن محطة "
         u"الساتيه"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        const ReceiptRenderer painter = ReceiptRenderer::forPaper(80, kitchen.dir(), c.language, assets);
        const auto page = [&](const QString &note) {
            const QVariantList added{QVariantMap{{u"qty"_qs, u"1"_qs}, {u"name"_qs, c.dish}, {u"note"_qs, note}}};
            return painter.renderNow(kitchen.render(QVariantMap{{u"added"_qs, added}})).pages.at(0);
        };
        const QImage one = page(c.shortNote);
        const QImage whole = page(c.longNote);
        // Three lines at least: two more than the short note, of 30 dots each.
        const int more = whole.height() - one.height();
        EXPECT_GE(more, 60);
        // The first row where the two differ is on the note's first line.
        int top = 0;
        while (top < one.height() &&
               std::memcmp(one.constScanLine(top), whole.constScanLine(top), size_t(one.bytesPerLine())) == 0)
            ++top;
        ASSERT_LT(top, one.height());
        // The quantity column is the first fifth of the content, on the document's start side.
        const int split = c.language == u"ar" ? 576 - 6 - 113 : 6 + 113;
        const QImage added = whole.copy(0, top, 576, more);
        const auto dishSide =
            inkSpan(c.language == u"ar" ? added.copy(0, 0, split, more) : added.copy(split, 0, 576 - split, more));
        const auto qtySide =
            inkSpan(c.language == u"ar" ? added.copy(split, 0, 576 - split, more) : added.copy(0, 0, split, more));
        EXPECT_GE(dishSide.first, 0);
        EXPECT_EQ(qtySide.first, -1);
    }
}

TEST(ReceiptRenderer, RendersOffTheCallingThread)
{
    const auto blocks =
        ReceiptTemplate::parse(u"<receipt><text>Hi مرحبا</text><cut/><drawer/></receipt>"_qs).render({});
    const RenderedTicket ticket = QCoro::waitFor(renderer().render(blocks));
    ASSERT_EQ(ticket.pages.size(), 1u);
    EXPECT_TRUE(ticket.openDrawer);
    EXPECT_EQ(ticket.pages[0].height(), renderer().renderNow(blocks).pages[0].height());
}

TEST(ReceiptRenderer, QrTooLongFailsTheRendering)
{
    const RBlockList blocks{std::make_shared<QrBlock>(QString(8000, u'x'), 0.4, Align::center)};
    EXPECT_THROW(renderer().renderNow(blocks), std::runtime_error);
    EXPECT_TRUE(QCoro::waitFor(renderFailure(renderer(), blocks)).startsWith(u"QR encoding failed: "));
}

// A Z report of 5,000 product rows is taller than a page may be: it goes on several pages, split between rows and
// each cut on paper, and nothing is left out: the pages hold every row and the cash section and closing rule that
// follow the products.
TEST(ReceiptRenderer, ALongReportGoesOnMorePagesAndLosesNothing)
{
    QFile file(assets + u"/templates/report.xml"_qs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ReceiptTemplate report = ReceiptTemplate::parse(QString::fromUtf8(file.readAll()));
    const auto data = [](int products) {
        QVariantList rows;
        for (int i = 0; i < products; ++i)
            rows.append(QVariantMap{
                {u"qty"_qs, u"1"_qs}, {u"name"_qs, u"Product %1"_qs.arg(i + 1)}, {u"amount"_qs, u"SR2.50"_qs}});
        const QVariantMap values{{u"title"_qs, u"Z report"_qs},           {u"closed_at"_qs, u"2024-03-05 18:07"_qs},
                                 {u"total"_qs, u"SR12,500.00"_qs},        {u"expected_cash"_qs, u"SR12,600.00"_qs},
                                 {u"counted_cash"_qs, u"SR12,590.00"_qs}, {u"difference"_qs, u"-SR10.00"_qs}};
        const QVariantMap labels{{u"products"_qs, u"Products"_qs},
                                 {u"cash"_qs, u"Cash"_qs},
                                 {u"expected_cash"_qs, u"Expected"_qs},
                                 {u"counted_cash"_qs, u"Counted"_qs},
                                 {u"difference"_qs, u"Difference"_qs}};
        return QVariantMap{{u"report"_qs, values}, {u"t"_qs, labels}, {u"products"_qs, rows}};
    };
    const auto height = [&](int products) {
        const RenderedTicket ticket = renderer().renderNow(report.render(data(products)));
        EXPECT_EQ(ticket.pages.size(), 1u);
        return ticket.pages.empty() ? 0 : ticket.pages.front().height();
    };
    // With one product the report has its products section; each further row adds the same height.
    const int one = height(1);
    const int row = height(2) - one;
    ASSERT_GT(row, 0);
    ASSERT_EQ(height(11), one + 10 * row) << "rows advance by whole dots";

    RenderedTicket ticket = renderer().renderNow(report.render(data(5000)));
    const std::size_t pages = ticket.pages.size();
    ASSERT_GE(pages, 2u);
    int total = 0;
    for (const QImage &page : ticket.pages) {
        EXPECT_LE(page.height(), ReceiptRenderer::maxPageHeight);
        EXPECT_EQ(page.width(), 576);
        total += page.height();
    }
    // Every page after the first adds its own top and bottom margins, and nothing else changes.
    EXPECT_EQ(total, one + 4999 * row + int(pages - 1) * 2 * ReceiptRenderer::margin);
    // The foot of the last page is the foot of the short report: the last rows, the cash section and the closing
    // rule.
    const QImage &last = ticket.pages.back();
    const QImage alone = renderer().renderNow(report.render(data(1))).pages.front();
    const int foot = std::min({300, last.height() - ReceiptRenderer::margin, alone.height()});
    EXPECT_EQ(last.copy(0, last.height() - foot, 576, foot), alone.copy(0, alone.height() - foot, 576, foot));
    // Each page is cut on paper.
    const QByteArray bytes = EscPos::ticketNow(ticket);
    EXPECT_EQ(bytes.count(QByteArray::fromHex("1d564200")), qsizetype(pages));
    ticket.dispose();
}
