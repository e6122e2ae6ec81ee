#pragma once

#include "data/sales_tables.h"
#include "sell/sell_service.h"

#include <QCoroTask>
#include <QDialog>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace zarvo {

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
    struct Row {
        LocalOrderLine line;
        QLabel *count = nullptr;
        QPushButton *minus = nullptr;
        QPushButton *plus = nullptr;
    };
    void change(std::size_t row, double step);
    void redraw();

    std::vector<Row> m_rows;
    SellService::SplitRequest m_choice;
};

} // namespace zarvo
