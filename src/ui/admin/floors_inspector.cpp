/*
 * Shows the properties of one table and turns clicks into callbacks; it never changes a draft
 * itself. The constructor builds the controls without their texts, retranslate fills in the
 * wording, and setTable fills in the values and the chosen marks. A click therefore shows no
 * effect until the owner has edited its draft and called setTable again. Steppers, captions and
 * value labels share the index order of kSteppers, while the swatches share that of
 * FloorDrafts::colorChoices.
 */
#include "ui/admin/floors_inspector.h"

#include "l10n/app_localizations.h"
#include "look/odoo_color.h"
#include "ui/approval/dialog_parts.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/common_controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <iterator>

namespace zarvo {

namespace {

// The rows appear in this order, and the position is also the index into m_captions and m_values,
// which hold four entries each.
constexpr std::array<TableStepper, 4> kSteppers = {TableStepper::number, TableStepper::guests, TableStepper::width,
                                                   TableStepper::height};

// The key names the value label; with .minus or .plus added it names the two buttons beside it.
QString stepperKey(TableStepper stepper)
{
    switch (stepper) {
    case TableStepper::number:
        return QStringLiteral("designer.number");
    case TableStepper::guests:
        return QStringLiteral("designer.guests");
    case TableStepper::width:
        return QStringLiteral("designer.width");
    case TableStepper::height:
        return QStringLiteral("designer.height");
    }
    return {};
}

QString stepperCaption(const AppLocalizations &l10n, TableStepper stepper)
{
    switch (stepper) {
    case TableStepper::number:
        return l10n.text(QStringLiteral("Table number"), QStringLiteral("رقم الطاولة"));
    case TableStepper::guests:
        return l10n.text(QStringLiteral("Guests"), QStringLiteral("الضيوف"));
    case TableStepper::width:
        return l10n.text(QStringLiteral("Width"), QStringLiteral("العرض"));
    case TableStepper::height:
        return l10n.text(QStringLiteral("Height"), QStringLiteral("الارتفاع"));
    }
    return {};
}

// Sizes are rounded for display only: a width of 92.5 shows as 93 while the draft keeps its
// fraction, and a plus step then gives 102.5, shown as 103.
QString shownValue(const TableDraft &table, TableStepper stepper)
{
    switch (stepper) {
    case TableStepper::number:
        return QString::number(table.number);
    case TableStepper::guests:
        return QString::number(table.seats);
    case TableStepper::width:
        return QString::number(std::llround(table.width));
    case TableStepper::height:
        return QString::number(std::llround(table.height));
    }
    return {};
}

// A round stepper button with its sign.
QPushButton *stepButton(const QString &key, bool plus)
{
    auto *button = makeButton(ButtonKind::tonal, key, plus ? QStringLiteral("+") : QStringLiteral("−"));
    // The button shows a typographic minus, while its accessible name uses the plain hyphen.
    button->setAccessibleName(plus ? QStringLiteral("+") : QStringLiteral("-"));
    // Without padding or a minimum height the 18-pixel sign has the whole 36 by 36 button to
    // itself.
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0; min-height: 0; font-size: 18px; }"));
    button->setFixedSize(36, 36);
    return button;
}

// The bin picture of "Remove table", drawn in the given colour.
QIcon binIcon(const QColor &color, qreal ratio)
{
    // Sized in device pixels: at a ratio of 2 this is 36 by 36. Once the ratio is set on the
    // pixmap, the painter works in the 18 by 18 coordinates used below, so it has to be set before
    // the painter opens.
    QPixmap pixmap(QSize(18, 18) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(3, 4.5), QPointF(15, 4.5));
    painter.drawLine(QPointF(7, 4.5), QPointF(7.5, 2.5));
    painter.drawLine(QPointF(7.5, 2.5), QPointF(10.5, 2.5));
    painter.drawLine(QPointF(10.5, 2.5), QPointF(11, 4.5));
    QPainterPath body;
    body.moveTo(4.5, 4.5);
    body.lineTo(5.5, 15.5);
    body.lineTo(12.5, 15.5);
    body.lineTo(13.5, 4.5);
    painter.drawPath(body);
    painter.drawLine(QPointF(7.5, 7.5), QPointF(7.8, 13));
    painter.drawLine(QPointF(10.5, 7.5), QPointF(10.2, 13));
    return QIcon(pixmap);
}

// The name of the colour choice at `index` (FloorDrafts::colorChoices, in their order).
QString swatchName(const AppLocalizations &l10n, int index)
{
    struct Name {
        const char16_t *english;
        const char16_t *arabic;
    };
    // Has to follow the order of FloorDrafts::colorChoices entry by entry; a colour moved there
    // without its name here would be announced wrongly.
    static constexpr Name names[] = {{u"Green", u"أخضر"},  {u"Red", u"أحمر"},  {u"Purple", u"بنفسجي"},
                                     {u"Yellow", u"أصفر"}, {u"Blue", u"أزرق"}, {u"Grey", u"رمادي"}};
    // A colour beyond the named ones gets a number counted from 1, so index 6 reads "Colour 7".
    if (index < 0 || index >= int(std::size(names)))
        return l10n.text(QStringLiteral("Colour %1").arg(index + 1), QStringLiteral("اللون %1").arg(index + 1));
    return l10n.text(QString::fromUtf16(names[index].english), QString::fromUtf16(names[index].arabic));
}

} // namespace

ColorSwatch::ColorSwatch(const QString &color, QWidget *parent) : QAbstractButton(parent), m_color(color)
{
    setFixedSize(30, 30);
    setCursor(Qt::PointingHandCursor);
}

void ColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn one pixel inside the widget, which leaves room for the outline and its smoothed edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    // A colour text that cannot be parsed is drawn in the theme's primary colour.
    painter.setBrush(parseOdooColor(m_color).value_or(appThemeInForce().colors.primary));
    painter.drawEllipse(box);
    if (m_chosen) {
        painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The mark is laid out from the centre: in the 30-pixel swatch that is (15, 15), so it
        // runs from (9, 15.5) through (13.2, 19.5) to (21, 11).
        const QPointF c = box.center();
        QPainterPath check;
        check.moveTo(c + QPointF(-6, 0.5));
        check.lineTo(c + QPointF(-1.8, 4.5));
        check.lineTo(c + QPointF(6, -4));
        // drawPath fills open paths too, so the swatch's brush is taken off before the stroke.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    }
}

void ColorSwatch::setChosen(bool chosen)
{
    // Setting the same state again costs no repaint, which matters because setTable passes over
    // the whole row after an edit.
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    update();
}

// The callbacks are called without a check, so the owner has to supply all four.
FloorsInspector::FloorsInspector(Callbacks callbacks, QWidget *parent)
    : QFrame(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("designer.inspector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    for (std::size_t i = 0; i < kSteppers.size(); ++i) {
        const TableStepper stepper = kSteppers[i];
        const QString key = stepperKey(stepper);
        m_captions[i] = new QLabel;
        m_captions[i]->setProperty("kind", QStringLiteral("hint"));
        column->addWidget(m_captions[i]);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        QPushButton *minus = stepButton(key + QStringLiteral(".minus"), false);
        QPushButton *plus = stepButton(key + QStringLiteral(".plus"), true);
        m_values[i] = new QLabel;
        m_values[i]->setObjectName(key);
        m_values[i]->setAlignment(Qt::AlignCenter);
        QFont bold = m_values[i]->font();
        bold.setBold(true);
        bold.setPixelSize(17);
        m_values[i]->setFont(bold);
        // The stepper is captured by value, because the loop variable is gone by the time of a
        // click.
        connect(minus, &QPushButton::clicked, this, [this, stepper] { m_callbacks.step(stepper, false); });
        connect(plus, &QPushButton::clicked, this, [this, stepper] { m_callbacks.step(stepper, true); });
        row->addWidget(minus);
        // The value takes the spare width, which keeps the two buttons at the ends of the row.
        row->addWidget(m_values[i], 1);
        row->addWidget(plus);
        column->addLayout(row);
    }

    auto *shapes = new QHBoxLayout;
    shapes->setSpacing(0);
    m_square = dialog_parts::choice(QStringLiteral("designer.shape.square"), QString());
    m_round = dialog_parts::choice(QStringLiteral("designer.shape.round"), QString());
    // "square" and "round" are the stored shape values and stay the same in both languages; the
    // visible words come from retranslate.
    connect(m_square, &QPushButton::clicked, this, [this] { m_callbacks.shape(QStringLiteral("square")); });
    connect(m_round, &QPushButton::clicked, this, [this] { m_callbacks.shape(QStringLiteral("round")); });
    shapes->addWidget(m_square, 1);
    shapes->addWidget(m_round, 1);
    column->addSpacing(4);
    column->addLayout(shapes);

    auto *swatches = new QHBoxLayout;
    swatches->setSpacing(8);
    const QStringList &choices = FloorDrafts::colorChoices();
    for (int i = 0; i < choices.size(); ++i) {
        auto *swatch = new ColorSwatch(choices[i]);
        swatch->setObjectName(QStringLiteral("designer.color.%1").arg(i));
        // Passes on the stored colour text itself, the same text setTable later compares to mark
        // the swatch.
        connect(swatch, &QAbstractButton::clicked, this, [this, color = choices[i]] { m_callbacks.color(color); });
        swatches->addWidget(swatch);
        m_swatches.push_back(swatch);
    }
    swatches->addStretch(1);
    column->addSpacing(4);
    column->addLayout(swatches);

    // The stretch takes the spare height, so "Remove table" sits at the bottom.
    column->addStretch(1);
    m_remove = makeButton(ButtonKind::outlined, QStringLiteral("designer.remove"), QString());
    connect(m_remove, &QPushButton::clicked, this, [this] { m_callbacks.remove(); });
    column->addWidget(m_remove);
    // Comes last because it writes to the controls made above, which have no texts until now. The
    // value labels stay empty until the first setTable.
    retranslate();
}

void FloorsInspector::setTable(const TableDraft &table)
{
    for (std::size_t i = 0; i < kSteppers.size(); ++i)
        m_values[i]->setText(shownValue(table, kSteppers[i]));
    // Any shape other than "round" counts as square, so one of the two buttons is marked whatever
    // the draft holds.
    dialog_parts::setChosen(m_square, table.shape != QLatin1String("round"));
    dialog_parts::setChosen(m_round, table.shape == QLatin1String("round"));
    // Compared as text, not as colour: "#35d374" marks no swatch although it equals
    // rgb(53,211,116). A table without a colour marks none either.
    for (ColorSwatch *swatch : m_swatches)
        swatch->setChosen(table.color && *table.color == swatch->color());
}

void FloorsInspector::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    for (std::size_t i = 0; i < kSteppers.size(); ++i) {
        m_captions[i]->setText(stepperCaption(l10n, kSteppers[i]));
        // The value is announced by its caption, read back from the label, so the caption has to
        // be set first.
        m_values[i]->setAccessibleName(m_captions[i]->text());
    }
    const QString square = l10n.text(QStringLiteral("Square"), QStringLiteral("مربع"));
    const QString round = l10n.text(QStringLiteral("Round"), QStringLiteral("دائري"));
    m_square->setText(square);
    m_square->setAccessibleName(square);
    m_round->setText(round);
    m_round->setAccessibleName(round);
    const QString remove = l10n.text(QStringLiteral("Remove table"), QStringLiteral("إزالة الطاولة"));
    m_remove->setText(remove);
    m_remove->setAccessibleName(remove);
    // Drawn anew here with the theme's error colour and the widget's pixel ratio of the moment.
    m_remove->setIcon(binIcon(appThemeInForce().colors.error, devicePixelRatioF()));
    // A swatch is announced and hinted by the name of its colour, never by its stored value.
    for (std::size_t i = 0; i < m_swatches.size(); ++i) {
        const QString colour = swatchName(l10n, int(i));
        m_swatches[i]->setAccessibleName(colour);
        m_swatches[i]->setToolTip(colour);
    }
}

} // namespace zarvo
