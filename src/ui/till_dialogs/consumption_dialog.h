#pragma once

#include "printing/consumption_service.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <vector>

namespace zarvo {

// The ingredients a till session used, one row each (name, quantity and unit), or the explanation when nothing
// sold has a recipe. "Print" closes it with the answer `printRequested`.
class ConsumptionDialog : public QDialog {
public:
    // The result code of "Print".
    static constexpr int printRequested = 2;

    explicit ConsumptionDialog(std::vector<ConsumptionRow> rows, QWidget *parent = nullptr);
};

// Shows the session's kitchen consumption; "Print" closes the dialog, then prints the consumption report on the
// active receipt printers, saves it as a PDF, opens it and says so in a snack bar with an "Open" action.
// Completes when the dialog has closed (and the report is done).
QCoro::Task<> showConsumptionDialog(QWidget *context, QString sessionUuid);

} // namespace zarvo
