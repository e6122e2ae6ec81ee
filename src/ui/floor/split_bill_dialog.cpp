/*
 * Runs a dialog in which quantities of a bill's lines are picked, one unit at a time. The
 * constructor keeps the lines and gives the list makeRow() as the maker of its rows; a row's
 * buttons call change(), which updates m_choice, and redraw() then shows the result on that row.
 * m_choice maps a line's uuid to the quantity picked and has no entry for a line with nothing
 * picked. Callers go through ask(), which makes the dialog, waits for it, copies the choice out
 * and deletes it.
 */
#include "ui/floor/split_bill_dialog.h"

#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "ui/approval/dialog_parts.h"
#include "ui/floor/action_icons.h"
#include "ui/widgets/app_style.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/row_cursor.h"
#include "ui/widgets/row_list.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace zarvo {

namespace parts = dialog_parts;

namespace {

// Quantities are equal within this, as in the sales engine.
constexpr double kQtyTolerance = 1e-9;
// No row is lower than this, whatever its parts measure.
constexpr int kLowestRow = 36;
// Room between the rows and between a row's texts and buttons.
constexpr int kSpacing = 10;

} // namespace

SplitBillDialog::SplitBillDialog(std::vector<LocalOrderLine> lines, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("splitBill"));
    setMinimumWidth(480);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(14);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(actionPixmap(ActionIcon::split, appThemeInForce().accentText, 28, devicePixelRatioF()));
    heading->addWidget(icon);
    auto *titleLabel = new QLabel;
    titleLabel->setProperty("kind", QStringLiteral("sectionTitle"));
    heading->addWidget(titleLabel, 1);
    column->addLayout(heading);
    QLabel *note = parts::note(QString());
    column->addWidget(note);

    // The list stands in the dialog before any row is made, so that each row is styled once, where it stays.
    const QColor ink = appThemeInForce().accentText;
    // makeRow() reads the icons, m_lines and m_lineAt, so all of them must be filled before
    // setItems() gives the list something to make rows for.
    m_minusIcon = actionIcon(ActionIcon::minus, ink, 22);
    m_plusIcon = actionIcon(ActionIcon::plus, ink, 22);
    m_lines = std::move(lines);
    std::vector<RowList::Item> items;
    for (std::size_t at = 0; at < m_lines.size(); ++at) {
        // Holds positions in m_lines, which therefore must keep its order and length from here on.
        m_lineAt.insert(m_lines[at].uuid, at);
        items.push_back({m_lines[at].uuid});
    }
    m_list = new RowList(kLowestRow, [this](const QString &lineUuid, QWidget *box) {
        return makeRow(m_lines.at(m_lineAt.value(lineUuid)), box);
    });
    m_list->setSpacing(kSpacing);
    m_list->spreadRows();
    m_list->viewport()->setAutoFillBackground(false);
    // Room for 64 pixels a line and 8 more, up to 360: three lines ask for 200, while six would
    // need 392 and get 360, with the rest reached by scrolling.
    m_list->setMinimumHeight(std::min(360, 64 * static_cast<int>(m_lines.size()) + 8));
    m_list->setItems(items);
    column->addWidget(m_list, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("split.cancel"), QString());
    QPushButton *confirm = makeButton(ButtonKind::filled, QStringLiteral("split.confirm"), QString());
    // Enter picks one more on the list's current row, so neither button may take it as the
    // dialog's default.
    parts::noDefault(cancel);
    parts::noDefault(confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // Fills the texts that were left empty above. The widgets are captured as pointers by value,
    // because the local variables end with the constructor.
    followLanguage(this, [=, this](const AppLocalizations &l10n) {
        const QString title =
            l10n.text(QStringLiteral("Move items to a new bill"), QStringLiteral("نقل أصناف إلى فاتورة جديدة"));
        setWindowTitle(title);
        setAccessibleName(title);
        titleLabel->setText(title);
        note->setText(l10n.text(
            QStringLiteral("Choose how many of each item go to the new bill. The new bill opens for payment."),
            QStringLiteral("اختر كم من كل صنف ينتقل إلى الفاتورة الجديدة. تُفتح الفاتورة الجديدة للدفع.")));
        setButtonText(cancel, l10n.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
        setButtonText(confirm, l10n.text(QStringLiteral("Split bill"), QStringLiteral("تقسيم الفاتورة")));
    });
}

QWidget *SplitBillDialog::makeRow(const LocalOrderLine &line, QWidget *box)
{
    // Object names carry the product, but choices and rows go by the line's uuid: two lines of one
    // product share their object names and must still be counted apart.
    const QString product = QString::number(line.productId);
    auto *widget = new QWidget(box);
    auto *columns = new QHBoxLayout(widget);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(kSpacing);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(line.productName, widget);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setWordWrap(true);
    texts->addWidget(name);
    Row row;
    row.count = new QLabel(widget);
    row.count->setObjectName(QStringLiteral("split.count.") + product);
    texts->addWidget(row.count);
    // The texts stay together, in the middle of a row that the spare height made higher.
    texts->setAlignment(Qt::AlignVCenter);
    columns->addLayout(texts, 1);
    row.minus = makeButton(ButtonKind::tonal, QStringLiteral("split.remove.") + product, QString(), widget);
    row.minus->setIcon(m_minusIcon);
    row.plus = makeButton(ButtonKind::tonal, QStringLiteral("split.add.") + product, QString(), widget);
    row.plus->setIcon(m_plusIcon);
    for (QPushButton *button : {row.minus, row.plus}) {
        parts::noDefault(button);
        button->setFixedWidth(52);
        button->setIconSize(QSize(24, 24));
        columns->addWidget(button);
    }
    // A row acts on the line it shows.
    const QString lineUuid = line.uuid;
    connect(row.minus, &QPushButton::clicked, this, [this, lineUuid] { change(lineUuid, -1); });
    connect(row.plus, &QPushButton::clicked, this, [this, lineUuid] { change(lineUuid, 1); });
    // On the list's current row Enter, Space and "+" pick one more of the line, "-" one less.
    bindRowKeys(row.plus, {RowKey::act, RowKey::more});
    bindRowKeys(row.minus, {RowKey::less});
    // Alignment is set here along with the texts, since a change of language can turn the layout
    // direction round. AlignAbsolute keeps Qt from mirroring the side again for a right-to-left
    // text.
    followLanguage(this, [this, name, count = row.count, minus = row.minus, plus = row.plus,
                          productName = line.productName](const AppLocalizations &l10n) {
        // At the start side whatever the name's own direction.
        const Qt::Alignment start =
            Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        name->setAlignment(start | Qt::AlignVCenter);
        count->setAlignment(start | Qt::AlignVCenter);
        minus->setAccessibleName(l10n.text(QStringLiteral("One less of "), QStringLiteral("واحد أقل من ")) +
                                 productName);
        plus->setAccessibleName(l10n.text(QStringLiteral("One more of "), QStringLiteral("واحد أكثر من ")) +
                                productName);
    });
    // change() finds the row's widgets here. The first redraw() gives the count its text and sets
    // which buttons are enabled, so a fresh row with nothing picked starts with "−" disabled.
    m_rows.insert(line.uuid, row);
    redraw(line, row);
    return widget;
}

std::vector<LocalOrderLine> SplitBillDialog::movableLines(const std::vector<LocalOrderLine> &lines,
                                                          std::optional<std::int64_t> serviceChargeProductId)
{
    // A line with quantity 0 or -1 is left out. With no service-charge product given, the quantity
    // alone decides; the result may be empty.
    std::vector<LocalOrderLine> movable;
    for (const LocalOrderLine &line : lines)
        if (line.qty > 0 && !(serviceChargeProductId && line.productId == *serviceChargeProductId))
            movable.push_back(line);
    return movable;
}

QCoro::Task<std::optional<SellService::SplitRequest>> SplitBillDialog::ask(QWidget *context,
                                                                           std::vector<LocalOrderLine> lines)
{
    // The dialog belongs to `context`, which may be destroyed during the wait and take the dialog
    // along. The QPointer is then null, and the answer is none.
    QPointer<SplitBillDialog> dialog = new SplitBillDialog(std::move(lines), context);
    QCoro::Task<std::optional<int>> waiting = awaitDialog(dialog);
    const std::optional<int> result = co_await std::move(waiting);
    std::optional<SellService::SplitRequest> choice;
    if (dialog) {
        // The choice is copied before the delete, as choice() refers into the dialog. "Split bill"
        // can be pressed with nothing picked, so an empty choice is possible and differs from
        // none.
        if (result == QDialog::Accepted)
            choice = dialog->choice();
        delete dialog.data();
    }
    co_return choice;
}

void SplitBillDialog::change(const QString &lineUuid, double step)
{
    const LocalOrderLine &line = m_lines.at(m_lineAt.value(lineUuid));
    // Asks contains() first, because reading with [] would add an entry of 0 for the line.
    const double picked = m_choice.contains(line.uuid) ? m_choice[line.uuid] : 0.0;
    const double next = picked + step;
    // A step out of range changes nothing: on a line of 3, one more from 3 gives 4 and one less
    // from 0 gives -1, and both end here. The tolerance lets a quantity stored as 2.9999999999
    // still count as 3.
    if (next < 0 || next > line.qty + kQtyTolerance)
        return;
    // Back at 0 the entry goes, so m_choice holds quantities above 0 and nothing else.
    if (next > 0)
        m_choice[line.uuid] = next;
    else
        m_choice.erase(line.uuid);
    redraw(line, m_rows.value(line.uuid));
}

void SplitBillDialog::redraw(const LocalOrderLine &line, const Row &row) const
{
    const double picked = m_choice.contains(line.uuid) ? m_choice.at(line.uuid) : 0.0;
    // Two picked of five reads "2 / 5". The accessible name takes the string as it is, without
    // what numberText() makes of it.
    const QString count = qty(picked) + QStringLiteral(" / ") + qty(line.qty);
    row.count->setText(numberText(count));
    row.count->setAccessibleName(count);
    row.minus->setEnabled(picked > 0);
    // The same bound as in change(), so the button is enabled just when a further unit would be
    // accepted. On a line of 2.5 it goes off at 2, since 3 is too many, and the remaining half
    // can't be picked.
    row.plus->setEnabled(picked + 1 <= line.qty + kQtyTolerance);
}

} // namespace zarvo
