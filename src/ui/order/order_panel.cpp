/*
 * Shows one order's lines, totals and its kitchen and pay buttons, and turns presses on a line
 * into writes of the sales engine. Data comes in one way: the watched lines, kitchen record,
 * settings and till mode reach showLines and refreshTotals through their changed signals, and the
 * order itself arrives through setOrder. A press does not touch the rows; it writes through the
 * run function given to the panel, and the watched lines bring the result back. Actions that may
 * wait for a printer, a dialog or an approval are coroutines, which check after the wait that
 * their widget is still shown before they use it again.
 */
#include "ui/order/order_panel.h"

#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "look/shortcuts.h"
#include "printing/print_service.h"
#include "root/app_scope.h"
#include "ui/approval/approval_details.h"
#include "ui/approval/authorize.h"
#include "ui/approval/dialog_parts.h"
#include "ui/payment/payment_screen.h"
#include "ui/widgets/amount_reader.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/money_guard.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/row_cursor.h"
#include "ui/widgets/row_list.h"
#include "ui/widgets/screen_flow.h"
#include "ui/widgets/snack_bar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zarvo {

namespace parts = dialog_parts;

namespace {

// The product rows and the service charge row fix their totals to this one width, so the amounts
// stand in one column whatever their length.
constexpr int kTotalWidth = 74;
// A line's "−" and "+" and the room above and below them: no line's row is lower than these make it.
constexpr int kSignSize = 34;
constexpr int kRowPadding = 8;
// 34 + 2 * 8 gives 50, the figure the panel's constructor hands to the RowList.
constexpr int kLowestRow = kSignSize + 2 * kRowPadding;
// The shapes of the rows the list tells apart before it makes them: rows of one shape are of one height.
enum RowShape { kPlainRow, kNotedRow, kServiceRow };
constexpr double kSameAmount = 0.0001;
// Quantities are doubles, so runShowingLine looks for a difference beyond this rather than for
// inequality when it searches for the line a write has changed.
constexpr double kSameQty = 1e-9;
const QString kMinus = QString(QChar(0x2212));

// The size is relative to the label's default font and is left alone for 0. A delta needs a font
// sized in points, as Qt reports a point size of -1 for one sized in pixels. The label has no
// parent until a layout takes it in.
QLabel *styledLabel(const QString &text, bool bold, bool italic = false, qreal pointDelta = 0)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setBold(bold);
    font.setItalic(italic);
    if (pointDelta != 0)
        font.setPointSizeF(font.pointSizeF() + pointDelta);
    label->setFont(font);
    return label;
}

// The mark in front of a line the kitchen has not had: a small badge in the primary colour of the theme in force.
class UnsentBadge : public QWidget {
public:
    static constexpr int size = 18;

    explicit UnsentBadge(QWidget *parent) : QWidget(parent) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read at every paint and kept nowhere, so the badge takes the colours of a new theme with
        // its next repaint.
        const ColorScheme &colors = appThemeInForce().colors;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.primary);
        painter.drawEllipse(QRectF(0, 0, size, size));
        // A four-pointed spark: "new".
        const qreal c = size / 2.0;
        // For a size of 18 the centre is 9, the tips lie 5.76 from it and the inner corners 1.62
        // off both axes. The outline starts at the top tip (9, 3.24), goes in to (10.62, 7.38) and
        // on clockwise; the corners lie well inside the line from tip to tip, which gives the
        // pointed shape.
        const qreal r = size * 0.32;
        const qreal w = size * 0.09;
        QPolygonF spark;
        spark << QPointF(c, c - r) << QPointF(c + w, c - w) << QPointF(c + r, c) << QPointF(c + w, c + w)
              << QPointF(c, c + r) << QPointF(c - w, c + w) << QPointF(c - r, c) << QPointF(c - w, c - w);
        painter.setBrush(colors.onPrimary);
        painter.drawPolygon(spark);
    }
};

// A line's "−" or "+". It is drawn as `look` draws, an outlined button of its size and font that is never shown:
// a button under the application's style sheet costs a few times what this plain one does to make and to style,
// and a long bill has two per line.
class SignButton : public QAbstractButton {
public:
    // `look` is borrowed, not owned, and is read again at every paint, so it has to outlive the
    // painting of each button made from it. The panel keeps one for all its rows.
    SignButton(const QString &sign, const QPushButton *look, QWidget *parent) : QAbstractButton(parent), m_look(look)
    {
        setText(sign);
        // The look's sizes and font once styled (the style sheet's least height for a button outgrows its fixed
        // size), so the layout places it as it would the look.
        m_look->ensurePolished();
        setMinimumSize(m_look->minimumSize());
        setMaximumSize(m_look->maximumSize());
        setFont(m_look->font());
        // A press leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        // Takes the rectangle and the enabled and hover state from this button; the palette and,
        // through the last argument of drawControl, the widget whose style sheet rules apply come
        // from the look.
        option.initFrom(this);
        option.palette = m_look->palette();
        option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
        option.text = text();
        style()->drawControl(QStyle::CE_PushButton, &option, &painter, m_look);
    }

private:
    const QPushButton *m_look;
};

// A label of a line's row, made in the row, drawing plain text (names and notes are shown as typed); bold or
// italic in a font of its own, which a change of theme keeps. A name or a note may be longer than the panel is
// wide: it ends in "…" there (the line's editor shows it whole), so that the row's buttons and total keep their place.
QLabel *rowLabel(QWidget *row, const QString &key, bool bold, bool italic = false, bool givesWay = false)
{
    QLabel *label = givesWay ? new ElidedLabel(3, row) : new QLabel(row);
    label->setObjectName(key);
    // By default QLabel guesses the format, and a name holding something like "<b>" would be drawn
    // as markup.
    label->setTextFormat(Qt::PlainText);
    if (bold || italic) {
        QFont font = label->font();
        font.setBold(bold);
        font.setItalic(italic);
        label->setFont(font);
    }
    return label;
}

// Texts change only where they differ: a label given its own text again would still be laid out anew.
void setShownText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

// Sets the accessible name and, with `tip`, the tooltip of the same words. The comparison spares
// assistive tools a name-changed event on each refresh that changes nothing.
void setShownName(QWidget *widget, const QString &name, bool tip = false)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
    if (tip && widget->toolTip() != name)
        widget->setToolTip(name);
}

// The language handed to the print service. There are two, so whatever is not English counts as
// Arabic.
QString languageCode(const QWidget *context)
{
    return AppLocalizations::of(context).isEnglish() ? QStringLiteral("en") : QStringLiteral("ar");
}

// A widget outside a till's window is a programming error and is thrown as logic_error, the kind
// sendOrderToKitchen passes on instead of showing. Callers get a reference and need no null check.
AppScope &scopeOf(QWidget *context)
{
    AppScope *scope = AppScope::of(context);
    if (!scope)
        throw std::logic_error("the order screen's controls belong to a till's window");
    return *scope;
}

} // namespace

// The dark tint is the primary colour at 18% opacity, so what lies beneath shows through; the
// light one is opaque, its leading FF being the alpha. paintEvent therefore fills with this first
// and lays the pressed shade over it.
QColor unsentLineColor()
{
    const ColorScheme &colors = appThemeInForce().colors;
    if (colors.dark) {
        QColor tint = colors.primary;
        tint.setAlphaF(0.18);
        return tint;
    }
    return QColor::fromRgba(0xFFFFF8E1);
}

// The order is taken by value: the coroutine goes on after its caller has returned, and a
// reference could be left dangling at the first wait. Every outcome ends in one message, except a
// logic_error, which passes through.
QCoro::Task<> sendOrderToKitchen(QWidget *context, LocalOrder order)
{
    QPointer<QWidget> screen(context);
    AppScope &scope = scopeOf(context);
    const AppLocalizations &l10n = AppLocalizations::of(context);
    const bool english = l10n.isEnglish();
    const auto text = [english](const QString &en, const QString &ar) { return english ? en : ar; };
    QString message;
    try {
        QCoro::Task<PrintReport> send = scope.printService().sendToKitchen(order.uuid, languageCode(context));
        const PrintReport report = co_await std::move(send);
        QStringList parts;
        // A failure hides the success: if some jobs printed and two failed as A and B, the first
        // line reads "Printing failed: A; B". The notes, if there are any, follow on a line of
        // their own, and "Nothing new" stands only when there is neither a result nor a note.
        if (!report.failed.isEmpty())
            parts << text(u"Printing failed: "_qs, u"فشلت الطباعة: "_qs) + report.failed.join(u"; "_qs);
        else if (!report.printed.isEmpty())
            parts << text(u"Sent to the kitchen"_qs, u"أُرسل إلى المطبخ"_qs);
        if (const QString notes = kitchenNotesText(l10n, report); !notes.isEmpty())
            parts << notes;
        if (parts.isEmpty())
            parts << text(u"Nothing new for the kitchen"_qs, u"لا جديد للمطبخ"_qs);
        message = parts.join(u'\n');
    } catch (const NoPrinterException &) {
        message = text(u"No kitchen printer is set up (Admin panel › Printers)."_qs,
                       u"لا توجد طابعة مطبخ (لوحة الإدارة › الطابعات)."_qs);
    } catch (const KitchenNotSentException &failure) {
        message = errorText(l10n, failure);
    } catch (const std::logic_error &) {
        // Handlers are tried in order, so this one has to stand before std::exception, its base.
        // Below it, a programming error would be shown to the cashier as a printing failure.
        throw;
    } catch (const std::exception &failure) {
        message = text(u"Printing failed: "_qs, u"فشلت الطباعة: "_qs) + QString::fromUtf8(failure.what());
    }
    // The wait for the printer may outlast the screen. The sending is over by now, so only the
    // message is dropped.
    if (!stillShown(screen))
        co_return;
    showSnack(screen, message);
}

// Gives whether the quantity was written: false when the approval was denied, the screen went away
// or `run` refused the write. Raising a quantity goes straight to the write; lowering it asks
// first. All arguments but the widget are copies, because they are used again after the wait.
QCoro::Task<bool> changeLineQty(QWidget *context, LocalOrder order, LocalOrderLine line, double newQty, OrderRun run)
{
    QPointer<QWidget> screen(context);
    AppScope &scope = scopeOf(context);
    if (newQty < line.qty) {
        // Decides which approval is asked for: lowering a line from 3 to 2 is removeSentLine when
        // that takes back something the kitchen has been sent, otherwise removeLine.
        const bool takesBack = scope.sellService().takesBackSentItems(line.uuid, newQty);
        if (!stillShown(screen))
            co_return false;
        AuthorizeOptions options;
        // The approval shows no quantity below 0: one less than 0.5 is described as a change to 0,
        // while setQty is given -0.5.
        options.detail = approval_details::qtyChange(line.qty, std::max(newQty, 0.0), line.productName);
        options.orderName = order.name;
        QCoro::Task<bool> asking =
            authorize(context, takesBack ? PosAction::removeSentLine : PosAction::removeLine, std::move(options));
        const bool allowed = co_await std::move(asking);
        if (!allowed || !stillShown(screen))
            co_return false;
    }
    SellService &sell = scope.sellService();
    const QString lineUuid = line.uuid;
    co_return run([&sell, lineUuid, newQty] { sell.setQty(lineUuid, newQty); });
}

// ---- One line -----------------------------------------------------------------------------------------------

OrderLineRow::OrderLineRow(const LocalOrderLine &line, bool unsent, const QString &currencySymbol,
                           const QPushButton *signLook, QWidget *parent)
    : QAbstractButton(parent), m_line(line)
{
    // The object names are built from the product once and never renamed, which is one reason why
    // showLines replaces a row whose line now has another product. Two lines of one product have
    // rows with the same names.
    const QString key = QStringLiteral("line.%1").arg(line.productId);
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // As narrow as the panel: a long name or note gives way, never the buttons and total.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, kRowPadding, 10, kRowPadding);
    row->setSpacing(6);
    m_texts = new QVBoxLayout;
    m_texts->setSpacing(2);
    m_name = rowLabel(this, key + u".name"_qs, true, false, true);
    m_texts->addWidget(m_name);
    m_detail = rowLabel(this, key + u".detail"_qs, false);
    m_detail->setProperty("kind", u"hint"_qs);
    m_texts->addWidget(m_detail);
    // The texts take all the spare width, which keeps the buttons and the total at the trailing
    // edge.
    row->addLayout(m_texts, 1);

    m_minus = new SignButton(kMinus, signLook, this);
    m_minus->setObjectName(key + u".minus"_qs);
    m_plus = new SignButton(u"+"_qs, signLook, this);
    m_plus->setObjectName(key + u".plus"_qs);
    m_qty = rowLabel(this, key + u".qty"_qs, true);
    m_qty->setAlignment(Qt::AlignCenter);
    // Keeps the two buttons from shifting while the quantity moves between short numbers.
    m_qty->setMinimumWidth(26);
    row->addWidget(m_minus);
    row->addWidget(m_qty);
    row->addWidget(m_plus);
    m_total = rowLabel(this, key + u".total"_qs, true);
    m_total->setFixedWidth(kTotalWidth);
    m_total->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addWidget(m_total);
    // Comes last because it fills the labels made above and may insert the badge into the finished
    // layout.
    setLine(line, unsent, currencySymbol);
}

// Brings the row in line with `line` and may be called any number of times. The badge and the note
// label are made when first needed, then hidden and shown again rather than deleted, so a plain
// line never pays for them.
void OrderLineRow::setLine(const LocalOrderLine &line, bool unsent, const QString &currencySymbol)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_line = line;
    if (unsent && !m_badge) {
        m_badge = new UnsentBadge(this);
        m_badge->setObjectName(QStringLiteral("line.unsent.%1").arg(line.productId));
        // The cast holds because the constructor gives the row a QHBoxLayout. Index 0 puts the
        // badge in front of the texts.
        static_cast<QHBoxLayout *>(layout())->insertWidget(0, m_badge, 0, Qt::AlignTop);
    }
    // The tint is drawn by paintEvent and belongs to no child, so a change of the flag alone would
    // not repaint it.
    if (unsent != m_unsent) {
        m_unsent = unsent;
        update();
    }
    if (m_badge) {
        m_badge->setVisible(unsent);
        setShownName(m_badge, l10n.text(u"Not sent to the kitchen yet"_qs, u"لم يُرسل إلى المطبخ بعد"_qs), true);
    }
    setShownName(this, line.productName);
    setShownName(m_minus, l10n.text(u"Less"_qs, u"أقل"_qs), true);
    setShownName(m_plus, l10n.text(u"More"_qs, u"أكثر"_qs), true);
    setShownText(m_name, line.productName);
    // Reads as quantity × unit price; a 10% discount adds two spaces and "−10%". A discount of 0
    // adds nothing.
    QString detail = qty(line.qty) + u" × "_qs + money(line.priceUnit, currencySymbol);
    if (line.discount > 0)
        detail += u"  "_qs + kMinus + qty(line.discount) + u"%"_qs;
    setShownText(m_detail, numberText(detail));
    // A missing note and an empty one are the same here and in showLines, which picks the row's
    // shape by the same test; the two have to agree, as rows of one shape share one height.
    const bool noted = line.note && !line.note->isEmpty();
    if (noted && !m_note) {
        m_note = rowLabel(this, objectName() + u".note"_qs, false, true, true);
        m_texts->addWidget(m_note);
    }
    if (m_note) {
        // A note that was taken away is emptied as well as hidden, so no old text stays in the
        // label.
        setShownText(m_note, noted ? u"✎ "_qs + *line.note : QString());
        m_note->setVisible(noted);
    }
    setShownText(m_qty, qty(line.qty));
    setShownText(m_total, moneyText(line.subtotalIncl, currencySymbol));
}

// The order of drawing matters: the tint lies beneath, the pressed shade, at 8% opacity, lets it
// show through, and the dividing line comes last so that neither covers it.
void OrderLineRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const ColorScheme &colors = appThemeInForce().colors;
    if (m_unsent)
        painter.fillRect(rect(), unsentLineColor());
    if (isDown()) {
        QColor pressed = colors.onSurface;
        pressed.setAlphaF(0.08);
        painter.fillRect(rect(), pressed);
    }
    painter.setPen(QPen(colors.outlineVariant, 1));
    // height() - 1 is the last row of pixels inside the widget; a line at height() would be
    // clipped away.
    painter.drawLine(QPoint(0, height() - 1), QPoint(width(), height() - 1));
}

// ---- The service charge ---------------------------------------------------------------------------------------

ServiceLineRow::ServiceLineRow(QWidget *parent) : QWidget(parent)
{
    // A plain widget and not a button: the service charge cannot be pressed, edited or counted up
    // and down from the panel.
    setObjectName(QStringLiteral("line.service"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    m_name = styledLabel(QString(), false, true);
    m_name->setObjectName(QStringLiteral("line.service.name"));
    m_total = styledLabel(QString(), false, true);
    m_total->setObjectName(QStringLiteral("line.service.total"));
    m_total->setFixedWidth(kTotalWidth);
    m_total->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addWidget(m_name, 1);
    row->addWidget(m_total);
}

void ServiceLineRow::setLine(const LocalOrderLine &line, const QString &currencySymbol)
{
    m_line = line;
    QString name = line.productName;
    const QString english = u"Service charge"_qs;
    // Only the phrase itself is translated, so "Service charge 10%" keeps its " 10%". A name
    // without the phrase is shown as it is.
    if (const qsizetype at = name.indexOf(english); at >= 0)
        name.replace(at, english.size(), AppLocalizations::of(this).text(english, u"رسوم الخدمة"_qs));
    setShownText(m_name, name);
    setShownText(m_total, moneyText(line.subtotalIncl, currencySymbol));
}

// ---- The line editor --------------------------------------------------------------------------------------------

LineEditDialog::LineEditDialog(const LocalOrderLine &line, bool discountsAllowed, QWidget *parent) : QDialog(parent)
{
    // The dialog only collects text and writes nothing: editLine reads the fields once it has
    // closed, then asks for approvals and saves. Captions are left empty here and set in the
    // followLanguage callback at the end.
    setObjectName(QStringLiteral("line.edit"));
    setWindowTitle(line.productName);
    setAccessibleName(line.productName);
    setMinimumWidth(380);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(8);
    // In Arabic the heading reads from the right even when the name is Latin.
    auto *title = new QLabel;
    title->setProperty("kind", u"sectionTitle"_qs);
    title->setObjectName(QStringLiteral("line.edit.title"));
    column->addWidget(title);
    column->addSpacing(6);

    m_price = parts::field(column, QStringLiteral("line.price"), QString(), false, false);
    m_price->setInputMethodHints(m_price->inputMethodHints() | Qt::ImhFormattedNumbersOnly);
    m_price->setText(qty(line.priceUnit));
    // Each amount's note, right under it, says what a scan into it means.
    column->addWidget(guardMoneyField(m_price));
    // Without the field m_discount stays null, discountText gives nothing and editLine keeps the
    // discount the line already has.
    if (discountsAllowed) {
        m_discount = parts::field(column, QStringLiteral("line.discount"), QString(), false, false);
        m_discount->setInputMethodHints(m_discount->inputMethodHints() | Qt::ImhFormattedNumbersOnly);
        // No discount is shown as a blank field, and editLine takes a blank back as 0.
        m_discount->setText(line.discount > 0 ? qty(line.discount) : QString());
        column->addWidget(guardMoneyField(m_discount));
    }
    auto *noteLabel = new QLabel;
    m_note = new QLineEdit(line.note.value_or(QString()));
    m_note->setObjectName(QStringLiteral("line.note"));
    noteLabel->setBuddy(m_note);
    column->addWidget(noteLabel);
    column->addWidget(m_note);
    column->addSpacing(10);

    auto *buttons = new QHBoxLayout;
    QPushButton *remove = makeButton(ButtonKind::text, QStringLiteral("line.remove"), QString());
    remove->setStyleSheet(QStringLiteral("color: %1;").arg(appThemeInForce().colors.error.name()));
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("line.cancel"), QString());
    QPushButton *save = makeButton(ButtonKind::filled, QStringLiteral("line.save"), QString());
    save->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (QPushButton *button : {remove, cancel, save})
        parts::noDefault(button);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    // Closes with a result of its own and goes past accept(), so an unfinished amount does not
    // hold up a removal; editLine does not read the amounts in that case.
    connect(remove, &QPushButton::clicked, this, [this] { done(removeResult); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // accept is virtual, so this pointer to the base's method still reaches the override below and
    // its check of the amounts.
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    // Enter in a field saves, by the same way as the button. The discount field may be null.
    for (QLineEdit *edit : {m_price, m_discount, m_note}) {
        if (edit)
            connect(edit, &QLineEdit::returnPressed, this, &QDialog::accept);
    }
    // The callback outlives the constructor and its `line` reference, so the name is copied into
    // it. The widgets it holds by pointer belong to this dialog.
    followLanguage(this, [=, this, name = line.productName](const AppLocalizations &l10n) {
        // In Arabic the heading reads from the right even when the name is Latin.
        title->setText((l10n.isEnglish() ? QString() : QString(QChar(0x200F))) + name);
        parts::setFieldCaption(m_price, l10n.text(u"Unit price"_qs, u"سعر الوحدة"_qs));
        if (m_discount)
            parts::setFieldCaption(m_discount, l10n.text(u"Discount %"_qs, u"الخصم %"_qs));
        noteLabel->setText(l10n.text(u"Note"_qs, u"ملاحظة"_qs));
        m_note->setAccessibleName(noteLabel->text());
        setButtonText(remove, l10n.text(u"Remove"_qs, u"إزالة"_qs));
        setButtonText(cancel, l10n.text(u"Cancel"_qs, u"إلغاء"_qs));
        setButtonText(save, l10n.text(u"Save"_qs, u"حفظ"_qs));
    });
    m_price->setFocus();
    // With the price selected, the first digit typed replaces it.
    m_price->selectAll();
}

// Closes the dialog only when the amounts are ready. Otherwise it stays open, and the callback
// handed over comes back through this method, so the check runs again before anything is accepted.
void LineEditDialog::accept()
{
    if (amountsReadyToSave(this, [this] { accept(); }))
        QDialog::accept();
}

QString LineEditDialog::priceText() const
{
    return m_price->text();
}

// Nothing means that the field was not offered and the discount must stay; an empty text means
// that it was cleared and the discount becomes 0.
std::optional<QString> LineEditDialog::discountText() const
{
    if (!m_discount)
        return std::nullopt;
    return m_discount->text();
}

QString LineEditDialog::noteText() const
{
    return m_note->text();
}

// ---- The panel ------------------------------------------------------------------------------------------------

OrderPanel::OrderPanel(AppScope &scope, QString orderUuid, OrderRun run, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_orderUuid(std::move(orderUuid)), m_run(std::move(run))
{
    setObjectName(QStringLiteral("order.panel"));
    SellService &sell = m_scope.sellService();
    // The watched values are set up before anything else, because showLines, refreshTotals and
    // canPay use them without a null check, and the first two run before this constructor ends.
    m_lines = sell.watchLines(m_orderUuid);
    m_sent = sell.watchKitchenSent(m_orderUuid);
    m_settings = m_scope.posSettings();
    m_retail = m_scope.retailMode();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The notice of an empty bill stands above the rows.
    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("order.empty"));
    auto *emptyBox = new QVBoxLayout(m_empty);
    emptyBox->setContentsMargins(16, 48, 16, 16);
    emptyBox->setSpacing(12);
    emptyBox->addWidget(new AppIcon(AppIcons::chef, 56), 0, Qt::AlignHCenter);
    m_emptyText = new QLabel;
    m_emptyText->setProperty("kind", u"hint"_qs);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    emptyBox->addWidget(m_emptyText);
    // The one button that all the rows' "−" and "+" are drawn after. It is hidden, belongs to the
    // panel and has to exist before the first row is made.
    m_signLook = makeButton(ButtonKind::outlined, QString(), QString(), this);
    QFont sign = m_signLook->font();
    sign.setPointSizeF(sign.pointSizeF() + 4);
    sign.setBold(true);
    m_signLook->setFont(sign);
    m_signLook->setFixedSize(kSignSize, kSignSize);
    m_signLook->hide();
    // The list asks for a row by the line's uuid, and m_shownLines supplies the line. showLines
    // therefore fills that map before it hands over the items; an unknown uuid would give a row of
    // an empty line.
    m_list = new RowList(kLowestRow, [this](const QString &lineUuid, QWidget *box) {
        return makeRow(m_shownLines.value(lineUuid), box);
    });
    m_list->widget()->setObjectName(QStringLiteral("order.lines"));
    m_list->viewport()->setAutoFillBackground(false);
    m_list->widget()->setAutoFillBackground(false);
    m_list->setLead(m_empty);
    column->addWidget(m_list, 1);

    auto *totals = new QWidget;
    auto *grid = new QVBoxLayout(totals);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setSpacing(4);
    // The captions and amounts are references to the panel's pointers, so one call both makes the
    // two labels and stores them in their members.
    const auto totalRow = [grid](QLabel *&caption, QLabel *&amount, const QString &key, bool large) {
        auto *row = new QHBoxLayout;
        caption = styledLabel(QString(), large, false, large ? 4 : 0);
        amount = styledLabel(QString(), large, false, large ? 6 : 0);
        amount->setObjectName(key);
        amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        row->addWidget(caption, 1);
        row->addWidget(amount);
        grid->addLayout(row);
    };
    totalRow(m_subtotalCaption, m_subtotal, QStringLiteral("order.subtotal"), false);
    totalRow(m_taxesCaption, m_taxes, QStringLiteral("order.taxes"), false);
    totalRow(m_totalCaption, m_total, QStringLiteral("order.total"), true);
    grid->addSpacing(8);
    m_kitchen = makeButton(ButtonKind::tonal, QStringLiteral("order.kitchen"), QString());
    m_kitchen->setIcon(appIconOf(AppIcons::chef));
    m_kitchen->setMinimumHeight(48);
    connect(m_kitchen, &QPushButton::clicked, this, [this] {
        // Until setOrder has been called there is no order to send. The action gets its own copy,
        // as a later setOrder may replace m_order while it waits.
        if (m_order)
            startAction(this, sendOrderToKitchen(this, *m_order));
    });
    grid->addWidget(m_kitchen);
    m_pay = makeButton(ButtonKind::filled, QStringLiteral("order.pay"), QString());
    m_pay->setIcon(appIconOf(AppIcons::payments));
    connect(m_pay, &QPushButton::clicked, this, &OrderPanel::pay);
    grid->addWidget(m_pay);
    column->addWidget(totals);
    // The totals and the way to the kitchen and to pay stay in sight under any message.
    keepClearOfMessages(totals);

    // Any of the four can change both halves: the settings name the service product, the mode
    // hides the kitchen button and the unsent marks, and a bill of 0 can be paid only while it has
    // lines.
    for (const LiveBase *watched :
         std::initializer_list<const LiveBase *>{m_lines.get(), m_sent.get(), m_settings.get(), m_retail.get()})
        connect(watched, &LiveBase::changed, this, [this] {
            showLines();
            refreshTotals();
        });
    // The shortcut hints are part of the buttons' captions, so a changed shortcut needs the same
    // work as a changed language.
    connect(&m_scope.shortcuts(), &LiveBase::changed, this, &OrderPanel::retranslate);
    retranslate();
    showLines();
}

// Rows are refreshed only when their line or its unsent mark differs, and neither knows the
// currency. A new symbol therefore forces every row, after m_symbol is set, since the rows are
// filled from it.
void OrderPanel::setOrder(const LocalOrder &order, const QString &currencySymbol)
{
    const bool symbolChanged = currencySymbol != m_symbol;
    m_order = order;
    m_symbol = currencySymbol;
    if (symbolChanged)
        showLines(true);
    refreshTotals();
}

void OrderPanel::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_subtotalCaption->setText(l10n.text(u"Subtotal"_qs, u"المجموع"_qs));
    m_taxesCaption->setText(l10n.text(u"Taxes"_qs, u"الضرائب"_qs));
    m_totalCaption->setText(l10n.text(u"Total"_qs, u"الإجمالي"_qs));
    m_emptyText->setText(l10n.text(u"Tap products to add them"_qs, u"اضغط على المنتجات لإضافتها"_qs));
    const ShortcutSettings &shortcuts = m_scope.shortcuts().state();
    const QString kitchen =
        l10n.text(u"Send to kitchen"_qs, u"إرسال للمطبخ"_qs) + shortcutHint(shortcuts, ShortcutAction::sendToKitchen);
    m_kitchen->setText(kitchen);
    m_kitchen->setAccessibleName(kitchen);
    const QString pay = l10n.text(u"Pay"_qs, u"الدفع"_qs) + shortcutHint(shortcuts, ShortcutAction::pay);
    m_pay->setText(pay);
    m_pay->setAccessibleName(pay);
    refreshTotals();
}

void OrderPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The lines themselves are unchanged, so without `true` the rows would be skipped and
        // would keep their tips and the service charge's name in the old language.
        showLines(true);
    }
}

// The list's maker of rows. It goes by m_serviceProduct, m_unsent and m_symbol as they stand, so
// showLines sets the first two before the list can ask. A service row is returned before any press
// is connected.
QWidget *OrderPanel::makeRow(const LocalOrderLine &line, QWidget *box)
{
    if (m_serviceProduct && line.productId == *m_serviceProduct) {
        auto *row = new ServiceLineRow(box);
        row->setLine(line, m_symbol);
        return row;
    }
    auto *row = new OrderLineRow(line, m_unsent.contains(line.uuid), m_symbol, m_signLook, box);
    // The list's current row: Enter opens its editor, "-" and "+" change its quantity.
    bindRowKeys(row->minusButton(), {RowKey::less});
    bindRowKeys(row->plusButton(), {RowKey::more});
    // A row follows its line: its presses act on the line it shows at that moment.
    connect(row, &QAbstractButton::clicked, this, [this, row] { startAction(this, editLine(row->line())); });
    // `row` is captured bare because the signal comes from the row's own button, which does not
    // outlive it.
    connect(row->minusButton(), &QAbstractButton::clicked, this, [this, row] {
        if (!m_order)
            return;
        // The row's line, when it stays, stays in view.
        OrderRun showing = [self = QPointer<OrderPanel>(this)](const std::function<void()> &write) {
            // The write may come only after an approval, by which time the panel can be gone; it
            // is then not made and counts as refused.
            return self && self->runShowingLine(write);
        };
        // The lambda captures nothing and takes everything as arguments, which are copied into the
        // coroutine. Captures would live in the temporary lambda, which is destroyed at the end of
        // this statement while the coroutine may still be waiting.
        startAction(this, [](QWidget *context, LocalOrder order, LocalOrderLine line, OrderRun run) -> QCoro::Task<> {
            QCoro::Task<bool> change = changeLineQty(context, order, line, line.qty - 1, run);
            co_await std::move(change);
        }(this, *m_order, row->line(), std::move(showing)));
    });
    connect(row->plusButton(), &QAbstractButton::clicked, this, [this, row] {
        SellService &sell = m_scope.sellService();
        // A copy, because the rows follow the lines inside the write and the row's own line may
        // change under it. Raising needs no approval, so this runs to its end at once and the
        // lambda may hold references.
        const LocalOrderLine line = row->line();
        runShowingLine([&sell, &line] { sell.setQty(line.uuid, line.qty + 1); });
    });
    return row;
}

// Matches the rows to the watched lines: it works out the marks and shapes, refreshes or drops the
// rows already made, then gives the list its new items. With `everyRow` the rows whose line has
// not changed are filled again too. Values that have not arrived yet count as no lines, default
// settings and restaurant mode.
void OrderPanel::showLines(bool everyRow)
{
    const std::vector<LocalOrderLine> lines = m_lines->current().value_or(std::vector<LocalOrderLine>());
    const PosSettings settings = m_settings->current().value_or(PosSettings());
    const bool retail = m_retail->current().value_or(false);
    m_unsent.clear();
    // While the kitchen record has not arrived, no line is marked, rather than all of them for a
    // moment.
    if (!retail && m_sent->current())
        m_unsent = SellService::unsentLines(lines, *m_sent->current(), settings.serviceChargeProductId);
    m_empty->setVisible(lines.empty());
    m_serviceProduct = settings.serviceChargeProductId;
    m_shownLines.clear();
    std::vector<RowList::Item> items;
    items.reserve(lines.size());
    for (const LocalOrderLine &line : lines) {
        const bool service = m_serviceProduct && line.productId == *m_serviceProduct;
        const bool noted = line.note && !line.note->isEmpty();
        m_shownLines.insert(line.uuid, line);
        // The service charge keeps its own shape even with a note, as its row does not show one.
        items.push_back({line.uuid, service ? kServiceRow : noted ? kNotedRow : kPlainRow});
        QWidget *widget = m_list->row(line.uuid);
        // A line without a widget needs nothing more here: makeRow fills its row from the same
        // values when the list comes to it.
        if (!widget)
            continue;
        auto *row = dynamic_cast<OrderLineRow *>(widget);
        auto *serviceRow = dynamic_cast<ServiceLineRow *>(widget);
        // A row shows one kind of line of one product; a line that became another is shown by a new row.
        if (service ? !serviceRow : (!row || row->line().productId != line.productId)) {
            // Only the widget goes. The line is already among the items, so the list can have a
            // new row of the right kind made for it.
            m_list->letGo(line.uuid);
        } else if (serviceRow) {
            if (everyRow || !(serviceRow->line() == line))
                serviceRow->setLine(line, m_symbol);
        } else {
            const bool unsent = m_unsent.contains(line.uuid);
            // The unsent mark is compared apart because it is no part of the line: sending to the
            // kitchen changes it while the line stays equal.
            if (everyRow || !(row->line() == line) || row->unsent() != unsent)
                row->setLine(line, unsent, m_symbol);
        }
    }
    m_list->setItems(items);
}

// Runs a write and brings the line it touched into view, found by comparing quantities before and
// after. With A at 2 and B at 1, a "+" on B leaves A equal and B 1 apart, so B is revealed. A line
// that was removed matches nothing and the view stays. Gives false if the write was refused.
bool OrderPanel::runShowingLine(const std::function<void()> &write)
{
    QHash<QString, double> before;
    for (const LocalOrderLine &line : m_lines->current().value_or(std::vector<LocalOrderLine>()))
        before.insert(line.uuid, line.qty);
    // The lines are watched: the rows follow them inside the write.
    if (!m_run(write))
        return false;
    const auto service = m_settings->current().value_or(PosSettings()).serviceChargeProductId;
    for (const LocalOrderLine &line : m_lines->current().value_or(std::vector<LocalOrderLine>())) {
        // A service charge added or changed by the same write would otherwise draw the view away
        // from the line that was pressed.
        if (service && line.productId == *service)
            continue;
        const auto was = before.constFind(line.uuid);
        if (was == before.cend() || std::abs(*was - line.qty) > kSameQty) {
            // Its row is made now if the list has not come to it yet; the rows around it follow.
            m_list->reveal(line.uuid);
            break;
        }
    }
    return true;
}

void OrderPanel::refreshTotals()
{
    const double total = m_order ? m_order->amountTotal : 0.0;
    const double tax = m_order ? m_order->amountTax : 0.0;
    // The order carries the total with tax and the tax, and the subtotal is what is left: a total
    // of 115 with 15 of tax shows 100. Without an order all three are 0.
    m_subtotal->setText(moneyText(total - tax, m_symbol));
    m_taxes->setText(moneyText(tax, m_symbol));
    m_total->setText(moneyText(total, m_symbol));
    // Until the till mode is known the button is shown, as in restaurant mode.
    m_kitchen->setVisible(!m_retail->current().value_or(false));
    m_pay->setEnabled(canPay());
}

// Only a draft can be paid. A total above 0 is enough by itself; a total of 0 needs lines, so two
// items at 100% discount pass while an empty bill does not. A negative total is refused.
bool OrderPanel::canPay() const
{
    if (!m_order || m_order->state != u"draft"_qs)
        return false;
    if (m_order->amountTotal > 0)
        return true;
    // A sale whose lines are all given away is validated with no payment.
    return m_order->amountTotal == 0 && m_lines->current() && !m_lines->current()->empty();
}

void OrderPanel::pay()
{
    // Asked again here rather than trusting the button to be disabled. Without a navigator around
    // the panel nothing happens.
    if (!canPay())
        return;
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(new PaymentScreen(m_scope, m_orderUuid));
}

// Shows the editor for one line, then saves what was typed. All approvals, for the price, the
// discount and the note, are asked before the first write, so a denial at any of them leaves the
// line as it was. The line is a copy, because its row may change or go while the dialog is open.
QCoro::Task<> OrderPanel::editLine(LocalOrderLine line)
{
    QPointer<OrderPanel> self(this);
    if (!m_order)
        co_return;
    // Copies, since setOrder may replace both members during the waits below; the approvals then
    // still describe the order the editor was opened on.
    const LocalOrder order = *m_order;
    const QString symbol = m_symbol;
    // Until the settings have arrived the discount field is offered.
    const bool discounts = m_settings->current() ? m_settings->current()->discount : true;
    // The dialog is a child of the panel and may be destroyed with it, which the QPointer turns
    // into null.
    QPointer<LineEditDialog> dialog = new LineEditDialog(line, discounts, this);
    QCoro::Task<std::optional<int>> shown = awaitDialog(dialog);
    const std::optional<int> answer = co_await std::move(shown);
    // Gone with the screen (or the till's lock closed it): nothing to read.
    if (!dialog || !answer || !stillShown(self)) {
        // Deleting null does nothing, so this covers both a dialog already gone and one left over
        // from a missing answer.
        delete dialog.data();
        co_return;
    }
    // The texts are copied out before the dialog is deleted; nothing below reads from it.
    const QString priceText = dialog->priceText();
    const std::optional<QString> discountText = dialog->discountText();
    const QString noteText = dialog->noteText();
    delete dialog.data();
    if (*answer == LineEditDialog::removeResult) {
        // Removing is lowering to 0, so it passes the same approval as the "−" button.
        QCoro::Task<bool> removing = changeLineQty(this, order, line, 0, m_run);
        co_await std::move(removing);
        co_return;
    }
    if (*answer != QDialog::Accepted)
        co_return;

    const std::optional<Decimal> typedPrice = readAmount(priceText);
    // A price that cannot be read keeps the old one, while a blank or unreadable discount means 0.
    // Clearing both fields on a line of 12.5 at 10% leaves 12.5 at 0%.
    const double price = typedPrice ? typedPrice->toDouble() : line.priceUnit;
    double discount = line.discount;
    std::optional<Decimal> typedDiscount;
    if (discountText) {
        typedDiscount = readAmount(*discountText);
        discount = typedDiscount ? typedDiscount->toDouble() : 0.0;
    }
    const bool priceChanged = std::abs(price - line.priceUnit) > kSameAmount;
    if (priceChanged) {
        AuthorizeOptions options;
        options.detail = approval_details::priceChange(line.productName, line.priceUnit, price, symbol);
        options.orderName = order.name;
        QCoro::Task<bool> asking = authorize(this, PosAction::priceChange, std::move(options));
        const bool allowed = co_await std::move(asking);
        if (!allowed || !stillShown(self))
            co_return;
    }
    // Only a higher discount needs approval: 10 to 15 asks, 15 to 10 does not. For a line whose
    // discount is not negative, a rise can come only from a typed number, so typedDiscount holds a
    // value here.
    if (discount - line.discount > kSameAmount) {
        AuthorizeOptions options;
        options.amount = typedDiscount;
        options.detail = approval_details::discount(line.productName, discount);
        options.orderName = order.name;
        QCoro::Task<bool> asking = authorize(this, PosAction::discount, std::move(options));
        const bool allowed = co_await std::move(asking);
        if (!allowed || !stillShown(self))
            co_return;
    }
    SellService &sell = m_scope.sellService();
    const QString lineUuid = line.uuid;
    // A new note files the line under another kitchen key: what the kitchen has under the old one goes back, as
    // with lowering the line to nothing there.
    if (noteText.trimmed() != line.note.value_or(QString())) {
        // Spaces typed around the note make no new one: "no salt " against "no salt" does not come
        // this far.
        bool takesBack = false;
        // The question goes through m_run too, so that a failure is shown like that of a write and
        // ends the edit before anything is saved.
        if (!m_run([&] { takesBack = sell.takesBackSentItems(lineUuid, 0); }))
            co_return;
        if (takesBack) {
            AuthorizeOptions options;
            options.detail = approval_details::qtyChange(line.qty, 0, line.productName);
            options.orderName = order.name;
            QCoro::Task<bool> asking = authorize(this, PosAction::removeSentLine, std::move(options));
            const bool allowed = co_await std::move(asking);
            if (!allowed || !stillShown(self))
                co_return;
        }
    }
    // The writes are separate: a refused one stops those after it, and those before it stand. The
    // price is written only if it really changed, so showing it as text and reading it back cannot
    // shift the stored value.
    if (priceChanged && !m_run([&] { sell.setPrice(lineUuid, price); }))
        co_return;
    if (!m_run([&] { sell.setDiscount(lineUuid, discount); }))
        co_return;
    // The last step, so its result decides nothing more; m_run takes care of a failure.
    m_run([&] { sell.setNote(lineUuid, noteText); });
}

} // namespace zarvo
