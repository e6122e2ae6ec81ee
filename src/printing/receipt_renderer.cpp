/*
 * Turns a list of layout blocks into page images, in two passes over each stretch of blocks
 * between cuts. renderNow() decodes the pictures, then gives each stretch to a PagePainter. Its
 * place() measures a block, records paint operations in column coordinates and moves m_y down;
 * only when the height of the whole column is known does paint() choose the page breaks, and
 * paintSlice() replays the operations for each page. render() does the same work on a worker with
 * its own copy of the renderer.
 */
#include "printing/receipt_renderer.h"

#include "base/background.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QTextLayout>

#include <qrencode.h>
#include <zint.h>

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace zarvo {

namespace {

// Registers the receipt fonts from the asset folder once per process and gives the families,
// the Latin face first and the Arabic face as its fallback.
QStringList receiptFamilies(const QString &assetDir)
{
    // The lock covers the loading as well as the lookup, so two threads asking for the same folder
    // at once register its fonts only once.
    static QMutex mutex;
    static QHash<QString, QStringList> loaded;
    const QMutexLocker lock(&mutex);
    const auto known = loaded.constFind(assetDir);
    if (known != loaded.constEnd())
        return *known;

    // These names stand when a file cannot be loaded, so the fonts still have a family to ask for.
    QString latin = u"Noto Sans"_qs;
    QString arabic = u"Noto Naskh Arabic"_qs;
    const QDir fonts(assetDir + u"/fonts"_qs);
    const auto load = [&](const QString &file, QString &family) {
        const int id = QFontDatabase::addApplicationFont(fonts.filePath(file));
        const QStringList names = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (names.isEmpty())
            qWarning("Receipt font not loaded: %s", qPrintable(fonts.filePath(file)));
        else
            family = names.front();
    };
    load(u"NotoSans-Regular.ttf"_qs, latin);
    load(u"NotoSans-Bold.ttf"_qs, latin);
    load(u"NotoNaskhArabic-Regular.ttf"_qs, arabic);
    load(u"NotoNaskhArabic-Bold.ttf"_qs, arabic);
    // The result is kept even when a file failed to load: the warning comes once per folder, and
    // the file is not tried again in this process.
    return *loaded.insert(assetDir, QStringList{latin, arabic});
}

// Font height in printer dots. The constructor sets the fonts from it and layoutText() the line
// pitch, so glyphs and lines change together: normal is 24 dots, in lines of 30.
int pixelSize(TextSize size)
{
    switch (size) {
    case TextSize::small:
        return 20;
    case TextSize::large:
        return 30;
    case TextSize::xlarge:
        return 40;
    case TextSize::normal:
        break;
    }
    return 24;
}

// Works on single UTF-16 units within the Hebrew and Arabic blocks and their presentation forms.
// Each whole range counts, so Arabic-Indic digits decide a direction here as letters do.
bool isRtlStrong(char16_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Basic and accented Latin. Greek or Cyrillic letters match neither test, so they leave the
// decision to a later character or to the default.
bool isLtrStrong(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0x00C0 && c <= 0x024F);
}

// A text runs the way of its first strong character, left to right when it has none.
Qt::LayoutDirection runDirection(const QString &text)
{
    // ASCII digits, spaces and punctuation are passed over: "12.50 SAR" is decided by its "S", and
    // "12.50" alone runs left to right.
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (isRtlStrong(c))
            return Qt::RightToLeft;
        if (isLtrStrong(c))
            return Qt::LeftToRight;
    }
    return Qt::LeftToRight;
}

// A text with its lines already broken, and the height they take. The layout is shared because the
// paint operation that draws it is a copyable std::function and outlives the call that made it.
struct Paragraph {
    std::shared_ptr<QTextLayout> layout;
    double height = 0;
};

using PaintOp = std::function<void(QPainter &)>;

// Reads only pictures embedded as base64 data; a path, a web address or a broken payload gives a
// null image, which place() skips. The media type before the comma is not looked at, as the image
// format is detected from the bytes.
QImage decodeDataUri(const QString &src)
{
    const qsizetype comma = src.indexOf(u',');
    if (!src.startsWith(u"data:") || comma < 0)
        return {};
    // Without the abort option, characters outside the alphabet would be skipped and damaged data
    // would reach the image decoder.
    const auto decoded = QByteArray::fromBase64Encoding(QStringView(src).mid(comma + 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return QImage::fromData(*decoded);
}

struct QrDeleter {
    void operator()(QRcode *code) const { QRcode_free(code); }
};

std::unique_ptr<QRcode, QrDeleter> encodeQr(const QString &data)
{
    // The payload goes in as UTF-8 bytes with an explicit length. Version 0 lets the library
    // choose the smallest symbol that holds them at error correction level M.
    const QByteArray bytes = data.toUtf8();
    std::unique_ptr<QRcode, QrDeleter> code(QRcode_encodeData(
        static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M));
    // The exception leaves through place(), paint() and renderNow(), so one payload that cannot be
    // encoded yields no ticket at all.
    if (!code)
        throw std::runtime_error(std::string("QR encoding failed: ") + std::strerror(errno));
    return code;
}

// Only ASCII digits pass. QChar::isDigit() would also accept digits of other scripts, for which
// the subtraction of '0' in eanCheckDigit() gives no digit value.
bool allDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The EAN check digit over the digits before it, weights 3 and 1 from the right.
int eanCheckDigit(QStringView digits)
{
    // For "1234567" the sum from the right is 21 + 6 + 15 + 4 + 9 + 2 + 3 = 60. The outer modulo
    // turns the resulting 10 into the check digit 0, so "12345670" is a complete EAN-8.
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int digit = digits[digits.size() - 1 - i].unicode() - u'0';
        sum += digit * (i % 2 == 0 ? 3 : 1);
    }
    return (10 - sum % 10) % 10;
}

// EAN data is the digits without the check digit, or with a check digit that must be right.
std::optional<QString> eanPayload(const QString &data, int length)
{
    if (!allDigits(data) || (data.size() != length - 1 && data.size() != length))
        return std::nullopt;
    if (data.size() == length) {
        if (eanCheckDigit(QStringView(data).left(length - 1)) != data.back().unicode() - u'0')
            return std::nullopt;
        // The check digit is dropped once verified, because the library works it out again:
        // "12345670" goes on as "1234567", while "12345671" is refused.
        return data.left(length - 1);
    }
    return data;
}

// The modules of a one-row barcode, dark as true; empty when the symbology rejects the data.
std::vector<bool> barcodeModules(const QString &data, const QString &type)
{
    // Any type that is not named below is encoded as Code 128.
    int symbology = BARCODE_CODE128;
    QString payload = data;
    if (type == u"ean13" || type == u"ean8") {
        const auto ean = eanPayload(data, type == u"ean13" ? 13 : 8);
        if (!ean)
            return {};
        // One symbology serves both codes. The library tells EAN-8 from EAN-13 by the number of
        // digits, which eanPayload() has fixed at 7 or 12.
        symbology = BARCODE_EANX;
        payload = *ean;
    } else if (type == u"code39") {
        // The library upper-cases letters itself, which would print other data than was asked for; Code 39
        // has no lower case, so such data draws nothing, like any other the symbology cannot encode.
        const auto encodable = [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || QStringView(u" -.$/+%").contains(c);
        };
        if (!std::all_of(data.begin(), data.end(), encodable))
            return {};
        symbology = BARCODE_CODE39;
    }

    zint_symbol *symbol = ZBarcode_Create();
    if (!symbol)
        return {};
    symbol->symbology = symbology;
    // Tells the library that the input is UTF-8, matching toUtf8() below.
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    const QByteArray bytes = payload.toUtf8();
    const int result = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                       static_cast<int>(bytes.size()));
    std::vector<bool> modules;
    // Results below ZINT_ERROR include warnings, with which the symbol is still usable.
    if (result < ZINT_ERROR && symbol->rows >= 1 && symbol->width > 0) {
        modules.resize(static_cast<size_t>(symbol->width));
        // The row is packed eight modules to a byte, lowest bit first: module 10 is bit 2 of byte
        // 1.
        for (int c = 0; c < symbol->width; ++c)
            modules[static_cast<size_t>(c)] = (symbol->encoded_data[0][c >> 3] >> (c & 7)) & 1;
    }
    // Success and refusal both come through here, so the symbol is released either way; after a
    // refusal the list is still empty.
    ZBarcode_Delete(symbol);
    return modules;
}

} // namespace

ReceiptRenderer::ReceiptRenderer(int pageWidth, QString direction, const QStringList &families)
    : m_pageWidth(pageWidth), m_direction(std::move(direction))
{
    for (const TextSize size : {TextSize::small, TextSize::normal, TextSize::large, TextSize::xlarge}) {
        for (const bool bold : {false, true}) {
            QFont f;
            f.setFamilies(families);
            // A size in pixels, not points, makes one font pixel one printer dot whatever
            // resolution the image reports.
            f.setPixelSize(pixelSize(size));
            f.setWeight(bold ? QFont::Bold : QFont::Normal);
            // font() uses the same index formula. The eight slots suffice only while the TextSize
            // values run from 0 to 3.
            m_fonts[static_cast<size_t>(size) * 2 + (bold ? 1 : 0)] = f;
        }
    }
}

ReceiptRenderer ReceiptRenderer::forPaper(int paperWidthMm, const QString &dir, const QString &languageCode,
                                          const QString &assetDir)
{
    // Other values of `dir` pass through unchanged, and since rightToLeft() compares with "rtl"
    // alone, an unknown one lays out left to right.
    const QString direction = dir == u"auto" ? (languageCode == u"ar" ? u"rtl"_qs : u"ltr"_qs) : dir;
    // 80 mm paper gives 576 dots, of which 564 lie between the margins; 58 mm and narrower gives
    // 384, of which 372 do.
    return ReceiptRenderer(paperWidthMm > 58 ? 576 : 384, direction, receiptFamilies(assetDir));
}

const QFont &ReceiptRenderer::font(TextSize size, bool bold) const
{
    return m_fonts[static_cast<size_t>(size) * 2 + (bold ? 1 : 0)];
}

QCoro::Task<RenderedTicket> ReceiptRenderer::render(RBlockList blocks) const
{
    // The closure copies the renderer and takes over the list, so the caller may let go of both
    // before the worker has finished.
    return runInBackground<RenderedTicket>(
        [self = *this, blocks = std::move(blocks)] { return self.renderNow(blocks); });
}

namespace {

// Lays out and paints one document at a time and can be used again for the next. It keeps
// references to the picture table and the font function, so both must outlive it; renderNow()
// declares them before the painter.
class PagePainter {
public:
    PagePainter(const ReceiptRenderer &renderer, const QHash<QString, QImage> &images,
                const std::function<const QFont &(TextSize, bool)> &font)
        : m_images(images), m_font(font), m_width(renderer.pageWidth()), m_content(renderer.contentWidth()),
          m_rtl(renderer.rightToLeft())
    {
    }

    // Paints the blocks as one page or, when they are taller than a page may be, as several: each page ends
    // after the last block that fits whole (a block taller than a page is split where the page is full), and
    // every page after the first starts with the top margin again. Nothing is left out.
    std::vector<QImage> paint(RBlockList::const_iterator begin, RBlockList::const_iterator end)
    {
        constexpr int m = ReceiptRenderer::margin;
        constexpr int cap = ReceiptRenderer::maxPageHeight;
        // Starting afresh here is what keeps the previous document's operations off the pages of
        // the next one.
        m_ops.clear();
        m_y = m;
        std::vector<double> blockEnds;
        for (auto it = begin; it != end; ++it) {
            place(**it);
            blockEnds.push_back(m_y);
        }
        const double last = std::ceil(m_y + m);
        // Converting a NaN to int is undefined, and an image needs at least one row, so both cases
        // become a height of one dot.
        const double bottom = std::isnan(last) ? 1.0 : std::max(last, 1.0);
        std::vector<QImage> pages;
        if (bottom <= cap) {
            pages.push_back(paintSlice(0, 0, int(bottom)));
            return pages;
        }
        // Page by page in whole dots: [top, cut) of the laid-out column goes on one page.
        const double contentEnd = std::ceil(m_y);
        double top = 0;
        // The first page needs no added margin because the column itself starts at m; later pages
        // start at a cut, where the column has none.
        int topMargin = 0;
        auto nextEnd = blockEnds.begin();
        // A single block ending at 250000 gives three pages: cuts at 99994 and 199982 make two
        // images of 100000 dots, and the remaining 50018 dots plus two margins make one of 50030.
        while (contentEnd - top + topMargin + m > cap) {
            const double limit = std::floor(top + cap - topMargin - m);
            double cut = limit;
            // The last block end that fits; ends are increasing.
            double fitting = top;
            // nextEnd carries on from the previous page. Ends are rounded down so that cuts fall
            // on whole dots and the slices meet exactly.
            while (nextEnd != blockEnds.end() && std::floor(*nextEnd) <= limit) {
                fitting = std::floor(*nextEnd);
                ++nextEnd;
            }
            // When no block ends between top and the limit, the cut stays at the limit and the
            // block is split there.
            if (fitting > top)
                cut = fitting;
            pages.push_back(paintSlice(top, topMargin, int(cut - top) + topMargin + m));
            top = cut;
            topMargin = m;
        }
        pages.push_back(paintSlice(top, topMargin, int(contentEnd - top) + topMargin + m));
        return pages;
    }

    // The laid-out column from `top` on, `topMargin` dots down, on an image `height` dots high.
    QImage paintSlice(double top, int topMargin, int height) const
    {
        QImage image(m_width, std::clamp(height, 1, ReceiptRenderer::maxPageHeight),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Barcode bars have fractional positions; without antialiasing their edges land on whole
        // dots instead of turning grey.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::black);
        // With top 99994 and a margin of 6, row 99994 of the column lands on row 6 of the image.
        painter.translate(0, topMargin - top);
        // Every operation runs for every page, in block order; what falls outside the image is
        // clipped.
        for (const PaintOp &op : m_ops)
            op(painter);
        return image;
    }

private:
    // Start and end follow the page, not the text: a Latin text on a right-to-left page still
    // starts at the right. Without AlignAbsolute, Qt would swap left and right again for
    // right-to-left texts.
    Qt::Alignment paragraphAlign(Align align) const
    {
        switch (align) {
        case Align::center:
            return Qt::AlignHCenter;
        case Align::end:
            return (m_rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
        case Align::start:
            break;
        }
        return (m_rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    }

    // The left edge of a box of width w. On a 384-dot page running left to right, a box of 100
    // goes to 6 for start, 142 for center and 278 for end.
    double placeX(Align align, double w) const
    {
        const int m = ReceiptRenderer::margin;
        switch (align) {
        case Align::center:
            return (m_content - w) / 2 + m;
        case Align::end:
            return m_rtl ? m : m_width - m - w;
        case Align::start:
            break;
        }
        return m_rtl ? m_width - m - w : m;
    }

    Paragraph layoutText(const QString &text, double width, TextSize size, bool bold, Align align) const
    {
        QString laid = text;
        // QTextLayout breaks lines at the line separator, not at "\n". Windows line ends are
        // folded first so that no carriage return stays in the text.
        laid.replace(u"\r\n"_qs, u"\n"_qs);
        laid.replace(u'\n', QChar::LineSeparator);
        const QFont &f = m_font(size, bold);
        auto layout = std::make_shared<QTextLayout>(laid, f);
        QTextOption option;
        // Breaks between words where it can, and inside a word too long for the line, so text does
        // not run out of its column.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(runDirection(text));
        option.setAlignment(paragraphAlign(align));
        layout->setTextOption(option);
        layout->setCacheEnabled(true);

        // Lines are a fixed 1.25 times the font size, the glyphs standing in them at the
        // font's own ascent-to-descent proportion.
        const double lineHeight = pixelSize(size) * 1.25;
        const QFontMetricsF metrics(f);
        // With an ascent of 24 and a descent of 8, a 30-dot line has its baseline at 24 * 30 / 32
        // = 22.5.
        const double baseline = metrics.ascent() * lineHeight / (metrics.ascent() + metrics.descent());
        int lines = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            // Subtracting the line's own ascent keeps baselines evenly spaced even where a
            // fallback font makes a line taller.
            line.setPosition(QPointF(0, lines * lineHeight + baseline - line.ascent()));
            ++lines;
        }
        layout->endLayout();
        return {std::move(layout), lines * lineHeight};
    }

    void addText(const Paragraph &paragraph, double x, double y)
    {
        m_ops.push_back([layout = paragraph.layout, x, y](QPainter &p) { layout->draw(&p, QPointF(x, y)); });
    }

    void addRect(const QRectF &rect)
    {
        m_ops.push_back([rect](QPainter &p) { p.fillRect(rect, Qt::black); });
    }

    // Records what a block paints at m_y, then moves m_y past the block and the gap below it.
    // Nothing is drawn yet, since the page breaks are still unknown.
    void place(const RBlock &block)
    {
        const int m = ReceiptRenderer::margin;
        switch (block.kind()) {
        case RBlock::Kind::text: {
            const auto &b = blockAs<TextBlock>(block);
            const Paragraph paragraph = layoutText(b.text, m_content, b.size, b.bold, b.align);
            addText(paragraph, m, m_y);
            m_y += paragraph.height + 2;
            break;
        }
        case RBlock::Kind::row: {
            const auto &b = blockAs<RowBlock>(block);
            double total = 0;
            for (const RowCol &c : b.columns)
                total += std::max(c.flex, 1);
            double before = 0;
            double tallest = 0;
            for (const RowCol &c : b.columns) {
                // A flex below 1 counts as 1, both here and in the total, so the widths add up to
                // the content width: flex 3 and 1 on 372 dots give 279 and 93. A row without
                // columns does not get here, so nothing is divided by zero.
                const double w = std::max(c.flex, 1) * double(m_content) / total;
                const Paragraph paragraph =
                    layoutText(c.text, w, c.size.value_or(b.size), c.bold.value_or(b.bold), c.align);
                // On a right-to-left page the first column stands at the right: with those widths
                // on 384 dots, x is 99 and then 6.
                const double x = m_rtl ? m_width - m - before - w : m + before;
                addText(paragraph, x, m_y);
                tallest = std::max(tallest, paragraph.height);
                before += w;
            }
            m_y += tallest + 2;
            break;
        }
        case RBlock::Kind::line: {
            const auto &b = blockAs<LineBlock>(block);
            const double top = m_y + 6;
            if (b.style == u"dashed") {
                // Dashes of 8 dots with gaps of 6; the last is shortened at the margin, as on 576
                // dots, where it starts at 566 and is 4 long.
                for (int x = m; x < m_width - m; x += 14)
                    addRect(QRectF(x, top, std::min(8, m_width - m - x), 2));
            } else {
                addRect(QRectF(m, top, m_content, 2));
                if (b.style == u"double")
                    addRect(QRectF(m, top + 5, m_content, 2));
            }
            // Both values leave 7 clear dots below the lowest stroke, which ends at top + 7 for a
            // double line and at top + 2 otherwise.
            m_y = top + (b.style == u"double" ? 14 : 9);
            break;
        }
        case RBlock::Kind::space:
            m_y += blockAs<SpaceBlock>(block).height;
            break;
        case RBlock::Kind::image: {
            const auto &b = blockAs<ImageBlock>(block);
            const QImage image = m_images.value(b.src);
            // A picture that could not be decoded takes no space either.
            if (image.isNull())
                break;
            const double w = m_content * b.width;
            const double h = image.height() * w / image.width();
            const QRectF target(placeX(b.align, w), m_y, w, h);
            m_ops.push_back([target, image](QPainter &p) {
                // The painter is shared by all operations of the page, so smoothing is switched
                // off again after the picture.
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                p.drawImage(target, image);
                p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            });
            m_y += h + 6;
            break;
        }
        case RBlock::Kind::qr: {
            const auto &b = blockAs<QrBlock>(block);
            const auto code = encodeQr(b.data);
            const int n = code->width;
            // Modules are whole dots so that all are equally large, and n + 4 leaves two light
            // modules on each side. For 25 modules at 0.4 of 372 dots, 148 / 29 gives 5 dots and a
            // box of 145. With the minimum of one dot, a dense code can come out larger than asked
            // for.
            const int module = std::clamp(int(std::floor(std::floor(m_content * b.size) / (n + 4))), 1, 1000);
            const double box = double(n + 4) * module;
            const double x = placeX(b.align, box);
            const double y = m_y;
            // Runs of dark modules in a row are filled as one rectangle.
            for (int r = 0; r < n; ++r) {
                int c = 0;
                while (c < n) {
                    // Only the lowest bit of each byte says whether the module is dark.
                    if (!(code->data[r * n + c] & 1)) {
                        ++c;
                        continue;
                    }
                    const int start = c;
                    while (c < n && (code->data[r * n + c] & 1))
                        ++c;
                    addRect(QRectF(x + (start + 2) * module, y + (r + 2) * module, (c - start) * module, module));
                }
            }
            m_y += box + 4;
            break;
        }
        case RBlock::Kind::barcode: {
            const auto &b = blockAs<BarcodeBlock>(block);
            const std::vector<bool> modules = barcodeModules(b.data, b.type);
            if (modules.empty())
                break;
            const double w = m_content * 0.85;
            // Bars fill 85 percent of the content width exactly, so a module is usually a fraction
            // of a dot wide.
            const double moduleWidth = w / double(modules.size());
            const double x = placeX(b.align, w);
            size_t c = 0;
            while (c < modules.size()) {
                if (!modules[c]) {
                    ++c;
                    continue;
                }
                const size_t start = c;
                while (c < modules.size() && modules[c])
                    ++c;
                addRect(QRectF(x + double(start) * moduleWidth, m_y, double(c - start) * moduleWidth, b.height));
            }
            m_y += b.height + 6;
            break;
        }
        // renderNow() takes both out of the list before painting.
        case RBlock::Kind::cut:
        case RBlock::Kind::drawer:
            break;
        }
    }

    const QHash<QString, QImage> &m_images;
    const std::function<const QFont &(TextSize, bool)> &m_font;
    const int m_width;
    const int m_content;
    const bool m_rtl;
    // Where the next block starts in the column, in dots from its top; text and pictures can make
    // it fractional.
    double m_y = 0;
    std::vector<PaintOp> m_ops;
};

void appendPages(RenderedTicket &ticket, std::vector<QImage> pages)
{
    for (QImage &page : pages)
        ticket.pages.push_back(std::move(page));
}

} // namespace

RenderedTicket ReceiptRenderer::renderNow(const RBlockList &blocks) const
{
    // Each distinct source is decoded once, however often it appears. A failed one is stored as a
    // null image and not tried again.
    QHash<QString, QImage> images;
    for (const RBlockPtr &block : blocks) {
        if (block->kind() != RBlock::Kind::image)
            continue;
        const QString &src = blockAs<ImageBlock>(*block).src;
        if (!images.contains(src))
            images.insert(src, decodeDataUri(src));
    }

    RenderedTicket ticket;
    // The explicit return type matters: without it the lambda would return a copy of the font, and
    // the reference given out would dangle.
    const std::function<const QFont &(TextSize, bool)> fontOf = [this](TextSize size, bool bold) -> const QFont & {
        return font(size, bold);
    };
    PagePainter painter(*this, images, fontOf);
    std::vector<RBlockPtr> pending;
    for (const RBlockPtr &block : blocks) {
        if (block->kind() == RBlock::Kind::cut) {
            // A cut at the start, or a second one in a row, has nothing pending and adds no empty
            // page.
            if (!pending.empty())
                appendPages(ticket, painter.paint(pending.begin(), pending.end()));
            pending.clear();
        } else if (block->kind() == RBlock::Kind::drawer) {
            // The position of the drawer block does not matter; a list with nothing else opens the
            // drawer and has no pages.
            ticket.openDrawer = true;
        } else {
            pending.push_back(block);
        }
    }
    // The blocks after the last cut are a document too, so a trailing cut is not required.
    if (!pending.empty())
        appendPages(ticket, painter.paint(pending.begin(), pending.end()));
    return ticket;
}

} // namespace zarvo
