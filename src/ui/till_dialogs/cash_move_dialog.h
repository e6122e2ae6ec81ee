#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zarvo {

class AppScope;

// Records cash that enters or leaves the drawer outside a sale: the direction, the amount and a reason, once
// the cash-in or cash-out approval allows it; then starts an upload pass without waiting for it. Accepted once
// the move is stored. A press of Save while a save runs does nothing.
class CashMoveDialog : public QDialog {
public:
    CashMoveDialog(AppScope &scope, QString sessionUuid, QWidget *parent = nullptr);

    // "in" or "out".
    const QString &type() const { return m_type; }
    bool busy() const { return m_busy; }

    // The typed amount as the dialog reads it: blanks ignored, "," read as ".", 0 when it is not a number.
    static double amountValue(const QString &text);
    // The approval's detail: "−" or "+", the amount in its short form, " · " and the trimmed reason.
    static QString detailOf(const QString &type, double amount, const QString &reason);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setType(const QString &type);
    void startSave();
    QCoro::Task<> save();
    void setError(const QString &text);

    AppScope &m_scope;
    QString m_sessionUuid;
    QString m_type = QStringLiteral("out");
    bool m_busy = false;

    QPushButton *m_in = nullptr;
    QPushButton *m_out = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_reason = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_save = nullptr;
};

// Shows the cash in / out dialog for the session; true when a cash move was saved, false when the dialog was
// cancelled or closed (a lock included).
QCoro::Task<bool> showCashMoveDialog(QWidget *context, QString sessionUuid);

} // namespace zarvo
