#include "ui/widgets/dialog_flow.h"

#include "sell/cashier.h"

#include <QCoroSignal>
#include <QDialog>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace zarvo {

namespace {

// Set on a dialog that the lock closed, so that its flow tells that apart from Cancel.
constexpr const char *kClosedByLock = "zarvoClosedByLock";

std::vector<QPointer<QDialog>> &awaited()
{
    static std::vector<QPointer<QDialog>> dialogs;
    return dialogs;
}

// How a dialog ended, taken down the moment it happened: closed with a result (and whether the lock closed it), or
// destroyed before it closed. Awaiting the dialog's own signal would never end in the second case, and a dialog
// that deletes itself on close is gone by the time its flow resumes.
class DialogEnd : public QObject {
    Q_OBJECT

public:
    explicit DialogEnd(QDialog *dialog)
    {
        connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
            if (m_ended)
                return;
            m_ended = true;
            if (!dialog->property(kClosedByLock).toBool())
                m_result = result;
            Q_EMIT ended();
        });
        connect(dialog, &QObject::destroyed, this, [this] {
            if (m_ended)
                return;
            m_ended = true;
            Q_EMIT ended();
        });
    }

    const std::optional<int> &result() const { return m_result; }

Q_SIGNALS:
    void ended();

private:
    bool m_ended = false;
    std::optional<int> m_result;
};

} // namespace

QCoro::Task<std::optional<int>> awaitDialog(QDialog *dialog)
{
    QPointer<QDialog> guard(dialog);
    DialogEnd end(dialog);
    auto ended = qCoro(&end, &DialogEnd::ended);
    awaited().push_back(guard);
    dialog->open();
    co_await std::move(ended);
    std::erase_if(awaited(), [&guard](const QPointer<QDialog> &entry) { return !entry || entry == guard; });
    co_return end.result();
}

void closeFlowDialogs()
{
    // Newest first, so that a dialog opened from another closes before it.
    const std::vector<QPointer<QDialog>> open = awaited();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (QDialog *dialog = it->data(); dialog && dialog->isVisible()) {
            dialog->setProperty(kClosedByLock, true);
            dialog->reject();
        }
    }
}

CloseDialogsOnLock::CloseDialogsOnLock(CashierNotifier &cashier, QObject *parent) : QObject(parent)
{
    connect(&cashier, &LiveBase::changed, this, [&cashier] {
        if (!cashier.state())
            closeFlowDialogs();
    });
}

} // namespace zarvo

#include "dialog_flow.moc"
