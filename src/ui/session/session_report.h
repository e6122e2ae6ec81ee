#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace zarvo {

// Prints the X or Z report of the session on the active receipt printers, saves it as a PDF in the reports folder
// and opens it, then tells the screen's window in a 6-second snack bar ("Report saved: <path>", every printing
// failure on a line of its own, and the action "Open"). Printing failures do not fail it; a failure to build,
// render or save the report reaches the caller. A viewer that does not take the file is only logged: the report
// is saved and the snack bar offers to open it again.
QCoro::Task<> printSessionReport(QWidget *context, QString sessionUuid, bool isZ);

} // namespace zarvo
