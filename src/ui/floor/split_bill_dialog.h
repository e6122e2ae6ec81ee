#pragma once

#include "data/sales_tables.h"
#include "sell/sell_service.h"

#include <QCoroTask>
#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace zarvo {

class RowList;

// Lets the cashier choose how many of each line go to a new bill: a row per line with "<picked> / <qty>", "−" and
// "+" (one unit at a time, never beyond the line's quantity). "Split bill" closes with the choice, "Cancel" (or
// Escape) with nothing; the sales engine judges the choice.
class SplitBillDialog : public QDialog {
public:
    SplitBillDialog(std::vector<LocalOrderLine> lines, QWidget *parent);

    // The lines a split may move: every line with a quantity above 0 but the service-charge line, in order.
    static std::vector<LocalOrderLine> movableLines(const std::vector<LocalOrderLine> &lines,
                                                    std::optional<std::int64_t> serviceChargeProductId);
    // Shows the dialog over `context` and waits; gives the choice on "Split bill", else none.
    static QCoro::Task<std::optional<SellService::SplitRequest>> ask(QWidget *context,
                                                                     std::vector<LocalOrderLine> lines);

    const SellService::SplitRequest &choice() const { return m_choice; }

private:
    // What a made row shows that a choice changes.
    struct Row {
        QLabel *count = nullptr;
        QPushButton *minus = nullptr;
        QPushButton *plus = nullptr;
    };
    // The line's row, made in `box` and showing the choice as it stands.
    QWidget *makeRow(const LocalOrderLine &line, QWidget *box);
    void change(const QString &lineUuid, double step);
    void redraw(const LocalOrderLine &line, const Row &row) const;

    std::vector<LocalOrderLine> m_lines;
    QHash<QString, std::size_t> m_lineAt;
    QIcon m_minusIcon;
    QIcon m_plusIcon;
    // A row per line, by the line's uuid, made once the dialog is shown: those in sight first, the others after
    // its first frame, so a long bill's dialog opens at once.
    RowList *m_list = nullptr;
    QHash<QString, Row> m_rows;
    SellService::SplitRequest m_choice;
};

} // namespace zarvo
