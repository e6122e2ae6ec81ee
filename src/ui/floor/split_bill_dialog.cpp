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
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarvo {

namespace parts = dialog_parts;

namespace {

// Quantities are equal within this, as in the sales engine.
constexpr double kQtyTolerance = 1e-9;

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

    auto *rowsBox = new QWidget;
    auto *grid = new QGridLayout(rowsBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(0, 1);
    const QColor ink = appThemeInForce().accentText;
    for (LocalOrderLine &line : lines) {
        const std::size_t index = m_rows.size();
        const QString product = QString::number(line.productId);
        Row row;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new QLabel(line.productName);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        name->setWordWrap(true);
        texts->addWidget(name);
        row.count = new QLabel;
        row.count->setObjectName(QStringLiteral("split.count.") + product);
        texts->addWidget(row.count);
        const int gridRow = static_cast<int>(index);
        grid->addLayout(texts, gridRow, 0);
        row.minus = makeButton(ButtonKind::tonal, QStringLiteral("split.remove.") + product, QString());
        row.minus->setIcon(actionIcon(ActionIcon::minus, ink, 22));
        row.minus->setFixedWidth(52);
        row.plus = makeButton(ButtonKind::tonal, QStringLiteral("split.add.") + product, QString());
        row.plus->setIcon(actionIcon(ActionIcon::plus, ink, 22));
        row.plus->setFixedWidth(52);
        for (QPushButton *button : {row.minus, row.plus}) {
            parts::noDefault(button);
            button->setIconSize(QSize(24, 24));
        }
        connect(row.minus, &QPushButton::clicked, this, [this, index] { change(index, -1); });
        connect(row.plus, &QPushButton::clicked, this, [this, index] { change(index, 1); });
        grid->addWidget(row.minus, gridRow, 1);
        grid->addWidget(row.plus, gridRow, 2);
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
        row.line = std::move(line);
        m_rows.push_back(std::move(row));
    }
    auto *scroll = new QScrollArea;
    scroll->setWidget(rowsBox);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    rowsBox->setAutoFillBackground(false);
    scroll->setMinimumHeight(std::min(360, 64 * static_cast<int>(m_rows.size()) + 8));
    column->addWidget(scroll, 1);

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
    redraw();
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
    for (const Row &row : m_rows) {
        const double picked = m_choice.contains(row.line.uuid) ? m_choice.at(row.line.uuid) : 0.0;
        const QString count = qty(picked) + QStringLiteral(" / ") + qty(row.line.qty);
        row.count->setText(numberText(count));
        row.count->setAccessibleName(count);
        row.minus->setEnabled(picked > 0);
        row.plus->setEnabled(picked + 1 <= row.line.qty + kQtyTolerance);
    }
}

} // namespace zarvo
