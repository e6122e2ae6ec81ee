#pragma once

#include "data/sales_tables.h"
#include "sell/sell_service.h"

#include <QCoroTask>
#include <QDialog>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;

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

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Row {
        LocalOrderLine line;
        QLabel *count = nullptr;
        QPushButton *minus = nullptr;
        QPushButton *plus = nullptr;
    };
    // Makes the rows of the next `count` lines, and, once the first frame is drawn, the others on the next turn of
    // the event loop.
    void makeRows(std::size_t count);
    void makeMoreOnTheNextTurn();
    void change(std::size_t row, double step);
    void redraw();

    QScrollArea *m_scroll = nullptr;
    QGridLayout *m_grid = nullptr;
    // A row per line; the first m_made have their widgets. Rows are made once the dialog is first shown, those that
    // can be in sight first and the others a few in each turn after, so a long bill's dialog opens at once.
    std::vector<Row> m_rows;
    std::size_t m_made = 0;
    bool m_painted = false;
    bool m_moreQueued = false;
    SellService::SplitRequest m_choice;
};

} // namespace zarvo
