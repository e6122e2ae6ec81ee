#pragma once

#include <QCoroTask>
#include <QObject>

#include <optional>

class QDialog;

namespace zarvo {

class CashierNotifier;

// Shows the dialog window-modal over its parent and waits for it without a nested event loop. Gives the result
// code when the dialog was closed by its own buttons (or Escape); none when the till's lock closed it
// (closeFlowDialogs) or it was destroyed with its parent. The dialog is not deleted: the caller reads what it
// needs and deletes it.
QCoro::Task<std::optional<int>> awaitDialog(QDialog *dialog);

// Closes every dialog that a flow awaits; those flows see no result. The till calls it when it locks.
void closeFlowDialogs();

// Closes the flows' dialogs each time the till locks.
class CloseDialogsOnLock : public QObject {
public:
    explicit CloseDialogsOnLock(CashierNotifier &cashier, QObject *parent = nullptr);
};

} // namespace zarvo
