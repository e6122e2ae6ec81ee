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

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

namespace zarvo {

namespace parts = dialog_parts;

namespace {

// Quantities are equal within this, as in the sales engine.
constexpr double kQtyTolerance = 1e-9;
// No row is lower than this, whatever its parts measure.
constexpr int kLowestRow = 36;
// Rows made in each turn of the event loop while a long bill's list fills up after the first frame.
constexpr std::size_t kRowsPerTurn = 8;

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
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setMinimumHeight(std::min(360, 64 * static_cast<int>(lines.size()) + 8));
    column->addWidget(scroll, 1);
    m_scroll = scroll;
    auto *rowsBox = new QWidget;
    rowsBox->setAutoFillBackground(false);
    scroll->setWidget(rowsBox);
    m_grid = new QGridLayout(rowsBox);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(10);
    m_grid->setColumnStretch(0, 1);
    for (LocalOrderLine &line : lines)
        m_rows.push_back(Row{std::move(line)});

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("split.cancel"), QString());
    QPushButton *confirm = makeButton(ButtonKind::filled, QStringLiteral("split.confirm"), QString());
    parts::noDefault(cancel);
    parts::noDefault(confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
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

void SplitBillDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_made > 0 || m_rows.empty())
        return;
    // The first frame has the rows that can be in sight, as many as rows of the first one's height fill; the
    // others follow, a few in each turn.
    const int view = m_scroll->viewport()->height() > 0 ? m_scroll->viewport()->height() : height();
    makeRows(1);
    const Row &first = m_rows.front();
    const int rowHeight =
        std::max({kLowestRow, first.plus->sizeHint().height(), 2 * first.count->sizeHint().height() + 2}) +
        m_grid->verticalSpacing();
    makeRows(std::size_t(view / rowHeight + 1));
}

void SplitBillDialog::makeRows(std::size_t count)
{
    const std::size_t upTo = std::min(m_rows.size(), m_made + count);
    const QColor ink = appThemeInForce().accentText;
    const QIcon minusIcon = actionIcon(ActionIcon::minus, ink, 22);
    const QIcon plusIcon = actionIcon(ActionIcon::plus, ink, 22);
    QWidget *box = m_grid->parentWidget();
    std::vector<QWidget *> made;
    for (; m_made < upTo; ++m_made) {
        const std::size_t index = m_made;
        Row &row = m_rows[index];
        const QString product = QString::number(row.line.productId);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new QLabel(row.line.productName, box);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        name->setWordWrap(true);
        texts->addWidget(name);
        row.count = new QLabel(box);
        row.count->setObjectName(QStringLiteral("split.count.") + product);
        texts->addWidget(row.count);
        const int gridRow = static_cast<int>(index);
        m_grid->addLayout(texts, gridRow, 0);
        row.minus = makeButton(ButtonKind::tonal, QStringLiteral("split.remove.") + product, QString(), box);
        row.minus->setIcon(minusIcon);
        row.minus->setFixedWidth(52);
        row.plus = makeButton(ButtonKind::tonal, QStringLiteral("split.add.") + product, QString(), box);
        row.plus->setIcon(plusIcon);
        row.plus->setFixedWidth(52);
        for (QPushButton *button : {row.minus, row.plus}) {
            parts::noDefault(button);
            button->setIconSize(QSize(24, 24));
        }
        connect(row.minus, &QPushButton::clicked, this, [this, index] { change(index, -1); });
        connect(row.plus, &QPushButton::clicked, this, [this, index] { change(index, 1); });
        m_grid->addWidget(row.minus, gridRow, 1);
        m_grid->addWidget(row.plus, gridRow, 2);
        made.insert(made.end(), {name, row.count, row.minus, row.plus});
        followLanguage(this, [this, name, count = row.count, minus = row.minus, plus = row.plus,
                              productName = row.line.productName](const AppLocalizations &l10n) {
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
    }
    redraw();
    // Shown with the grid held, then laid out together: each part shown alone would lay the whole list out again.
    m_grid->setEnabled(false);
    for (QWidget *part : made)
        part->show();
    m_grid->setEnabled(true);
    m_grid->activate();
    if (m_painted)
        makeMoreOnTheNextTurn();
}

void SplitBillDialog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // The rows out of sight wait for the first frame: made before it, they would hold it back.
    if (!std::exchange(m_painted, true))
        makeMoreOnTheNextTurn();
}

void SplitBillDialog::makeMoreOnTheNextTurn()
{
    if (m_made >= m_rows.size() || m_moreQueued)
        return;
    m_moreQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_moreQueued = false;
        makeRows(kRowsPerTurn);
    });
}

std::vector<LocalOrderLine> SplitBillDialog::movableLines(const std::vector<LocalOrderLine> &lines,
                                                          std::optional<std::int64_t> serviceChargeProductId)
{
    std::vector<LocalOrderLine> movable;
    for (const LocalOrderLine &line : lines)
        if (line.qty > 0 && !(serviceChargeProductId && line.productId == *serviceChargeProductId))
            movable.push_back(line);
    return movable;
}

QCoro::Task<std::optional<SellService::SplitRequest>> SplitBillDialog::ask(QWidget *context,
                                                                           std::vector<LocalOrderLine> lines)
{
    QPointer<SplitBillDialog> dialog = new SplitBillDialog(std::move(lines), context);
    QCoro::Task<std::optional<int>> waiting = awaitDialog(dialog);
    const std::optional<int> result = co_await std::move(waiting);
    std::optional<SellService::SplitRequest> choice;
    if (dialog) {
        if (result == QDialog::Accepted)
            choice = dialog->choice();
        delete dialog.data();
    }
    co_return choice;
}

void SplitBillDialog::change(std::size_t index, double step)
{
    const Row &row = m_rows.at(index);
    const double picked = m_choice.contains(row.line.uuid) ? m_choice[row.line.uuid] : 0.0;
    const double next = picked + step;
    if (next < 0 || next > row.line.qty + kQtyTolerance)
        return;
    if (next > 0)
        m_choice[row.line.uuid] = next;
    else
        m_choice.erase(row.line.uuid);
    redraw();
}

void SplitBillDialog::redraw()
{
    for (const Row &row : std::span(m_rows).first(m_made)) {
        const double picked = m_choice.contains(row.line.uuid) ? m_choice.at(row.line.uuid) : 0.0;
        const QString count = qty(picked) + QStringLiteral(" / ") + qty(row.line.qty);
        row.count->setText(numberText(count));
        row.count->setAccessibleName(count);
        row.minus->setEnabled(picked > 0);
        row.plus->setEnabled(picked + 1 <= row.line.qty + kQtyTolerance);
    }
}

} // namespace zarvo
