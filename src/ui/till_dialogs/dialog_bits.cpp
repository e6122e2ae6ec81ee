/*
 * Small builders the till's dialogs share: a heading row, labels that keep to the start side, and
 * the icon and texts that begin an order row. They return widgets without a parent or add to the
 * caller's layout, so ownership passes to the dialog that places them.
 */
#include "ui/till_dialogs/dialog_bits.h"

#include "domain/money.h"
#include "root/app_scope.h"
#include "sell/catalog.h"
#include "ui/widgets/bidi_text.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>

namespace zarvo::till_dialog_bits {

// A catalogue in error also gives an empty symbol; current() is asked only after that test.
QString currencySymbol(AppScope &scope)
{
    const LivePtr<Catalog> catalog = scope.catalog();
    if (catalog->hasError())
        return {};
    return catalog->current() ? catalog->current()->currencySymbol() : QString();
}

QWidget *titleRow(AppIcons icon, const QString &title, QLabel **label)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new AppIcon(icon, 28));
    auto *heading = new QLabel(title);
    heading->setProperty("kind", QStringLiteral("sectionTitle"));
    layout->addWidget(heading, 1);
    // Hands out the heading so a dialog can set its text later, when the language changes. The row
    // still owns it.
    if (label)
        *label = heading;
    return row;
}

QLabel *startLabel(const QString &text, bool bold)
{
    auto *label = new QLabel(text);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    // AlignAbsolute stops Qt from mirroring the side again by the label's own direction. The side
    // is taken from the application's direction when the label is made.
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    label->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QString orderTime(const LocalOrder &order)
{
    const DateTime when = order.paidAt.value_or(order.createdAt);
    return when.toLocal().toQDateTime().toString(QStringLiteral("HH:mm"));
}

void fillOrderRow(QBoxLayout *row, const LocalOrder &order, const QString &symbol, const QString &detail)
{
    auto *icon = new AppIcon(order.tableId ? AppIcons::tables : AppIcons::shop, 24);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(startLabel(ltr(order.name) + u"  ·  "_qs + moneyText(order.amountTotal, symbol), true));
    QLabel *below = startLabel(detail);
    // Disabled only to get the palette's muted text colour.
    below->setEnabled(false);
    texts->addWidget(below);
    row->addLayout(texts, 1);
}

} // namespace zarvo::till_dialog_bits
