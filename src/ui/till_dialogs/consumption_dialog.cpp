/*
 * Lists the ingredients a till session used and, if asked, prints them as a report.
 * showConsumptionDialog() reads the rows before the dialog exists, hands them over and waits for
 * the result code. Only `printRequested` leads on to the ReportPrinter, whose messages come back
 * through showReportMessage() as snack bars. By then the dialog has closed, so the later steps
 * depend on guarded pointers to the screen, the scope and the window.
 */
#include "ui/till_dialogs/consumption_dialog.h"

#include "base/platform.h"
#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "reports/report_printer.h"
#include "root/app_scope.h"
#include "ui/approval/dialog_parts.h"
#include "ui/till_dialogs/dialog_bits.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_flow.h"
#include "ui/widgets/follow_language.h"
#include "ui/widgets/screen_flow.h"
#include "ui/widgets/snack_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zarvo {

using namespace till_dialog_bits;

namespace {

// The widgets are made without a parent; the layouts they are added to take them over. The
// ingredient's name is part of the object names, which tells the rows apart.
QWidget *consumptionRow(const ConsumptionRow &row)
{
    auto *widget = new QWidget;
    widget->setObjectName(u"consumption."_qs + row.name);
    auto *line = new QHBoxLayout(widget);
    line->setContentsMargins(4, 8, 4, 8);
    line->addWidget(startLabel(row.name), 1);
    // Sums of recipe quantities carry binary noise (1.5 × 0.15 is 0.22499999999999998): shown to a millionth.
    const double shown = std::round(row.qty * 1e6) / 1e6;
    // For the sum above, 224999.99999999998 rounds to 225000, which gives 0.225. Number and unit
    // go through ltr() as one string, so they keep their order in an Arabic row.
    QLabel *amount = startLabel(ltr(qty(shown) + u' ' + row.uom), true);
    amount->setObjectName(u"consumption.qty."_qs + row.name);
    line->addWidget(amount);
    return widget;
}

// The report's message in a snack bar over the window, with its action.
void showReportMessage(QWidget *window, const ReportMessage &message)
{
    // The caller passes a QPointer, which arrives as null when the window closed while the report
    // was being made.
    if (!window)
        return;
    hideSnack(window);
    SnackBar *bar = SnackBar::show(window, message.text, int(message.duration.count() * 1000));
    // A button needs both something to run and a label; with either missing, the bar shows the
    // text alone.
    if (message.action && !message.actionLabel.isEmpty()) {
        QPushButton *action = makeButton(ButtonKind::text, QStringLiteral("snackBar.action"), message.actionLabel);
        // The action is copied into the lambda because `message` is only borrowed for this call,
        // while the click comes later. The bar is the connection's context, so the connection ends
        // with it. The clicked button sits inside the bar, hence deleteLater() and not a direct
        // delete.
        QObject::connect(action, &QPushButton::clicked, bar, [bar, run = message.action] {
            run();
            bar->hide();
            bar->deleteLater();
        });
        bar->layout()->addWidget(action);
        bar->adjustSize();
        bar->move(bar->x(), bar->y() - (bar->height() - bar->sizeHint().height()));
    }
}

} // namespace

// The rows are read during construction only; the list does not follow later sales.
ConsumptionDialog::ConsumptionDialog(std::vector<ConsumptionRow> rows, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("consumption.dialog"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    QLabel *heading = nullptr;
    column->addWidget(titleRow(AppIcons::chef, QString(), &heading));

    auto *content = new QScrollArea;
    content->setObjectName(QStringLiteral("consumption.list"));
    content->setFixedSize(460, 400);
    // Lets the inner widget fill the fixed 460 x 400 area, which the stretches below need to have
    // any effect.
    content->setWidgetResizable(true);
    content->setFrameShape(QFrame::NoFrame);
    content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    auto *rowsColumn = new QVBoxLayout(inner);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    if (rows.empty()) {
        QLabel *empty = dialog_parts::note(QString());
        followLanguage(this, [empty](const AppLocalizations &l10n) {
            empty->setText(
                l10n.text(u"Nothing sold in this session has a recipe. Recipes are set on products in the back office "
                          u"(Recipe tab)."_qs,
                          u"لا توجد وصفات للأصناف المباعة في هذه الجلسة. تُضبط الوصفات على المنتجات من لوحة الإدارة "
                          u"(تبويب الوصفة)."_qs));
        });
        empty->setObjectName(QStringLiteral("consumption.empty"));
        empty->setAlignment(Qt::AlignCenter);
        // One stretch above and one below keep the note in the vertical middle of the area.
        rowsColumn->addStretch(1);
        rowsColumn->addWidget(empty);
        rowsColumn->addStretch(1);
    } else {
        // A divider goes before every row but the first, so three rows get two dividers and none
        // hangs at either end.
        bool first = true;
        for (const ConsumptionRow &row : rows) {
            if (!first) {
                rowsColumn->addWidget(dividerLine());
            }
            first = false;
            rowsColumn->addWidget(consumptionRow(row));
        }
        // Takes up the spare height, so a short list stays at the top with its rows at their own
        // height.
        rowsColumn->addStretch(1);
    }
    content->setWidget(inner);
    column->addWidget(content);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *close = makeButton(ButtonKind::text, QStringLiteral("consumption.close"), QString());
    dialog_parts::noDefault(close);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    QPushButton *print = makeButton(ButtonKind::filled, QStringLiteral("consumption.print"), QString());
    print->setIcon(QIcon(appIconPixmap(AppIcons::printer, 20, devicePixelRatioF())));
    dialog_parts::noDefault(print);
    // The code is 2, apart from QDialog's Rejected (0) and Accepted (1), so the caller can tell
    // Print from every way of closing.
    connect(print, &QPushButton::clicked, this, [this] { done(printRequested); });
    buttons->addWidget(print);
    column->addLayout(buttons);

    followLanguage(this, [this, heading, close, print](const AppLocalizations &l10n) {
        const QString title = l10n.text(u"Kitchen consumption"_qs, u"استهلاك المطبخ"_qs);
        setWindowTitle(title);
        setAccessibleName(title);
        heading->setText(title);
        setButtonText(close, l10n.text(u"Close"_qs, u"إغلاق"_qs));
        setButtonText(print, l10n.text(u"Print"_qs, u"طباعة"_qs));
    });
}

// Needs a context inside a till's window; otherwise it throws, and the awaiting caller receives
// the exception.
QCoro::Task<> showConsumptionDialog(QWidget *context, QString sessionUuid)
{
    QPointer<QWidget> guard(context);
    QPointer<AppScope> scope = AppScope::of(context);
    if (!scope)
        throw std::logic_error("showConsumptionDialog: the screen is outside a till's window");
    std::vector<ConsumptionRow> rows = ConsumptionService(scope->database()).rows(sessionUuid);
    if (!stillShown(guard))
        co_return;
    QPointer<ConsumptionDialog> dialog = new ConsumptionDialog(std::move(rows), context);
    const std::optional<int> result = co_await awaitDialog(dialog);
    if (dialog)
        dialog->deleteLater();
    // While the dialog was open the screen or the scope may have gone, so both are tested again
    // before `context` and `scope` are used below.
    if (!result || *result != ConsumptionDialog::printRequested || !stillShown(guard) || !scope)
        co_return;

    const AppLocalizations &l10n = AppLocalizations::of(context);
    // The message goes to the window the screen is in now, whatever shows there by the end.
    QPointer<QWidget> window(context->window());
    Platform *platform = &scope->platform();
    // The same opener serves the report sink and the printer.
    const UrlOpener opener = [platform](const QUrl &url) { return platform->openUrl(url); };
    const Clock clock = scope->clock();
    // Held by a local of the coroutine, so the printer stays alive until the awaited printing has
    // ended. The clock is copied into its lambda, which then needs no scope to tell the local
    // time.
    auto reports = std::make_unique<ReportPrinter>(scope->database(), scope->printService(), scope->templates(),
                                                   defaultReportSink(platform->documentsDir(), opener), opener,
                                                   [clock] { return clock().toLocal().toQDateTime(); });
    // Named, not temporaries of the awaited expression: the compiler destroys those twice in a coroutine.
    ShowMessage show = [window](const ReportMessage &message) { showReportMessage(window, message); };
    QCoro::Task<> printing = reports->printConsumptionReport(l10n, std::move(show), sessionUuid);
    try {
        co_await std::move(printing);
    } catch (const std::exception &failure) {
        // Rendering, saving or opening the file failed: the dialog is gone, so the window says it.
        qWarning().noquote() << "Consumption report failed:" << failure.what();
        // With the window gone too, the log line above is all that remains of the failure.
        if (window)
            showSnack(window, errorText(AppLocalizations::of(window), failure));
    }
}

} // namespace zarvo
