#pragma once

#include "data/sales_tables.h"
#include "ui/widgets/common_controls.h"

#include "ui/widgets/bidi_text.h"
#include <QString>

class QBoxLayout;
class QLabel;
class QWidget;

namespace zarvo {
class AppScope;
}

// Pieces the till's dialogs share.
namespace zarvo::till_dialog_bits {

// The catalogue's currency symbol, "" while the catalogue loads.
QString currencySymbol(AppScope &scope);
// The heading of a dialog: its icon at 28 px and the title; the label is the title's.
QWidget *titleRow(AppIcons icon, const QString &title, QLabel **label = nullptr);
// A label whose text keeps to the start side of its row whatever its own script.
QLabel *startLabel(const QString &text, bool bold = false);
// "HH:mm" in local time: the order's payment time, or its creation time while it has none.
QString orderTime(const LocalOrder &order);
// The start of an order row: the shop icon for an order without a table, the tables icon for a table's order,
// then "<name>  ·  <total>" and, below it, `detail`. The row's own widgets take no clicks.
void fillOrderRow(QBoxLayout *row, const LocalOrder &order, const QString &symbol, const QString &detail);

} // namespace zarvo::till_dialog_bits
