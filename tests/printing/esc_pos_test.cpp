/*
 * Checks the printer bytes that EscPos produces, mostly as whole byte strings, so a changed order
 * of commands fails as surely as a changed value. Two paths are covered: page images turned into
 * raster bands, and receipt markup that is parsed, rendered to blocks and encoded as text. Both
 * start with the printer reset, then the drawer kick if one is asked for, then content; a cut
 * follows only where something was printed. The text tests build what they expect from the shared
 * command constants and the row helper, so a change to one of these shifts the expectation of many
 * tests at once.
 */
#include "printing/esc_pos.h"
#include "printing/receipt_template.h"

#include <QImage>
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace zarvo;

namespace {

// Takes ints because values such as 0xFA would be a narrowing error in a braced list of signed
// chars. Bytes are appended one at a time, so zeros inside a command are kept instead of ending
// the string.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Runs the whole text path on a fragment: the root element is added here, and the template is
// rendered with empty data. The default of 80 mm paper gives 48 columns.
QByteArray textMode(const QString &body, int paper = 80)
{
    return EscPos::text(ReceiptTemplate::parse(u"<receipt>"_qs + body + u"</receipt>"_qs).render({}), paper);
}

const QByteArray init = bytes({0x1B, 0x40});
const QByteArray kick = bytes({0x1B, 0x70, 0x00, 0x19, 0xFA});
// A feed of four lines followed by the same bytes as cutOnly, so counting cutOnly in an output
// also finds each of these cuts.
const QByteArray feedCut = bytes({0x1B, 0x64, 0x04, 0x1D, 0x56, 0x42, 0x00});
const QByteArray cutOnly = bytes({0x1D, 0x56, 0x42, 0x00});
// The line feed comes first: bold and size must still be on when the line is printed, and are put
// back to normal only after it.
const QByteArray rowOff = bytes({0x0A, 0x1B, 0x45, 0x00, 0x1D, 0x21, 0x00});

// Style is set once around the whole row, so a wrapped row is passed as one text with line feeds
// inside it. In the size byte 0x01 doubles the height and 0x11 both height and width.
QByteArray rowLine(const QByteArray &text, int bold = 0, int size = 0)
{
    return bytes({0x1B, 0x45, bold, 0x1D, 0x21, size}) + text + rowOff;
}

} // namespace

TEST(EscPos, FeedClamps)
{
    EXPECT_EQ(EscPos::feed(4), bytes({0x1B, 0x64, 0x04}));
    EXPECT_EQ(EscPos::feed(-3), bytes({0x1B, 0x64, 0x00}));
    // The count is a single byte: without the clamp 300 would wrap to 44.
    EXPECT_EQ(EscPos::feed(300), bytes({0x1B, 0x64, 0xFF}));
}

TEST(EscPos, RasterBandsAndTicket)
{
    QImage page(576, 300, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; filled with white, every raster byte is 0.
    page.fill(Qt::white);
    RenderedTicket ticket{{page}, false};
    const QByteArray out = EscPos::ticketNow(ticket);

    QByteArray expected = init;
    // A row of 576 pixels takes 576 / 8 = 72 = 0x48 bytes. A band holds at most 256 rows, and its
    // height is sent low byte first, as 0x00 0x01.
    expected += bytes({0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x00, 0x01}) + QByteArray(256 * 72, '\0');
    // The second band carries the remaining 300 - 256 = 44 = 0x2C rows; no cut may stand between
    // bands of one page.
    expected += bytes({0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x2C, 0x00}) + QByteArray(44 * 72, '\0');
    expected += feedCut;
    EXPECT_EQ(out, expected);

    // Every page is cut, and the drawer kick follows the reset whatever the pages hold.
    ticket.pages.push_back(page.copy(0, 0, 384, 1));
    ticket.openDrawer = true;
    const QByteArray two = QCoro::waitFor(EscPos::ticket(ticket));
    EXPECT_TRUE(two.startsWith(QByteArray(init + kick + bytes({0x1D, 0x76, 0x30, 0x00, 0x48, 0x00}))));
    // The second page has its own width, 384 / 8 = 48 = 0x30 bytes, and starts right after the
    // first page's cut.
    EXPECT_TRUE(two.endsWith(QByteArray(feedCut + bytes({0x1D, 0x76, 0x30, 0x00, 0x30, 0x00, 0x01, 0x00}) +
                                        QByteArray(48, '\0') + feedCut)));
    EXPECT_EQ(two.count(cutOnly), 2);

    // Without pages there is nothing to cut, yet the drawer still opens when asked.
    EXPECT_EQ(EscPos::ticketNow(RenderedTicket{}), init);
    EXPECT_EQ(EscPos::ticketNow(RenderedTicket{{}, true}), init + kick);
}

// The threshold works on luminance, the leftmost pixel is the highest bit, and padding bits stay 0.
TEST(EscPos, RasterThresholdAndBitOrder)
{
    struct Case {
        std::array<uchar, 4> rgba;
        bool black;
    };
    // Alpha is not blended into the colour: black with alpha 1 still prints, while alpha 0 stays
    // blank although its colour is black too.
    const std::vector<Case> cases = {
        {{255, 0, 0, 255}, true},                             // luminance 76
        {{0, 255, 0, 255}, true},                             // 149
        {{0, 0, 255, 255}, true},                             // 29
        {{160, 160, 160, 255}, false},                        // exactly 160
        {{159, 159, 159, 255}, true},  {{0, 0, 0, 0}, false}, // transparent
        {{0, 0, 0, 1}, true},          {{255, 255, 255, 255}, false},
    };
    for (const Case &c : cases) {
        // The pixel third from the left of a 10-pixel row: bit 0x20 of the first byte.
        std::vector<uchar> row(10 * 4, 255);
        std::copy(c.rgba.begin(), c.rgba.end(), row.begin() + 2 * 4);
        const QByteArray out = EscPos::raster(row.data(), 10, 1);
        // Ten pixels need two bytes a row, and the third pixel is 0x80 >> 2 = 0x20.
        EXPECT_EQ(out, bytes({0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x01, 0x00, c.black ? 0x20 : 0x00, 0x00}))
            << int(c.rgba[0]) << "," << int(c.rgba[1]) << "," << int(c.rgba[2]) << "," << int(c.rgba[3]);
    }

    std::vector<uchar> blackRow(10 * 4, 0);
    // Alpha has to be set, or the zeroed pixels would count as transparent and print nothing.
    for (size_t i = 3; i < blackRow.size(); i += 4)
        blackRow[i] = 255;
    // Skips the 8-byte header. Ten black pixels fill the first byte and the top two bits of the
    // second, 0xC0.
    EXPECT_EQ(EscPos::raster(blackRow.data(), 10, 1).mid(8), bytes({0xFF, 0xC0}));
}

TEST(EscPos, TextColumnsAndRows)
{
    EXPECT_EQ(textMode(u"<line/>"_qs, 60), init + QByteArray(48, '-') + "\n");
    EXPECT_EQ(textMode(u"<line/>"_qs, 58), init + QByteArray(32, '-') + "\n");
    EXPECT_EQ(textMode(u"<line style='double'/><line style='dashed'/>"_qs, 58),
              init + QByteArray(32, '=') + "\n" + QByteArray("- ").repeated(16) + "\n");

    // Columns share the width by flex: 2 to 1 over 48 gives 32 and 16. Double width halves the row
    // to 24 characters, so three columns get 8 each. When centring leaves an odd space it goes to
    // the right, and blanks at the end of the line are dropped. A flex of 0 or less counts as 1,
    // and two of the largest int must not overflow when summed. Size and bold set on a column are
    // ignored.
    const std::vector<std::pair<QString, QByteArray>> rows = {
        {u"<row><col>a</col><col align='end'>b</col></row>"_qs,
         rowLine("a" + QByteArray(23, ' ') + QByteArray(23, ' ') + "b")},
        {u"<row><col flex='2'>a</col><col align='end'>b</col></row>"_qs, rowLine("a" + QByteArray(46, ' ') + "b")},
        {u"<row size='xlarge' bold='true'><col>a</col><col>b</col><col align='end'>c</col></row>"_qs,
         rowLine("a       b              c", 1, 0x11)},
        {u"<row size='large'><col flex='38' align='center'>abc</col><col flex='10'>x</col></row>"_qs,
         rowLine(QByteArray(17, ' ') + "abc" + QByteArray(18, ' ') + "x", 0, 0x01)},
        {u"<row><col flex='38'>z</col><col flex='10' align='center'>abc</col></row>"_qs,
         rowLine("z" + QByteArray(37, ' ') + "   abc")},
        {u"<row><col flex='0'>abcdefghijklmnopqrstuvwxyz1234567890</col><col flex='-2'>tail</col></row>"_qs,
         rowLine("abcdefghijklmnopqrstuvwx" + QByteArray("tail"))},
        {u"<row><col bold='true' size='xlarge'>café</col></row>"_qs, rowLine("caf\xE9")},
        {u"<row><col flex='2147483647'>a</col><col flex='2147483647' align='end'>b</col></row>"_qs,
         rowLine("a" + QByteArray(46, ' ') + "b")},
    };
    for (const auto &[body, line] : rows)
        EXPECT_EQ(textMode(body), init + line + feedCut) << body.toStdString();
}

// A column that wraps goes on over as many lines as its text needs, within its own width; the others stand blank
// below their text. A column that does not ask to wrap is cut, as before.
TEST(EscPos, TextColumnsWrapOnlyWhenAsked)
{
    const QByteArray indent(9, ' ');
    const QString note = u"» raw-service = open session, joins true"_qs;
    // Flex 1 to 4 over 48 columns gives 9 and 39, so the 40-character note loses its last letter
    // unless it wraps. Only the exact value "true" turns wrapping on. In the last case 1 part of
    // 101 over 32 columns rounds down to no width at all.
    const std::vector<std::tuple<QString, int, QByteArray>> rows = {
        {u"<row><col></col><col flex='4' wrap='true'>%1</col></row>"_qs.arg(note), 80,
         rowLine(indent + "\xBB raw-service = open session, joins\n" + indent + "true")},
        {u"<row><col></col><col flex='4'>%1</col></row>"_qs.arg(note), 80,
         rowLine(indent + "\xBB raw-service = open session, joins tru")},
        {u"<row><col></col><col flex='4' wrap='True'>%1</col></row>"_qs.arg(note), 80,
         rowLine(indent + "\xBB raw-service = open session, joins tru")},
        // 32 characters on 58 mm paper: 6 and 26.
        {u"<row size='large' bold='true'><col>2</col><col flex='4' wrap='true'>%1</col></row>"_qs.arg(note), 58,
         rowLine("2     \xBB raw-service = open\n      session, joins true", 1, 0x01)},
        // A word longer than the column is broken where the column ends; the text's own line breaks stay.
        {u"<row><col wrap='true'>%1 b</col></row>"_qs.arg(QString(40, u'a')), 58,
         rowLine(QByteArray(32, 'a') + "\n" + QByteArray(8, 'a') + " b")},
        {u"<row><col wrap='true'>first\nsecond line</col><col align='end'>9.00</col></row>"_qs, 58,
         rowLine("first" + QByteArray(23, ' ') + "9.00\nsecond line")},
        // Each line of an end-aligned column ends at the column's edge.
        {u"<row><col>x</col><col align='end' wrap='true'>one two three four five six</col></row>"_qs, 58,
         rowLine("x" + QByteArray(18, ' ') + "one two three\n" + QByteArray(19, ' ') + "four five six")},
        // Arabic letters are "?" on a text printer, wrapped between its words all the same.
        {u"<row><col></col><col flex='4' wrap='true'>بدون بصل وبدون ثوم وصلصة الطحينة جانبًا</col></row>"_qs, 58,
         rowLine("      ???? ??? ????? ??? ?????\n      ??????? ??????")},
        // A column without room prints nothing, wrapping or not.
        {u"<row><col wrap='true'>abc</col><col flex='100'>x</col></row>"_qs, 58, rowLine("x")},
    };
    for (const auto &[body, paper, line] : rows)
        EXPECT_EQ(textMode(body, paper), init + line + feedCut) << body.toStdString();
}

TEST(EscPos, TextBlocksAndCharacterRule)
{
    // Unlike rows, which are padded with spaces, a text block is aligned by a printer command, so
    // alignment must also be reset after the line feed.
    EXPECT_EQ(textMode(u"<text align='center' bold='true' size='xlarge'>café</text>"_qs),
              init + bytes({0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01, 0x1D, 0x21, 0x11, 0x63, 0x61, 0x66,
                            0xE9, 0x0A, 0x1B, 0x61, 0x00, 0x1B, 0x45, 0x00, 0x1D, 0x21, 0x00}) +
                  feedCut);
    // Anything outside Latin-1 becomes "?" per UTF-16 unit, as does the tab: the euro sign, the
    // tab and the two halves of the emoji make the second group of four.
    const QByteArray arabic = textMode(u"<text align='end' size='small'>سلام €\t😀</text>"_qs);
    EXPECT_TRUE(arabic.contains(
        QByteArray(bytes({0x1B, 0x61, 0x02, 0x1B, 0x45, 0x00, 0x1D, 0x21, 0x00}) + "???? ????" + bytes({0x0A}))));
    EXPECT_TRUE(textMode(u"<text size='large'>x</text>"_qs).contains(bytes({0x1D, 0x21, 0x01, 'x'})));
}

TEST(EscPos, FeedsCutsAndDrawer)
{
    // Rules and feeds are no content: no cut for them.
    EXPECT_EQ(textMode(u"<line/><space/><cut/>"_qs), init + QByteArray(48, '-') + "\n" + EscPos::feed(1));
    // Heights below zero end as 0 and large ones as 255, the same limits as feed itself.
    EXPECT_EQ(textMode(u"<feed lines='3'/><space height='0'/><space height='-50'/><space height='9000'/>"_qs),
              init + EscPos::feed(3) + EscPos::feed(0) + EscPos::feed(0) + EscPos::feed(255));
    // The cut in the markup already closes the text, so the end of the receipt adds no second one.
    EXPECT_EQ(textMode(u"<text>a</text><cut/>"_qs).count(cutOnly), 1);
    // The second cut has nothing new above it and is dropped; the other one counted is the closing
    // cut after "b".
    EXPECT_EQ(textMode(u"<text>a</text><cut/><cut/><text>b</text>"_qs).count(cutOnly), 2);
    // Images and barcodes give no bytes in text mode and do not count as content, so no cut
    // follows.
    EXPECT_EQ(textMode(u"<image src='data:x,y'/><barcode data='1'/>"_qs), init);

    const QByteArray drawer = textMode(u"<text>a</text><drawer/>"_qs);
    // The drawer stands last in the markup, but its kick is sent before the text.
    EXPECT_TRUE(drawer.startsWith(QByteArray(init + kick + bytes({0x1B, 0x61, 0x00}))));
    EXPECT_EQ(drawer.count(kick), 1);
    EXPECT_EQ(textMode(u"<drawer/><drawer/>"_qs), init + kick);
}

TEST(EscPos, TextModeQr)
{
    // The size and align attributes have no effect here: the code is centred all the same. The
    // length before the data is 6, three bytes of "abc" plus three parameter bytes that belong to
    // the command.
    const QByteArray qr = bytes({0x1B, 0x61, 0x01, 0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00,
                                 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x06, 0x1D, 0x28, 0x6B, 0x03,
                                 0x00, 0x31, 0x45, 0x31, 0x1D, 0x28, 0x6B, 0x06, 0x00, 0x31, 0x50, 0x30}) +
                          "abc" + bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30, 0x0A, 0x1B, 0x61, 0x00});
    EXPECT_EQ(textMode(u"<qr data='abc' size='90%' align='start'/>"_qs), init + qr + feedCut);

    // The length counts UTF-8 bytes: 300 two-byte letters store 603 = 0x025B.
    const QByteArray long_ = textMode(u"<qr data='"_qs + QString(300, QChar(0x0633)) + u"'/>"_qs);
    EXPECT_TRUE(long_.contains(bytes({0x1D, 0x28, 0x6B, 0x5B, 0x02, 0x31, 0x50, 0x30})));

    // Data the two length bytes cannot count never reaches the printer, where its tail would run as commands.
    const QString drawerKickInData = QString(65533, u'a') + u"\x1Bp\x00\x19\xFA"_qs;
    // The block is built by hand, past the parser. Its data takes 65533 + 6 bytes in UTF-8, and
    // with the 3 parameter bytes that is 65542; cut to two bytes the length would read 6, leaving
    // the rest to be run as commands.
    const RBlockList tooLong{std::make_shared<QrBlock>(drawerKickInData, 0.4, Align::center)};
    // The block is dropped whole, with its alignment and its cut, rather than shortened.
    EXPECT_EQ(EscPos::text(tooLong, 80), init);
}
