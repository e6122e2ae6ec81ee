/*
 * Checks how receipt XML becomes a list of layout blocks. Parsing reads the XML and rejects bad
 * structure with a TemplateException; rendering then walks the parsed template with a data map,
 * fills placeholders, repeats loops, tests conditions and returns the blocks. The helpers wrap a
 * fragment in a root element, turn a parse failure into its message, and reduce blocks to strings
 * that are easy to compare. The later tests feed in oversized, deeply nested and endlessly
 * repeating templates, which must end in an error at a fixed limit.
 */
#include "printing/receipt_template.h"

#include <gtest/gtest.h>

using namespace zarvo;

namespace {

RBlockList renderXml(const QString &body, const QVariantMap &data = {})
{
    return ReceiptTemplate::parse(u"<receipt>"_qs + body + u"</receipt>"_qs).render(data);
}

// Success gives a marker text instead of an empty string, so a template that wrongly parses shows
// up plainly in the failed comparison. Errors raised later, by render, don't pass through here.
QString parseError(const QString &xml)
{
    try {
        ReceiptTemplate::parse(xml);
    } catch (const TemplateException &e) {
        return e.message;
    }
    return u"<parsed>"_qs;
}

// The reference points into a block held by the list. With a temporary list it is valid only until
// the end of the full expression, so callers passing one read the field at once. A bad index
// throws from at(), but a wrong kind is only recorded as a failure and the cast still follows.
const TextBlock &textAt(const RBlockList &blocks, size_t i)
{
    EXPECT_EQ(blocks.at(i)->kind(), RBlock::Kind::text);
    return blockAs<TextBlock>(*blocks.at(i));
}

// A block that isn't text leaves a "#", so its position still counts in the comparison.
QStringList texts(const RBlockList &blocks)
{
    QStringList out;
    for (const auto &b : blocks)
        out << (b->kind() == RBlock::Kind::text ? blockAs<TextBlock>(*b).text : u"#"_qs);
    return out;
}

} // namespace

TEST(ReceiptTemplate, SimpleTextAndDefaults)
{
    const auto t = ReceiptTemplate::parse(u"<receipt><text>Hi</text></receipt>"_qs);
    EXPECT_EQ(t.dir(), u"auto");
    const auto blocks = t.render({});
    ASSERT_EQ(blocks.size(), 1u);
    const auto &b = textAt(blocks, 0);
    EXPECT_EQ(b.text, u"Hi");
    EXPECT_EQ(b.align, Align::start);
    EXPECT_EQ(b.size, TextSize::normal);
    EXPECT_FALSE(b.bold);
    // The root is matched by its local name, whatever its namespace prefix, and may be empty.
    EXPECT_EQ(ReceiptTemplate::parse(u"<r:receipt xmlns:r='x' dir='rtl'/>"_qs).dir(), u"rtl");
}

TEST(ReceiptTemplate, ErrorMessages)
{
    // These faults are all found by parsing alone, with no data. A prefixed tag is reported by its
    // local name, so x:p gives <p>.
    const std::vector<std::pair<QString, QString>> cases = {
        {u"<ticket><text>Hi</text></ticket>"_qs, u"The root element must be <receipt>, not <ticket>."_qs},
        {u"<receipt><p/></receipt>"_qs, u"Unknown tag <p>."_qs},
        {u"<receipt><text>a<p/></text></receipt>"_qs, u"Unknown tag <p>."_qs},
        {u"<receipt><row><col>a<x:p xmlns:x='u'/></col></row></receipt>"_qs, u"Unknown tag <p>."_qs},
        {u"<receipt><row><text>a</text></row></receipt>"_qs, u"<row> may only contain <col> elements."_qs},
        {u"<receipt><each/></receipt>"_qs, u"<each> needs an \"in\" attribute."_qs},
        {u"<receipt><if><text/></if></receipt>"_qs, u"<if> needs a \"test\" attribute."_qs},
        // The first fault in document order is the one reported.
        {u"<receipt><if test='a'><each/></if><p/></receipt>"_qs, u"<each> needs an \"in\" attribute."_qs},
    };
    for (const auto &[xml, message] : cases)
        EXPECT_EQ(parseError(xml), message) << xml.toStdString();

    // An unclosed element, empty input and a mismatched end tag: only the prefix of the message is
    // compared.
    for (const QString &bad : {u"<receipt><text>"_qs, u""_qs, u"<receipt></recept>"_qs})
        EXPECT_TRUE(parseError(bad).startsWith(u"Invalid XML: ")) << parseError(bad).toStdString();

    const TemplateException e(u"Unknown tag <p>."_qs);
    EXPECT_STREQ(e.what(), "Unknown tag <p>.");
    EXPECT_EQ(e.toString(), e.message);
}

TEST(ReceiptTemplate, Placeholders)
{
    const QVariantMap data{{u"order"_qs, QVariantMap{{u"total"_qs, u"12.50"_qs}, {u"n"_qs, 3}, {u"x"_qs, 2.5}}},
                           {u"flag"_qs, true},
                           {u"nothing"_qs, QVariant()}};
    // A missing path, a null value and a path that goes on past a plain string all fill in as
    // empty text, and the text block stays even when nothing is left in it. Braces that don't
    // enclose a valid path, such as {{two words}}, are kept as written. White space is trimmed at
    // the ends only, so "  a\n  b  " becomes "a\n  b".
    const auto blocks = renderXml(u"<text>{{order.total}}</text><text>{{ order.total }}!</text>"
                                  "<text>[{{missing.path}}][{{nothing}}]</text><text>{{two words}} {x}</text>"
                                  "<text>{{order.n}} {{order.x}} {{flag}}</text><text>{{order.total.deeper}}</text>"
                                  "<text>  a\n  b  </text><text><![CDATA[<b>]]> &amp; {{order.n}}</text>"_qs,
                                  data);
    EXPECT_EQ(texts(blocks), (QStringList{u"12.50"_qs, u"12.50!"_qs, u"[][]"_qs, u"{{two words}} {x}"_qs,
                                          u"3 2.5 true"_qs, u""_qs, u"a\n  b"_qs, u"<b> & 3"_qs}));
}

TEST(ReceiptTemplate, EachScopesAndIf)
{
    // The second line has a company of its own that is null. It hides the outer company instead of
    // falling back to it, which is why the result is "Cake@" where the first line gives
    // "Tea@Cafe".
    const QVariantMap data{
        {u"company"_qs, QVariantMap{{u"name"_qs, u"Cafe"_qs}}},
        {u"lines"_qs, QVariantList{QVariantMap{{u"name"_qs, u"Tea"_qs}},
                                   QVariantMap{{u"name"_qs, u"Cake"_qs}, {u"company"_qs, QVariant()}}}},
        {u"numbers"_qs, QVariantList{1, 2}},
        {u"order"_qs, QVariantMap{{u"is_refund"_qs, true}, {u"zero"_qs, u"0"_qs}, {u"no"_qs, u"false"_qs}}},
        {u"customer"_qs, QVariantMap{}},
    };
    // Inside a loop a name is looked up in the item first and then in the data around it; an item
    // that isn't a map is reached as "value". Looping over something other than a list gives
    // nothing. In a condition, an empty map, a missing value and the text "0" count as false,
    // while the text "false" counts as true. Spaces around the path and after the "!" don't
    // matter.
    const auto blocks = renderXml(
        u"<each in='lines'><text>{{name}}@{{company.name}}</text></each>"
        "<each in='numbers'><text>n{{value}}</text></each>"
        "<each in='company'><text>not a list</text></each>"
        "<if test=' order.is_refund '><text>refund</text></if>"
        "<if test='! customer'><text>no customer</text></if>"
        "<if test='!missing'><text>no missing</text></if>"
        "<if test='order.zero'><text>zero</text></if>"
        "<if test='order.no'><text>false-text</text></if>"
        "<if test='lines'><each in='lines'><if test='!company'><text>{{name}} hides</text></if></each></if>"_qs,
        data);
    EXPECT_EQ(texts(blocks), (QStringList{u"Tea@Cafe"_qs, u"Cake@"_qs, u"n1"_qs, u"n2"_qs, u"refund"_qs,
                                          u"no customer"_qs, u"no missing"_qs, u"false-text"_qs, u"Cake hides"_qs}));

    QVariantMap notRefund = data;
    notRefund[u"order"_qs] = QVariantMap{{u"is_refund"_qs, false}};
    EXPECT_TRUE(renderXml(u"<if test='order.is_refund'><text>refund</text></if>"_qs, notRefund).empty());
}

TEST(ReceiptTemplate, AttributesAndFallbacks)
{
    const QVariantMap data{{u"yes"_qs, true}, {u"empty"_qs, u""_qs}, {u"w"_qs, u"75"_qs}};
    const auto blocks = renderXml(
        u"<text align='right' size='xlarge' bold='True'>a</text><text align='left' bold='{{yes}}'>b</text>"
        "<row size='large' bold='true'><col flex='3' align='center' bold='{{yes}}'>n</col>"
        "<col flex='x' size='small'>m</col><col flex='0' size='huge' bold='false'/></row>"
        "<line/><line style='dashed'/><space/><space height='abc'/><space height=' -4 '/><feed lines='3'/>"
        "<image src='{{empty}}'/><qr data=''/><barcode/>"
        "<image src='data:x,y' width='1'/><image src='s' width='{{w}}'/><image src='s' width='75%'/>"
        "<image src='s' width='150%'/><image src='s' width='1.5'/><image src='s' width='zz'/>"
        "<qr data='q'/><barcode data='123' type='ean13' height='40' align='end'/><cut/><drawer/><col>stray</col>"
        "<receipt><text>nested</text></receipt>"_qs,
        data);
    // The count is fatal because everything below goes by index. The image with an empty source
    // and the QR code and barcode without data add no block either, so they take no index.
    ASSERT_EQ(blocks.size(), 19u); // the stray col and the nested receipt give nothing
    EXPECT_EQ(textAt(blocks, 0).align, Align::end);
    EXPECT_EQ(textAt(blocks, 0).size, TextSize::xlarge);
    // Only the exact lower-case "true" turns bold on.
    EXPECT_FALSE(textAt(blocks, 0).bold);
    EXPECT_EQ(textAt(blocks, 1).align, Align::start);
    EXPECT_TRUE(textAt(blocks, 1).bold);

    const auto &row = blockAs<RowBlock>(*blocks[2]);
    EXPECT_EQ(row.size, TextSize::large);
    EXPECT_TRUE(row.bold);
    ASSERT_EQ(row.columns.size(), 3u);
    EXPECT_EQ(row.columns[0].flex, 3);
    EXPECT_EQ(row.columns[0].align, Align::center);
    EXPECT_EQ(row.columns[0].bold, std::optional<bool>(false)); // column attributes are not filled
    // An attribute left out of a column stays unset, which is kept apart from a value given: the
    // second column's bold is unset, while an unknown size such as "huge" becomes normal.
    EXPECT_EQ(row.columns[0].size, std::nullopt);
    EXPECT_EQ(row.columns[1].flex, 1);
    EXPECT_EQ(row.columns[1].size, std::optional(TextSize::small));
    EXPECT_EQ(row.columns[1].bold, std::nullopt);
    EXPECT_EQ(row.columns[2].flex, 0);
    EXPECT_EQ(row.columns[2].size, std::optional(TextSize::normal));
    EXPECT_EQ(row.columns[2].text, u"");

    EXPECT_EQ(blockAs<LineBlock>(*blocks[3]).style, u"solid");
    EXPECT_EQ(blockAs<LineBlock>(*blocks[4]).style, u"dashed");
    // In order: no height, an unreadable height, " -4 " with its spaces ignored, and a feed of 3
    // lines at 30 each.
    const std::vector<double> heights{16, 16, -4, 90};
    for (size_t i = 0; i < heights.size(); ++i)
        EXPECT_DOUBLE_EQ(blockAs<SpaceBlock>(*blocks[5 + i]).height, heights[i]);

    // Values up to 1 are fractions and larger ones are percentages, with the result held between
    // 0.05 and 1. So "75" gives 0.75 and "150%" is capped at 1, but "1.5" means 1.5 percent, or
    // 0.015, and is raised to 0.05. Unreadable text gives the default of 0.5.
    const std::vector<double> widths{1.0, 0.75, 0.75, 1.0, 0.05, 0.5};
    for (size_t i = 0; i < widths.size(); ++i) {
        const auto &image = blockAs<ImageBlock>(*blocks[9 + i]);
        EXPECT_DOUBLE_EQ(image.width, widths[i]) << i;
        EXPECT_EQ(image.align, Align::center);
    }
    const auto &qr = blockAs<QrBlock>(*blocks[15]);
    EXPECT_DOUBLE_EQ(qr.size, 0.4);
    const auto &barcode = blockAs<BarcodeBlock>(*blocks[16]);
    EXPECT_EQ(barcode.type, u"ean13");
    EXPECT_DOUBLE_EQ(barcode.height, 40);
    EXPECT_EQ(barcode.align, Align::end);
    EXPECT_EQ(blocks[17], CutBlock::instance());
    EXPECT_EQ(blocks[18], DrawerBlock::instance());
}

TEST(ReceiptTemplate, OneTemplateServesManyDataMaps)
{
    // Rendering must leave the parsed template unfilled: if {{a}} were replaced in place, the
    // second call would still give "1".
    const auto t = ReceiptTemplate::parse(u"<receipt><text>{{a}}</text></receipt>"_qs);
    EXPECT_EQ(textAt(t.render({{u"a"_qs, u"1"_qs}}), 0).text, u"1");
    EXPECT_EQ(textAt(t.render({{u"a"_qs, u"2"_qs}}), 0).text, u"2");
}

// Templates come from managers' files: hostile ones must fail fast and cleanly.
TEST(ReceiptTemplate, HostileTemplatesFailQuickly)
{
    // Each entity is ten references to the one before it, so &l9; stands for 10^9 copies of l0
    // although the template itself is short.
    QString laughsText = u"<?xml version='1.0'?><!DOCTYPE receipt [<!ENTITY l0 'hahahahahahahahahahaha'>"_qs;
    for (int i = 1; i < 10; ++i)
        laughsText += u"<!ENTITY l%1 '%2'>"_qs.arg(i).arg(u"&l%1;"_qs.arg(i - 1).repeated(10));
    laughsText += u"]><receipt><text>&l9;</text></receipt>"_qs;

    const QString laughs = laughsText;
    const QString deep =
        u"<receipt>"_qs + u"<if test='a'>"_qs.repeated(10000) + u"</if>"_qs.repeated(10000) + u"</receipt>"_qs;
    const QString huge = u"<receipt><text>"_qs + QString(50 * 1024 * 1024, u'x') + u"</text></receipt>"_qs;

    // Each entity stays under the parser's own limit, but thousands of references in one attribute do not.
    const QString manyReferences = u"<!DOCTYPE receipt [<!ENTITY s '"_qs + QString(4000, u'a') +
                                   u"'>]><receipt><text align='"_qs + u"&s;"_qs.repeated(200000) + u"'/></receipt>"_qs;

    // Each is stopped by a bound on work (characters, levels, expansions), whatever the machine's speed.
    for (const QString *xml : {&laughs, &deep, &huge, &manyReferences}) {
        const QString message = parseError(*xml);
        EXPECT_TRUE(message.startsWith(u"Invalid XML: ")) << message.toStdString();
    }
    // The exact messages tie these two templates to their own limits; for the other two only the
    // prefix is checked.
    EXPECT_EQ(parseError(deep), u"Invalid XML: elements are nested deeper than 64 levels.");
    // The source is only about 604,000 characters long, but 200,000 references of 4,000 characters
    // each would expand to 800 million.
    EXPECT_EQ(parseError(manyReferences),
              u"Invalid XML: entities would make the template longer than 4194304 characters.");

    // Entities within the budget still work.
    const auto blocks = ReceiptTemplate::parse(u"<!DOCTYPE receipt [<!ENTITY co 'Corner'><!ENTITY cc '&co; Cafe'>]>"
                                               "<receipt><text align='&co;'>&cc; &amp; &#x41;</text></receipt>"_qs)
                            .render({});
    // Entities that refer to other entities, character references and entities in attributes are
    // all expanded. The resulting align value, "Corner", is unknown but not an error.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blockAs<TextBlock>(*blocks[0]).text, u"Corner Cafe & A");
}

TEST(ReceiptTemplate, RunawayLoopsStopAtTheElementLimit)
{
    // The items have no "lines" of their own, so every nested loop finds the same outer list and
    // multiplies the work by 40.
    QVariantList lines;
    for (int i = 0; i < 40; ++i)
        lines << QVariantMap{{u"name"_qs, i}};
    const QVariantMap data{{u"lines"_qs, lines}};
    const QString nested =
        u"<each in='lines'>"_qs.repeated(10) + u"<text>{{name}}</text>"_qs + u"</each>"_qs.repeated(10);
    // Parsing succeeds, since the template is small and within the depth limit. The element limit
    // is met only in render, once the data is known.
    const auto t = ReceiptTemplate::parse(u"<receipt>"_qs + nested + u"</receipt>"_qs);
    // 40^10 texts asked for; the walk stops after the 200,000th element it visits.
    try {
        t.render(data);
        FAIL() << "rendered";
    } catch (const TemplateException &e) {
        EXPECT_EQ(e.message, u"The template repeats too much: more than 200000 elements to lay out.");
    }
    // Two levels are ordinary.
    EXPECT_EQ(ReceiptTemplate::parse(u"<receipt><each in='lines'><each in='lines'><text/></each></each></receipt>"_qs)
                  .render(data)
                  .size(),
              1600u);
}

TEST(ReceiptTemplate, ExternalEntitiesAreNeverRead)
{
    const QString xml = u"<!DOCTYPE receipt [<!ENTITY x SYSTEM 'file:///etc/hostname'>]>"
                        "<receipt><text>[&x;]</text></receipt>"_qs;
    QString text;
    try {
        text = textAt(ReceiptTemplate::parse(xml).render({}), 0).text;
    } catch (const TemplateException &e) {
        text = e.message;
    }
    // Either outcome is accepted: the entity is dropped, or the template is refused. If the file
    // had been read, its content would stand between the brackets and match neither.
    EXPECT_TRUE(text == u"[]" || text.startsWith(u"Invalid XML: ")) << text.toStdString();
}
