/*
 * Turns receipts into ESC/POS commands in two ways: page images become one-bit raster bands, and
 * layout blocks become text in the printer's own font. Both streams open with a reset, and the
 * helpers add their bytes to a buffer the caller owns, so nothing is kept between calls. Raster
 * pages are each fed and cut, while text mode cuts only where something was printed since the last
 * cut. Text and row blocks put their modes back after themselves, so the next block starts plain.
 */
#include "printing/esc_pos.h"

#include "base/background.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zarvo {

namespace {

constexpr char initialise[] = {0x1B, 0x40};
// The two times count in steps of 2 ms: 0x19 is 25, so 50 ms on, and 0xFA is 250, so 500 ms off.
// The cast is needed because 250 does not fit a signed char.
constexpr char drawerKick[] = {0x1B, 0x70, 0x00, 0x19, char(0xFA)};
constexpr char cut[] = {0x1D, 0x56, 0x42, 0x00};
constexpr int bandRows = 256;
constexpr int blackBelow = 160;

void append(QByteArray &out, std::initializer_list<int> bytes)
{
    for (const int b : bytes)
        out.append(char(b));
}

template <size_t N> void append(QByteArray &out, const char (&bytes)[N])
{
    out.append(bytes, qsizetype(N));
}

void feedAndCut(QByteArray &out)
{
    out += EscPos::feed(4);
    append(out, cut);
}

// Characters the printer's code page (ISO-8859-1) cannot show become "?".
void appendLatin1(QByteArray &out, const QString &text)
{
    out.reserve(out.size() + text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        out.append((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF) ? char(c) : '?');
    }
}

// The low half of the code doubles the height, the high half the width, so only xlarge halves the
// characters per line.
int sizeCode(TextSize size)
{
    switch (size) {
    case TextSize::large:
        return 0x01;
    case TextSize::xlarge:
        return 0x11;
    case TextSize::small:
    case TextSize::normal:
        break;
    }
    return 0x00;
}

QString padded(const QString &text, int width, Align align)
{
    const QString cutText = text.left(width);
    switch (align) {
    case Align::end:
        return cutText.rightJustified(width);
    case Align::center:
        // Four characters in a width of 10 are first justified to (10 + 4) / 2 = 7, which leaves
        // three spaces on each side. An odd space goes to the right.
        return cutText.rightJustified((width + cutText.size()) / 2).leftJustified(width);
    case Align::start:
        break;
    }
    return cutText.leftJustified(width);
}

// The text in lines of at most `width` characters: its own line breaks kept, each line broken after the last word
// that fits, a word longer than the width broken where the width ends. Nothing is left out but the spaces at the
// breaks.
QStringList wrapped(const QString &text, int width)
{
    QStringList lines;
    QString normalised = text;
    normalised.replace(u"\r\n"_qs, u"\n"_qs);
    for (const QString &paragraph : normalised.split(u'\n')) {
        QString line;
        for (QString word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            if (!line.isEmpty() && line.size() + 1 + word.size() <= width) {
                line += u' ' + word;
                continue;
            }
            if (!line.isEmpty())
                lines << line;
            // The width must be above zero, or this loop would not end. At width 10 a word of 25
            // characters gives two full lines, and its last 5 characters start a line that later
            // words may join.
            while (word.size() > width) {
                lines << word.left(width);
                word.remove(0, width);
            }
            line = word;
        }
        // Also reached by a paragraph without words, so blank lines are kept and empty text gives
        // one empty line.
        lines << line;
    }
    return lines;
}

// The store command gives its length in two bytes. Data longer than that would wrap the length, and the printer
// would run the rest of the data as commands; no QR version holds that much, so such a code is left out.
bool appendQr(QByteArray &out, const QString &data)
{
    const QByteArray bytes = data.toUtf8();
    // The 3 counts the bytes 0x31 0x50 0x30 that follow the length. For 300 bytes of data the
    // length is 303, sent low byte first as 0x2F 0x01.
    const qsizetype stored = bytes.size() + 3;
    if (stored > 0xFFFF)
        return false;
    append(out, {0x1B, 0x61, 0x01});
    append(out, {0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00});
    append(out, {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x06});
    append(out, {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31});
    append(out, {0x1D, 0x28, 0x6B, int(stored & 0xFF), int((stored >> 8) & 0xFF), 0x31, 0x50, 0x30});
    out += bytes;
    append(out, {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
    append(out, {0x0A, 0x1B, 0x61, 0x00});
    return true;
}

} // namespace

QByteArray EscPos::feed(int lines)
{
    QByteArray out;
    append(out, {0x1B, 0x64, std::clamp(lines, 0, 255)});
    return out;
}

QByteArray EscPos::raster(const uchar *rgba, int width, int height)
{
    const int rowBytes = (width + 7) / 8;
    QByteArray out;
    out.reserve(qsizetype(rowBytes) * height + (height / bandRows + 1) * 8);
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        // Sizes go low byte first, the width in bytes and the height in rows: 576 pixels across
        // give 72, 0 and a full band gives 0, 1.
        append(out, {0x1D, 0x76, 0x30, 0x00, rowBytes % 256, rowBytes / 256, rows % 256, rows / 256});
        for (int y = top; y < top + rows; ++y) {
            const uchar *pixel = rgba + qsizetype(y) * width * 4;
            for (int byteIndex = 0; byteIndex < rowBytes; ++byteIndex) {
                uchar bits = 0;
                const int first = byteIndex * 8;
                const int last = std::min(first + 8, width);
                for (int x = first; x < last; ++x, pixel += 4) {
                    // The weights add up to 1000, so the result stays within 0 to 255. Pure red
                    // gives 76 and prints; yellow gives 225 and stays white.
                    const int luminance = (299 * pixel[0] + 587 * pixel[1] + 114 * pixel[2]) / 1000;
                    // Alpha is not blended: a fully transparent pixel stays white whatever its
                    // colour, and any other counts as opaque.
                    if (pixel[3] != 0 && luminance < blackBelow)
                        bits |= uchar(0x80 >> (x - first));
                }
                out.append(char(bits));
            }
        }
    }
    return out;
}

QByteArray EscPos::ticketNow(const RenderedTicket &ticket)
{
    QByteArray out;
    append(out, initialise);
    if (ticket.openDrawer)
        append(out, drawerKick);
    for (const QImage &page : ticket.pages) {
        const QImage pixels = page.convertToFormat(QImage::Format_RGBA8888);
        if (pixels.isNull())
            throw std::runtime_error("Could not read the pixels of a receipt page");
        // Rows of an RGBA image are exactly 4 bytes per pixel, so its bits are one packed block.
        out += raster(pixels.constBits(), pixels.width(), pixels.height());
        feedAndCut(out);
    }
    return out;
}

QCoro::Task<QByteArray> EscPos::ticket(const RenderedTicket &ticket)
{
    return runInBackground<QByteArray>([pages = ticket] { return ticketNow(pages); });
}

QByteArray EscPos::text(const RBlockList &blocks, int paperWidthMm)
{
    const int columns = paperWidthMm > 58 ? 48 : 32;
    const int half = columns / 2;
    QByteArray out;
    append(out, initialise);
    // Whether text, a row or a QR code was added since the last cut. Rules and spaces do not
    // count, so a cut block after them alone cuts nothing.
    bool content = false;
    bool drawer = false;
    for (const RBlockPtr &block : blocks) {
        switch (block->kind()) {
        case RBlock::Kind::text: {
            const auto &b = blockAs<TextBlock>(*block);
            const int align = b.align == Align::center ? 1 : b.align == Align::end ? 2 : 0;
            append(out, {0x1B, 0x61, align, 0x1B, 0x45, b.bold ? 1 : 0, 0x1D, 0x21, sizeCode(b.size)});
            appendLatin1(out, b.text);
            // The line feed comes first, because the printer takes a new alignment only at the
            // start of a line.
            append(out, {0x0A, 0x1B, 0x61, 0x00, 0x1B, 0x45, 0x00, 0x1D, 0x21, 0x00});
            content = true;
            break;
        }
        case RBlock::Kind::row: {
            const auto &b = blockAs<RowBlock>(*block);
            const int lineWidth = b.size == TextSize::xlarge ? half : columns;
            // Flex values come from templates as written: 64 bits keep their sum and products exact.
            qint64 total = 0;
            for (const RowCol &c : b.columns)
                total += std::max(c.flex, 1);
            // Each column's lines: its text cut to its width, or wrapped within it. The row takes as many lines as
            // its longest column; the others stand blank below their text.
            std::vector<int> widths;
            std::vector<QStringList> texts;
            qsizetype lines = 1;
            int used = 0;
            for (size_t i = 0; i < b.columns.size(); ++i) {
                const RowCol &c = b.columns[i];
                // The last column takes what is left, so rounding loses no character: three equal
                // columns on 32 get 10, 10 and 12. A flex below 1 counts as 1, which also keeps
                // the total above zero.
                const int width =
                    i + 1 == b.columns.size() ? lineWidth - used : int(qint64(lineWidth) * std::max(c.flex, 1) / total);
                widths.push_back(width);
                // A narrow share can round down to zero, as flex 1 before flex 100 does on 48
                // columns. Such a column must not reach wrapped(); padded() cuts its text to
                // nothing.
                texts.push_back(c.wrap && width > 0 ? wrapped(c.text, width) : QStringList{c.text});
                lines = std::max(lines, texts.back().size());
                used += width;
            }
            append(out, {0x1B, 0x45, b.bold ? 1 : 0, 0x1D, 0x21, sizeCode(b.size)});
            for (qsizetype l = 0; l < lines; ++l) {
                QString line;
                for (size_t i = 0; i < b.columns.size(); ++i)
                    line += padded(texts[i].value(l), widths[i], b.columns[i].align);
                qsizetype end = line.size();
                while (end > 0 && line[end - 1] == u' ')
                    --end;
                line.truncate(end);
                appendLatin1(out, line);
                append(out, {0x0A});
            }
            append(out, {0x1B, 0x45, 0x00, 0x1D, 0x21, 0x00});
            content = true;
            break;
        }
        case RBlock::Kind::line: {
            const QString &style = blockAs<LineBlock>(*block).style;
            const QString rule =
                style == u"dashed" ? u"- "_qs.repeated(half) : QString(columns, style == u"double" ? u'=' : u'-');
            appendLatin1(out, rule);
            append(out, {0x0A});
            break;
        }
        case RBlock::Kind::space: {
            const double height = blockAs<SpaceBlock>(*block).height;
            // Every started 30 units of height make one line, so 45 gives 2. The clamp comes
            // before the conversion to int, which is undefined for values out of range, and a
            // height that is not finite gives no lines.
            const double lines = std::isfinite(height) ? std::clamp(std::ceil(height / 30), 0.0, 255.0) : 0.0;
            out += feed(int(lines));
            break;
        }
        case RBlock::Kind::qr:
            if (appendQr(out, blockAs<QrBlock>(*block).data))
                content = true;
            break;
        case RBlock::Kind::image:
        case RBlock::Kind::barcode:
            break;
        case RBlock::Kind::cut:
            if (content)
                feedAndCut(out);
            content = false;
            break;
        case RBlock::Kind::drawer:
            drawer = true;
            break;
        }
    }
    if (content)
        feedAndCut(out);
    // A drawer block may stand anywhere in the layout, and several still give one kick. Index 2 is
    // just behind the two reset bytes, so the drawer opens before anything prints.
    if (drawer)
        out.insert(2, drawerKick, qsizetype(sizeof drawerKick));
    return out;
}

} // namespace zarvo
