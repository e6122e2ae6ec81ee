/*
 * Takes a cash move for one till session from typed input to storage. The constructor builds the
 * widgets with empty texts and hands over callbacks that fill them in the current language. The
 * Save button and Enter in either field meet in startSave(), which holds the busy flag around the
 * coroutine save(). That coroutine checks the input, waits for the approval, stores the move,
 * starts a sync pass and accepts the dialog. showCashMoveDialog() wraps all of it and turns the
 * dialog's result code into a yes or no.
 */
#include "ui/till_dialogs/cash_move_dialog.h"

#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "root/app_scope.h"
#include "sell/sell_service.h"
#include "sync/sync_worker.h"
#include "ui/approval/approval_details.h"
#include "ui/approval/authorize.h"
#include "ui/approval/dialog_parts.h"
#include "ui/till_dialogs/dialog_bits.h"
#include "ui/widgets/amount_reader.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/money_guard.h"
#include "ui/widgets/screen_flow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zarvo {

using namespace till_dialog_bits;

// The scope is kept by reference, so it has to outlive the dialog.
CashMoveDialog::CashMoveDialog(AppScope &scope, QString sessionUuid, QWidget *parent)
    : QDialog(parent), m_scope(scope), m_sessionUuid(std::move(sessionUuid))
{
    setObjectName(QStringLiteral("cash"));
    setFixedWidth(420);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    QLabel *heading = nullptr;
    column->addWidget(titleRow(AppIcons::payments, QString(), &heading));

    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_in = dialog_parts::choice(QStringLiteral("cash.in"), QString());
    m_out = dialog_parts::choice(QStringLiteral("cash.out"), QString());
    connect(m_in, &QPushButton::clicked, this, [this] { setType(QStringLiteral("in")); });
    connect(m_out, &QPushButton::clicked, this, [this] { setType(QStringLiteral("out")); });
    segments->addWidget(m_in, 1);
    segments->addWidget(m_out, 1);
    column->addLayout(segments);

    auto *amountCaption = new QLabel;
    column->addWidget(amountCaption);
    m_amount = new QLineEdit;
    m_amount->setObjectName(QStringLiteral("cash.amount"));
    // Amounts read left to right in Arabic too.
    m_amount->setLayoutDirection(Qt::LeftToRight);
    // Only a hint for on-screen keyboards: a hardware keyboard can still type letters, so save()
    // has to check the text itself.
    m_amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_amount->setMinimumHeight(40);
    // A product scanned for the next customer is no amount, and its Enter saves nothing; the line under the field
    // says so.
    auto *amountBox = new QVBoxLayout;
    amountBox->setSpacing(4);
    amountBox->addWidget(m_amount);
    amountBox->addWidget(guardMoneyField(m_amount));
    column->addLayout(amountBox);

    auto *reasonCaption = new QLabel;
    column->addWidget(reasonCaption);
    m_reason = new QLineEdit;
    m_reason->setObjectName(QStringLiteral("cash.reason"));
    m_reason->setMinimumHeight(40);
    column->addWidget(m_reason);

    struct Quick {
        const char16_t *key;
        QString english;
        QString arabic;
    };
    const Quick quick[] = {{u"supplier", u"Supplier payment"_qs, u"دفعة لمورد"_qs},
                           {u"float", u"Change float"_qs, u"فكة للدرج"_qs},
                           {u"petty", u"Petty cash"_qs, u"مصروفات نثرية"_qs},
                           {u"bank", u"Bank deposit"_qs, u"إيداع بنكي"_qs}};
    auto *chips = new QGridLayout;
    chips->setSpacing(8);
    int position = 0;
    for (const Quick &each : quick) {
        QPushButton *chip =
            makeButton(ButtonKind::outlined, u"cash.quick."_qs + QString::fromUtf16(each.key), QString());
        // Push buttons in a QDialog are auto-default, and Enter in a line edit can press one. The
        // chips must not take the Enter that saves.
        dialog_parts::noDefault(chip);
        // The text is read at the click, so the reason is written in the language the chip shows
        // then. It replaces whatever was typed before.
        connect(chip, &QPushButton::clicked, this, [this, chip] { m_reason->setText(chip->text()); });
        // `each` is captured by copy: the array ends with the constructor, while the callback is
        // still needed when the language changes.
        followLanguage(this, [chip, each](const AppLocalizations &l10n) {
            chip->setText(l10n.text(each.english, each.arabic));
            chip->setAccessibleName(chip->text());
        });
        // Two chips to a row: position 2 goes to row 1, column 0, and position 3 to row 1, column
        // 1.
        chips->addWidget(chip, position / 2, position % 2);
        ++position;
    }
    column->addLayout(chips);

    m_error = dialog_parts::errorLine(QStringLiteral("cash.error"));
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = makeButton(ButtonKind::text, QStringLiteral("cash.cancel"), QString());
    dialog_parts::noDefault(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save = makeButton(ButtonKind::filled, QStringLiteral("cash.save"), QString());
    dialog_parts::noDefault(m_save);
    connect(m_save, &QPushButton::clicked, this, &CashMoveDialog::startSave);
    // Enter in either field saves, as the Save button does.
    connect(m_amount, &QLineEdit::returnPressed, this, &CashMoveDialog::startSave);
    connect(m_reason, &QLineEdit::returnPressed, this, &CashMoveDialog::startSave);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // The captures copy the local pointers (heading, captions, cancel). Captured by reference they
    // would dangle once the constructor returns.
    followLanguage(this, [=, this](const AppLocalizations &l10n) {
        const QString title = l10n.text(u"Cash in / out"_qs, u"إيداع / سحب نقدي"_qs);
        setWindowTitle(title);
        setAccessibleName(title);
        heading->setText(title);
        const QString in = l10n.text(u"Cash in"_qs, u"إيداع نقدي"_qs);
        m_in->setText(u"↙  "_qs + in);
        m_in->setAccessibleName(in);
        const QString out = l10n.text(u"Cash out"_qs, u"سحب نقدي"_qs);
        m_out->setText(u"↗  "_qs + out);
        m_out->setAccessibleName(out);
        amountCaption->setText(l10n.text(u"Amount"_qs, u"المبلغ"_qs));
        m_amount->setAccessibleName(amountCaption->text());
        reasonCaption->setText(l10n.text(u"Reason"_qs, u"السبب"_qs));
        m_reason->setAccessibleName(reasonCaption->text());
        setButtonText(cancel, l10n.text(u"Cancel"_qs, u"إلغاء"_qs));
        setButtonText(m_save, l10n.text(u"Save"_qs, u"حفظ"_qs));
    });
    // Marks the segment that matches the initial m_type, so the dialog opens with "out" chosen and
    // the buttons agree with the member from the start.
    setType(m_type);
    m_amount->setFocus();
}

void CashMoveDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_amount->setFocus();
}

// Unreadable text becomes 0.0, so the single test in save() turns away both a missing number and a
// typed zero.
double CashMoveDialog::amountValue(const QString &text)
{
    const std::optional<Decimal> amount = readAmount(text);
    return amount ? amount->toDouble() : 0.0;
}

// Trims the reason for the approval text only; save() passes the reason on to addCashMove() as
// typed.
QString CashMoveDialog::detailOf(const QString &type, double amount, const QString &reason)
{
    return approval_details::cashMove(type == u"out", amount, reason.trimmed());
}

// The two segments act as one choice: both are compared with the same value, so choosing one
// clears the other. save() reads m_type, not the buttons.
void CashMoveDialog::setType(const QString &type)
{
    m_type = type;
    dialog_parts::setChosen(m_in, type == u"in");
    dialog_parts::setChosen(m_out, type == u"out");
}

void CashMoveDialog::setError(const QString &text)
{
    dialog_parts::setErrorLine(m_error, text);
}

// The busy test comes first, so a repeated press does not even reach the amount check. The
// callback given to amountsReadyToSave() enters here from the top, which means the busy test is
// made again for a delayed save.
void CashMoveDialog::startSave()
{
    if (m_busy || !amountsReadyToSave(this, [this] { startSave(); }))
        return;
    // Set before save() is called. Disabling the button alone would not be enough, because Enter
    // in the fields calls startSave() without going through the button.
    m_busy = true;
    m_save->setEnabled(false);
    // The dialog can be deleted while the save waits for approval, so the callbacks below hold a
    // guarded pointer and do nothing once it is null.
    QPointer<CashMoveDialog> self(this);
    startAction(this, save(),
                {[self](const QString &sentence) {
                     if (self)
                         self->setError(sentence);
                 },
                 [self] {
                     if (!self)
                         return;
                     // The only place that clears the flag. The early returns in save() leave it
                     // set and rely on this callback to make Save usable again.
                     self->m_busy = false;
                     self->m_save->setEnabled(true);
                 }});
}

QCoro::Task<> CashMoveDialog::save()
{
    QPointer<CashMoveDialog> self(this);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const double amount = amountValue(m_amount->text());
    const QString reason = m_reason->text();
    // Written as a negation so that NaN is refused along with zero and negative amounts; `amount
    // <= 0` would let NaN through.
    if (!(amount > 0)) {
        setError(l10n.text(u"Enter an amount."_qs, u"أدخل مبلغًا."_qs));
        co_return;
    }
    if (reason.trimmed().isEmpty()) {
        setError(l10n.text(u"A reason is required."_qs, u"السبب مطلوب."_qs));
        co_return;
    }
    // Copied before the wait, like the amount and the reason above, so the move that gets stored
    // is the one that was approved even if the fields change meanwhile.
    const QString type = m_type;
    AuthorizeOptions options;
    options.amount = readAmount(m_amount->text());
    options.detail = detailOf(type, amount, reason);
    const bool approved =
        co_await authorize(this, type == u"out" ? PosAction::cashOut : PosAction::cashIn, std::move(options));
    // The approval may outlast the dialog. Members are touched again only after this test; a
    // refusal ends the save without an error line.
    if (!approved || !stillShown(self))
        co_return;
    // Read after the approval, so the move is booked under the cashier of that moment. Without
    // one, nothing is stored.
    const std::optional<Cashier> cashier = m_scope.cashier().state();
    if (!cashier)
        co_return;
    // A failure to store keeps the dialog open with its fields untouched, so the user can read the
    // sentence and press Save again.
    try {
        m_scope.sellService().addCashMove(amount, *cashier, reason, m_sessionUuid, type);
    } catch (const std::exception &failure) {
        setError(errorText(l10n, failure));
        co_return;
    }
    // The pass runs on by itself; the scheduler picks up whatever it leaves.
    m_scope.syncWorker().run();
    // Reached only once the move is stored: Accepted is what showCashMoveDialog() reports as true.
    if (stillShown(self))
        accept();
}

QCoro::Task<bool> showCashMoveDialog(QWidget *context, QString sessionUuid)
{
    AppScope *scope = AppScope::of(context);
    if (!scope)
        throw std::logic_error("showCashMoveDialog: the screen is outside a till's window");
    // Guarded because the dialog is a child of `context` and goes with it if the screen is
    // destroyed during the wait.
    QPointer<CashMoveDialog> dialog = new CashMoveDialog(*scope, std::move(sessionUuid), context);
    const std::optional<int> result = co_await awaitDialog(dialog);
    if (dialog)
        dialog->deleteLater();
    // No result at all counts as false, the same as a cancelled dialog.
    co_return result &&*result == QDialog::Accepted;
}

} // namespace zarvo
