#pragma once

#include "data/device_tables.h"
#include "data/live.h"
#include "data/sales_tables.h"
#include "sell/pos_settings.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoroTask>
#include <QDialog>
#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace zarvo {

class AppScope;
class RowList;

// Runs one write of the order (a call of the sales engine) and tells whether it succeeded. The order screen's
// runner shows a refused write's sentence for 2 seconds and completes normally.
using OrderRun = std::function<bool(const std::function<void()> &write)>;

// Sends what the kitchen has not had of the order (new items and items taken back) to the kitchen printers and
// tells the outcome in a snack bar over the screen's window: "Sent to the kitchen", "Nothing new for the
// kitchen", the printers' failures, or that no kitchen printer is set up (the lines then count as sent). Sends of
// one order run one after the other, so two quick presses print each item once.
QCoro::Task<> sendOrderToKitchen(QWidget *context, LocalOrder order);

// Sets a line's quantity (0 or less removes it). Lowering asks the approval gate first: "remove_sent" when
// items go back from the kitchen, else "remove"; raising never asks. Gives whether the quantity was written.
QCoro::Task<bool> changeLineQty(QWidget *context, LocalOrder order, LocalOrderLine line, double newQty, OrderRun run);

// The tint of a line the kitchen has not had yet, for the theme in force.
QColor unsentLineColor();

// One line of the order: a tap opens its editor, "−" and "+" change its quantity. A row follows one line (by uuid)
// while the line stays on the bill: `setLine` shows the line as it is now, changing only the texts that differ, and
// the row's presses act on the line it shows. A long bill makes a row per line, so a row is light: its "−" and "+"
// are drawn as `signLook` (an outlined button that is never shown) draws, and the note and the badge of a line the
// kitchen has not had are made only once a line has them.
class OrderLineRow : public QAbstractButton {
public:
    OrderLineRow(const LocalOrderLine &line, bool unsent, const QString &currencySymbol, const QPushButton *signLook,
                 QWidget *parent = nullptr);

    const LocalOrderLine &line() const { return m_line; }
    bool unsent() const { return m_unsent; }
    QAbstractButton *minusButton() const { return m_minus; }
    QAbstractButton *plusButton() const { return m_plus; }

    // The line as it is now (the same line: its uuid and product stay), in the language in force.
    void setLine(const LocalOrderLine &line, bool unsent, const QString &currencySymbol);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LocalOrderLine m_line;
    bool m_unsent = false;
    QBoxLayout *m_texts = nullptr;
    QWidget *m_badge = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_detail = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_qty = nullptr;
    QLabel *m_total = nullptr;
    QAbstractButton *m_minus = nullptr;
    QAbstractButton *m_plus = nullptr;
};

// The service-charge line: its name, with "Service charge" in the language in force, and its total; no buttons.
class ServiceLineRow : public QWidget {
public:
    explicit ServiceLineRow(QWidget *parent = nullptr);

    const LocalOrderLine &line() const { return m_line; }
    void setLine(const LocalOrderLine &line, const QString &currencySymbol);

private:
    LocalOrderLine m_line;
    QLabel *m_name = nullptr;
    QLabel *m_total = nullptr;
};

// The editor of one line: unit price, discount (while the till allows discounts) and note, with Remove,
// Cancel and Save.
class LineEditDialog : public QDialog {
public:
    // The dialog's answer beside Accepted (save) and Rejected (cancel).
    static constexpr int removeResult = 2;

    LineEditDialog(const LocalOrderLine &line, bool discountsAllowed, QWidget *parent = nullptr);

    QString priceText() const;
    // None without the discount field.
    std::optional<QString> discountText() const;
    QString noteText() const;

    // Saves, unless an amount the person has not seen whole stands in the price or the discount.
    void accept() override;

private:
    QLineEdit *m_price = nullptr;
    QLineEdit *m_discount = nullptr;
    QLineEdit *m_note = nullptr;
};

// The right column of the order screen: the order's lines as they change (the service-charge line apart, the
// lines the kitchen has not had tinted), the totals, "Send to kitchen" (restaurant mode) and "Pay".
class OrderPanel : public QWidget {
public:
    OrderPanel(AppScope &scope, QString orderUuid, OrderRun run, QWidget *parent = nullptr);

    // The order screen's latest value of the order, and the catalogue's currency symbol.
    void setOrder(const LocalOrder &order, const QString &currencySymbol);
    // The lines shown as not sent to the kitchen.
    QSet<QString> unsentLineUuids() const { return m_unsent; }
    // Whether the shown order can go to payment: a draft with a total above 0, or a comped sale (lines, total 0).
    bool canPay() const;
    // Runs a write through the order screen's runner (an add of the screen, a quantity button of a row) and scrolls
    // the line it made or changed into view, only as far as it takes: a line in view already moves nothing.
    bool runShowingLine(const std::function<void()> &write);

    // Saves the line editor's answer with the approvals it needs. Public for the tests of the reading rules.
    QCoro::Task<> editLine(LocalOrderLine line);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    // Brings the rows in line with the watched lines: the list takes the lines in their order (rows of new lines
    // are made as they come into sight, those of gone lines let go), and of the rows made only those whose line,
    // kitchen state or currency changed are shown again (all of them with `everyRow`, as after a change of
    // language).
    void showLines(bool everyRow = false);
    // A row made in `box` for the line, showing it.
    QWidget *makeRow(const LocalOrderLine &line, QWidget *box);
    void refreshTotals();
    void pay();

    AppScope &m_scope;
    QString m_orderUuid;
    OrderRun m_run;
    std::optional<LocalOrder> m_order;
    QString m_symbol;
    QSet<QString> m_unsent;

    LivePtr<std::vector<LocalOrderLine>> m_lines;
    LivePtr<std::vector<KitchenSentData>> m_sent;
    LivePtr<PosSettings> m_settings;
    LivePtr<bool> m_retail;

    // A row per line, by the line's uuid, made once the panel is shown (it then stands in its screen and the screen
    // in its window, so a row is styled once, where it stays): those in sight first, the others after the first
    // frame, so a long bill opens in about a short one's time and answers while its list fills up.
    RowList *m_list = nullptr;
    // The lines as last shown, by uuid, for the rows the list makes later; the service-charge product then.
    QHash<QString, LocalOrderLine> m_shownLines;
    std::optional<std::int64_t> m_serviceProduct;
    // How the lines' "−" and "+" look: an outlined button of their size, never shown.
    QPushButton *m_signLook = nullptr;

    QWidget *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
    QLabel *m_subtotalCaption = nullptr;
    QLabel *m_taxesCaption = nullptr;
    QLabel *m_totalCaption = nullptr;
    QLabel *m_subtotal = nullptr;
    QLabel *m_taxes = nullptr;
    QLabel *m_total = nullptr;
    QPushButton *m_kitchen = nullptr;
    QPushButton *m_pay = nullptr;
};

} // namespace zarvo
