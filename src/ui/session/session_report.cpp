#include "ui/session/session_report.h"

#include "base/platform.h"
#include "l10n/app_localizations.h"
#include "reports/report_printer.h"
#include "root/app_scope.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/screen_flow.h"
#include "ui/widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>

#include <stdexcept>

namespace zarvo {

namespace {

Q_LOGGING_CATEGORY(lcSessionReport, "zarvo.session")

void showReportMessage(QWidget *window, const ReportMessage &message)
{
    hideSnack(window);
    SnackBar *bar = SnackBar::show(window, message.text, int(message.duration.count() * 1000));
    if (!message.action || message.actionLabel.isEmpty())
        return;
    QPushButton *action = makeButton(ButtonKind::text, QStringLiteral("snackBar.action"), message.actionLabel, bar);
    const std::function<void()> run = message.action;
    QObject::connect(action, &QPushButton::clicked, bar, [run, bar] {
        run();
        bar->deleteLater();
    });
    if (auto *row = qobject_cast<QHBoxLayout *>(bar->layout()))
        row->addWidget(action, 0, Qt::AlignVCenter);
    // With its action the message takes its place again: in a dialog it keeps its own place at the dialog's foot.
    QWidget *host = bar->parentWidget();
    if (host && (!host->layout() || host->layout()->indexOf(bar) < 0)) {
        placeMessage(bar);
    } else {
        const int bottom = bar->geometry().bottom();
        bar->adjustSize();
        bar->move(bar->x(), bottom - bar->height() + 1);
    }
}

} // namespace

QCoro::Task<> printSessionReport(QWidget *context, QString sessionUuid, bool isZ)
{
    AppScope *scope = AppScope::of(context);
    if (!scope)
        throw std::logic_error("printSessionReport: the screen is outside a till's window");
    // The message goes to the window the screen is in now, whatever shows there by the end.
    QPointer<QWidget> window(context->window());
    Platform *platform = &scope->platform();
    const UrlOpener opener = [platform](const QUrl &url) { return platform->openUrl(url); };
    // The file is saved whether or not a viewer takes it; the snack bar's action offers it again.
    const UrlOpener lenientOpener = [opener](const QUrl &url) {
        if (!opener(url))
            qCWarning(lcSessionReport).noquote() << "No viewer opened the report" << url.toLocalFile();
        return true;
    };
    const Clock clock = scope->clock();
    ReportPrinter printer(scope->database(), scope->printService(), scope->templates(),
                          defaultReportSink(platform->documentsDir(), lenientOpener), opener,
                          [clock] { return clock().toLocal().toQDateTime(); });
    const ShowMessage show = [window](const ReportMessage &message) {
        if (window)
            showReportMessage(window, message);
    };
    QCoro::Task<> printing = printer.printSessionReport(AppLocalizations::of(context), show, sessionUuid, isZ);
    co_await std::move(printing);
}

} // namespace zarvo
