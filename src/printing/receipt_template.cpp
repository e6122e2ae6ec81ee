/*
 * Reads a receipt template from XML into a tree of elements and fills that tree with data to give
 * the list of layout blocks. parse() does what does not depend on the data: readTree() builds the
 * tree within fixed limits, and validate() refuses structures the filling could not handle.
 * render() then walks the tree with a Filler, resolving names in a stack of scopes whose outermost
 * is the receipt data. A faulty template ends in a TemplateException, while a name the data lacks
 * gives empty text, a false condition or a loop without rounds.
 */
#include "printing/receipt_template.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zarvo {

namespace {

using Element = ReceiptTemplate::Element;

// Drops a prefix, so "r:text" counts as "text". Attribute names keep theirs.
QString localName(QStringView qualified)
{
    const auto colon = qualified.indexOf(u':');
    return (colon < 0 ? qualified : qualified.mid(colon + 1)).toString();
}

// Characters directly inside other elements, such as the indentation between rows, are counted by
// readTree() but not kept.
bool collectsText(const QString &name)
{
    return name == u"text" || name == u"col";
}

// The parser caps what one entity expands to, but not how often it is referenced: a short
// attribute of many references can still grow to gigabytes. Before the body is read, add up what
// every reference to a declared entity can expand to and refuse more than the template may hold.
void checkEntityBudget(const QString &xml, const QXmlStreamReader &reader)
{
    QHash<QString, QString> values;
    for (const auto &declaration : reader.entityDeclarations())
        values.insert(declaration.name().toString(), declaration.value().toString());
    if (values.isEmpty())
        return;

    static const QRegularExpression reference(QStringLiteral(R"(&([^;&<>\s]+);)"));
    // One more than allowed, so this single value stands for "too long" and the sums need not go
    // further.
    constexpr qint64 over = qint64(ReceiptTemplate::maxLength) + 1;
    QHash<QString, qint64> expanded;
    // Expanded length of an entity, at most `over`; a cycle counts as too long (the parser rejects it anyway).
    const std::function<qint64(const QString &, int)> lengthOf = [&](const QString &name, int depth) -> qint64 {
        // Each entity is worked out once, so entities that refer to each other many times over
        // cost little to measure.
        const auto known = expanded.constFind(name);
        if (known != expanded.constEnd())
            return *known;
        if (depth > 32)
            return over;
        // The name is known to be present, since both callers check it first; the lookup therefore
        // adds nothing, and the reference stays valid through the recursion.
        const QString &value = values[name];
        qint64 length = value.size();
        auto it = reference.globalMatch(value);
        while (it.hasNext() && length < over) {
            const auto match = it.next();
            const QString inner = match.captured(1);
            // The reference itself gives way to what it stands for: "ab&x;cd" with ten characters
            // in x has 7 - 3 + 10 = 14. Predefined and numeric references are not in the table and
            // count as written.
            if (values.contains(inner))
                length += lengthOf(inner, depth + 1) - match.capturedLength();
        }
        length = std::min(length, over);
        expanded.insert(name, length);
        return length;
    };

    qint64 total = 0;
    // Starts where the reader stands after the DTD, so references inside the declarations do not
    // count as uses.
    auto it = reference.globalMatch(xml, qsizetype(reader.characterOffset()));
    while (it.hasNext()) {
        const auto match = it.next();
        const QString name = match.captured(1);
        if (values.contains(name))
            total += lengthOf(name, 0);
        if (total >= over)
            throw TemplateException(QStringLiteral("Invalid XML: entities would make the template longer than %1 "
                                                   "characters.")
                                        .arg(ReceiptTemplate::maxLength));
    }
}

Element readTree(const QString &xml)
{
    // Checked before the parser sees any of the input.
    if (xml.size() > ReceiptTemplate::maxLength)
        throw TemplateException(
            QStringLiteral("Invalid XML: the template is longer than %1 characters.").arg(ReceiptTemplate::maxLength));

    QXmlStreamReader reader(xml);
    // With namespaces off, a prefix without a declaration is no error; localName() removes it.
    reader.setNamespaceProcessing(false);
    Element root;
    bool haveRoot = false;
    // Open elements, outermost first. Pointers stay valid: a child is only appended to the
    // innermost open element, never to one whose children are already referenced lower down.
    std::vector<Element *> open;
    // The open elements that collect text, outermost first; always a part of `open`.
    std::vector<Element *> textSinks;
    qsizetype textLength = 0;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The limit also bounds the recursion of validate() and Filler::walk(), which go down
            // one call or more per level of the tree.
            if (static_cast<int>(open.size()) >= ReceiptTemplate::maxDepth)
                throw TemplateException(QStringLiteral("Invalid XML: elements are nested deeper than %1 levels.")
                                            .arg(ReceiptTemplate::maxDepth));
            Element *element;
            if (open.empty()) {
                element = &root;
                haveRoot = true;
            } else {
                element = &open.back()->children.emplace_back();
            }
            element->name = localName(reader.qualifiedName());
            const auto attributes = reader.attributes();
            element->attributes.reserve(attributes.size());
            for (const auto &attribute : attributes)
                element->attributes.emplace_back(attribute.qualifiedName().toString(), attribute.value().toString());
            open.push_back(element);
            if (collectsText(element->name))
                textSinks.push_back(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            // Must come before open.pop_back(), as a sink is recognised by being the element that
            // closes now.
            if (!textSinks.empty() && textSinks.back() == open.back())
                textSinks.pop_back();
            open.pop_back();
            break;
        case QXmlStreamReader::DTD:
            // The DTD comes before the root element, so the budget is checked before any reference
            // in the body is expanded.
            checkEntityBudget(xml, reader);
            break;
        case QXmlStreamReader::Characters:
            // Entity expansion can make the text far longer than the input, and nested text
            // elements each keep a copy: count what is kept.
            textLength += reader.text().size() * std::max<qsizetype>(1, textSinks.size());
            if (textLength > ReceiptTemplate::maxLength)
                throw TemplateException(QStringLiteral("Invalid XML: the template's text is longer than %1 characters.")
                                            .arg(ReceiptTemplate::maxLength));
            // Text goes to every open sink: in <text>a<text>b</text></text> the outer element gets
            // "ab" and the inner one "b", which counts as three characters.
            for (Element *sink : textSinks)
                sink->text += reader.text();
            break;
        default:
            // Unresolved (external) entity references are never fetched and add no text.
            break;
        }
    }
    // The loop also ends at a parse error, so without this check a half-read tree would be
    // returned as if complete.
    if (reader.hasError())
        throw TemplateException(QStringLiteral("Invalid XML: ") + reader.errorString());
    if (!haveRoot)
        throw TemplateException(QStringLiteral("Invalid XML: the document has no root element."));
    return root;
}

// A new tag needs an entry here and a branch in Filler::handle(): without the entry it is refused,
// without the branch it silently produces nothing.
const QStringList knownTags = {u"receipt"_qs, u"text"_qs,   u"row"_qs,   u"col"_qs, u"line"_qs,
                               u"space"_qs,   u"feed"_qs,   u"image"_qs, u"qr"_qs,  u"barcode"_qs,
                               u"cut"_qs,     u"drawer"_qs, u"each"_qs,  u"if"_qs};

// Checks everything below the given element but not the element itself; parse() checks the root's
// name.
void validate(const Element &parent)
{
    for (const Element &child : parent.children) {
        if (!knownTags.contains(child.name))
            throw TemplateException(u"Unknown tag <"_qs + child.name + u">."_qs);
        // handle() dereferences the "in" of a loop and the "test" of a condition without looking,
        // so this check must come before any filling.
        if (child.name == u"each" && !child.attribute(u"in"))
            throw TemplateException(u"<each> needs an \"in\" attribute."_qs);
        if (child.name == u"if" && !child.attribute(u"test"))
            throw TemplateException(u"<if> needs a \"test\" attribute."_qs);
        // handle() reads each child of a row as a column, so loops and conditions cannot stand
        // inside a row.
        if (child.name == u"row") {
            for (const Element &column : child.children) {
                if (column.name != u"col")
                    throw TemplateException(u"<row> may only contain <col> elements."_qs);
            }
        }
        validate(child);
    }
}

// ---- Filling ----

bool isNone(const QVariant &value)
{
    // A missing name and an explicit null are treated alike: no text, and false in a condition.
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

bool isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

// Scopes innermost last.
using Scopes = std::vector<const QVariantMap *>;

// Only the first segment of a path chooses the scope, the innermost that has it; the rest is
// followed inside that value. If an inner "item" has no "name", "item.name" is empty even when an
// outer "item" has one.
QVariant lookup(const Scopes &scopes, QStringView path)
{
    const auto segments = path.split(u'.');
    const QString first = segments.front().toString();
    QVariant value;
    bool found = false;
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
        const auto hit = (*it)->constFind(first);
        if (hit != (*it)->constEnd()) {
            value = *hit;
            found = true;
            break;
        }
    }
    if (!found)
        return {};
    for (qsizetype i = 1; i < segments.size(); ++i) {
        // Only maps can be stepped into; a list in the middle of a path gives no value.
        if (value.typeId() != QMetaType::QVariantMap)
            return {};
        value = value.toMap().value(segments[i].toString());
    }
    return value;
}

QString textForm(const QVariant &value)
{
    if (isNone(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? u"true"_qs : u"false"_qs;
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest form that reads back as the same number: 12.50 becomes "12.5" and 5.0
        // becomes "5". Amounts with fixed decimals must therefore come as text in the data.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

bool truthy(const QVariant &value)
{
    if (isNone(value))
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString: {
        const QString text = value.toString();
        // The text "0" is false like the number, but any other text is true, "false" included.
        return !text.isEmpty() && text != u"0";
    }
    case QMetaType::QVariantList:
        return !value.toList().isEmpty();
    case QMetaType::QStringList:
        return !value.toStringList().isEmpty();
    case QMetaType::QVariantMap:
        return !value.toMap().isEmpty();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble() != 0;
    default:
        // Types not listed, such as dates, are true simply by being there.
        return true;
    }
}

const QRegularExpression &placeholderPattern()
{
    // Names consist of ASCII letters, digits, underscores and dots. Anything else between the
    // braces, such as {{a-b}}, is no placeholder and prints as written.
    static const QRegularExpression pattern(QStringLiteral(R"(\{\{\s*([\w.]+)\s*\}\})"));
    return pattern;
}

QString fill(const QString &text, const Scopes &scopes)
{
    if (!text.contains(u"{{"))
        return text;
    QString out;
    qsizetype last = 0;
    auto it = placeholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        // Copies the text between two placeholders. In "Sum: {{ total }} SAR" with 12.5 as the
        // total, the pieces are "Sum: ", "12.5" and, after the loop, " SAR". Filled values are not
        // searched again, so braces in the data print as they are.
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += textForm(lookup(scopes, match.capturedView(1)));
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

Align alignOf(const QString &value)
{
    if (value == u"center")
        return Align::center;
    // "right" is another word for end, so on a right-to-left page it means the left side. "left"
    // and unknown words give start.
    if (value == u"end" || value == u"right")
        return Align::end;
    return Align::start;
}

TextSize sizeOf(const QString &value)
{
    if (value == u"small")
        return TextSize::small;
    if (value == u"large")
        return TextSize::large;
    if (value == u"xlarge")
        return TextSize::xlarge;
    return TextSize::normal;
}

// Infinite or NaN values would make page heights meaningless, so they count as unreadable.
double numberOf(const QString &value, double fallback)
{
    bool ok = false;
    // Takes a decimal point whatever the system language; a value with a unit, such as "80px", is
    // unreadable and gives the fallback.
    const double number = value.trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

double fractionOf(const QString &value)
{
    QString text = value.trimmed();
    const bool percent = text.endsWith(u'%');
    if (percent)
        text.chop(1);
    bool ok = false;
    double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        number = 50;
    // "40%", "40" and "0.4" all give 0.4, and a plain "1" is the full width, while "1%" is raised
    // to 0.05. An unreadable value was set to 50 and becomes 0.5 either way.
    if (percent || number > 1)
        number /= 100;
    return std::clamp(number, 0.05, 1.0);
}

// Walks the tree once and appends blocks in document order. The step count runs over the whole
// walk, so each rendering needs a Filler of its own.
class Filler {
public:
    explicit Filler(RBlockList &out) : m_out(out) {}

    void walk(const Element &parent, Scopes &scopes)
    {
        for (const Element &element : parent.children) {
            // Nested loops over the same list multiply: without a bound a short template could
            // keep the till busy for ever.
            if (++m_steps > ReceiptTemplate::maxSteps)
                throw TemplateException(
                    QStringLiteral("The template repeats too much: more than %1 elements to lay out.")
                        .arg(ReceiptTemplate::maxSteps));
            handle(element, scopes);
        }
    }

private:
    // The fallback applies only to an absent attribute; one that is empty, or filled to nothing,
    // is passed on as empty text for the caller to interpret.
    static QString attr(const Element &element, QStringView key, const QString &fallback, const Scopes &scopes)
    {
        const QString *value = element.attribute(key);
        return fill(value ? *value : fallback, scopes);
    }

    void handle(const Element &e, Scopes &scopes)
    {
        const QString &name = e.name;
        if (name == u"text") {
            // Trimming comes before filling: the template's indentation goes, while spaces that
            // come with the data stay.
            m_out.push_back(std::make_shared<TextBlock>(
                fill(e.text.trimmed(), scopes), alignOf(attr(e, u"align", u"start"_qs, scopes)),
                sizeOf(attr(e, u"size", u"normal"_qs, scopes)), attr(e, u"bold", u"false"_qs, scopes) == u"true"));
        } else if (name == u"row") {
            const TextSize rowSize = sizeOf(attr(e, u"size", u"normal"_qs, scopes));
            const bool rowBold = attr(e, u"bold", u"false"_qs, scopes) == u"true";
            std::vector<RowCol> columns;
            columns.reserve(e.children.size());
            for (const Element &c : e.children) {
                RowCol column;
                column.text = fill(c.text.trimmed(), scopes);
                // Column attributes are taken as written, without placeholders. A number below 1
                // is kept here and raised to 1 by the renderer.
                if (const QString *flex = c.attribute(u"flex")) {
                    bool ok = false;
                    const int value = flex->toInt(&ok);
                    column.flex = ok ? value : 1;
                }
                const QString *align = c.attribute(u"align");
                column.align = align ? alignOf(*align) : Align::start;
                // Without these attributes, bold and size stay unset, and the renderer takes the
                // row's values instead.
                if (const QString *bold = c.attribute(u"bold"))
                    column.bold = *bold == u"true";
                if (const QString *size = c.attribute(u"size"))
                    column.size = sizeOf(*size);
                if (const QString *wrap = c.attribute(u"wrap"))
                    column.wrap = *wrap == u"true";
                columns.push_back(std::move(column));
            }
            m_out.push_back(std::make_shared<RowBlock>(std::move(columns), rowSize, rowBold));
        } else if (name == u"line") {
            m_out.push_back(std::make_shared<LineBlock>(attr(e, u"style", u"solid"_qs, scopes)));
        } else if (name == u"space") {
            m_out.push_back(std::make_shared<SpaceBlock>(numberOf(attr(e, u"height", u"16"_qs, scopes), 16)));
        } else if (name == u"feed") {
            // A line of feed is 30 dots, as high as the renderer's line of normal text; "2" gives
            // 60.
            m_out.push_back(std::make_shared<SpaceBlock>(numberOf(attr(e, u"lines", u"1"_qs, scopes), 1) * 30));
        } else if (name == u"image") {
            const QString src = attr(e, u"src", QString(), scopes);
            // An empty source after filling leaves the picture out, so a template can name one
            // that the data may lack; QR codes and barcodes work the same way.
            if (!src.isEmpty())
                m_out.push_back(std::make_shared<ImageBlock>(src, fractionOf(attr(e, u"width", u"50%"_qs, scopes)),
                                                             alignOf(attr(e, u"align", u"center"_qs, scopes))));
        } else if (name == u"qr") {
            const QString data = attr(e, u"data", QString(), scopes);
            if (!data.isEmpty())
                m_out.push_back(std::make_shared<QrBlock>(data, fractionOf(attr(e, u"size", u"40%"_qs, scopes)),
                                                          alignOf(attr(e, u"align", u"center"_qs, scopes))));
        } else if (name == u"barcode") {
            const QString data = attr(e, u"data", QString(), scopes);
            if (!data.isEmpty())
                m_out.push_back(std::make_shared<BarcodeBlock>(data, attr(e, u"type", u"code128"_qs, scopes),
                                                               numberOf(attr(e, u"height", u"80"_qs, scopes), 80),
                                                               alignOf(attr(e, u"align", u"center"_qs, scopes))));
        } else if (name == u"cut") {
            m_out.push_back(CutBlock::instance());
        } else if (name == u"drawer") {
            m_out.push_back(DrawerBlock::instance());
        } else if (name == u"each") {
            // The attribute is a bare path, not a placeholder. A missing value, or one that is not
            // a list, repeats nothing.
            const QVariant list = lookup(scopes, *e.attribute(u"in"));
            if (!isList(list))
                return;
            const QVariantList items = list.toList();
            for (const QVariant &item : items) {
                // The keys of a map item become names of their own and hide outer ones of the same
                // name. Any other item is reached as "value": the list "a", "b" around
                // <text>{{value}}</text> gives two lines.
                const QVariantMap own = item.typeId() == QMetaType::QVariantMap
                                            ? item.toMap()
                                            : QVariantMap{{QStringLiteral("value"), item}};
                // The stack holds a pointer to this local map, so it must be taken off again
                // before the round ends.
                scopes.push_back(&own);
                walk(e, scopes);
                scopes.pop_back();
            }
        } else if (name == u"if") {
            QString test = e.attribute(u"test")->trimmed();
            const bool negated = test.startsWith(u'!');
            if (negated)
                test = test.mid(1).trimmed();
            // The comparison works as an exclusive or: for "!paid" with paid false, false != true
            // holds and the content is used.
            if (truthy(lookup(scopes, test)) != negated)
                walk(e, scopes);
        }
        // A nested <receipt> or a stray <col> produces nothing.
    }

    RBlockList &m_out;
    qsizetype m_steps = 0;
};

} // namespace

// The pointer leads into the element and lasts as long as it does. Null means the attribute is
// absent, which differs from one that is empty.
const QString *ReceiptTemplate::Element::attribute(QStringView key) const
{
    for (const auto &[name, value] : attributes) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

ReceiptTemplate ReceiptTemplate::parse(const QString &xml)
{
    auto root = std::make_shared<Element>(readTree(xml));
    if (root->name != u"receipt")
        throw TemplateException(u"The root element must be <receipt>, not <"_qs + root->name + u">."_qs);
    validate(*root);
    const QString *dir = root->attribute(u"dir");
    // The value is not checked here; "auto" is left for ReceiptRenderer::forPaper(), which decides
    // by the language.
    QString direction = dir ? *dir : u"auto"_qs;
    return ReceiptTemplate(std::move(root), std::move(direction));
}

RBlockList ReceiptTemplate::render(const QVariantMap &data) const
{
    RBlockList blocks;
    // Holds only a pointer to the caller's data, which is enough as the scopes end with this call.
    // The blocks receive filled texts, and the tree is left unchanged for the next rendering.
    Scopes scopes{&data};
    Filler(blocks).walk(*m_root, scopes);
    return blocks;
}

} // namespace zarvo
