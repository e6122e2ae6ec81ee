/*
 * Runs a screen's asynchronous action detached from its caller and reports how it ended.
 * startAction hands the task to runAction, which waits for it, logs a failure, and shows its
 * sentence through the screen's own hook or a snack bar. The screen is held through a QPointer, so
 * its destruction during the wait reads as null afterwards.
 */
#include "ui/widgets/screen_flow.h"

#include "l10n/app_localizations.h"
#include "look/error_text.h"
#include "ui/widgets/common_controls.h"
#include "ui/widgets/dialog_fit.h"
#include "ui/widgets/snack_bar.h"

#include <QDebug>
#include <QFrame>

#include <exception>

namespace zarvo {

namespace {

// Must equal the object name the SnackBar constructor sets, or hideSnack finds no bars.
const QString kSnackBarName = QStringLiteral("snackBar");

QString describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// The parameters are taken by value because the coroutine outlives the startAction call that made
// them.
QCoro::Task<> runAction(QPointer<QWidget> screen, QCoro::Task<> action, ActionHooks hooks)
{
    // Stays null when the action ends normally; otherwise it carries the failure out of the catch
    // block to the reporting below.
    std::exception_ptr failure;
    try {
        co_await std::move(action);
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing below may throw into the event loop: this task is never awaited.
    try {
        if (failure) {
            qWarning().noquote() << "Screen action failed:" << describe(failure);
            if (stillShown(screen)) {
                const QString sentence = errorText(AppLocalizations::of(screen), failure);
                if (hooks.showError)
                    hooks.showError(sentence);
                else
                    showSnack(screen, sentence);
            }
        }
        // Asks only that the screen exists, not that it is shown, so a closed but undeleted dialog
        // still gets its call.
        if (screen && hooks.finished)
            hooks.finished();
    } catch (const std::exception &error) {
        qWarning().noquote() << "Screen action failed:" << error.what();
    }
}

} // namespace

bool stillShown(const QWidget *widget)
{
    if (!widget)
        return false;
    // A widget taken out of its window becomes a hidden window of its own.
    return widget->window()->isVisible();
}

void hideSnack(QWidget *screen)
{
    if (!screen)
        return;
    // A bar may sit in the window or in a dialog over it; when both are the same widget, the
    // second pass is harmless.
    for (QWidget *host : {screen->window(), messageHost(screen)}) {
        for (QFrame *bar : host->findChildren<QFrame *>(kSnackBarName, Qt::FindDirectChildrenOnly)) {
            // Hiding first makes a dialog give back the bar's room at once, before the deferred
            // deletion.
            bar->hide();
            bar->deleteLater();
        }
    }
}

void showSnack(QWidget *screen, const QString &message, int milliseconds)
{
    if (!screen)
        return;
    hideSnack(screen);
    SnackBar::show(screen->window(), message, milliseconds);
}

void startAction(QWidget *screen, QCoro::Task<> action, ActionHooks hooks)
{
    // The task runs on by itself; dropping it here does not stop it.
    runAction(QPointer<QWidget>(screen), std::move(action), std::move(hooks));
}

} // namespace zarvo
