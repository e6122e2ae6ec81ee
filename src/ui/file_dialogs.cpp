#include "ui/file_dialogs.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace zarvo {

namespace {

// How a dialog ended: closed with a result, or destroyed (with its window) before it closed, which counts as
// cancelled. Awaiting the dialog's own signal would never end in the second case.
class DialogEnd : public QObject {
    Q_OBJECT

public:
    explicit DialogEnd(QDialog *dialog)
    {
        connect(dialog, &QDialog::finished, this, [this](int result) { Q_EMIT ended(result); });
        connect(dialog, &QObject::destroyed, this, [this] { Q_EMIT ended(QDialog::Rejected); });
    }

Q_SIGNALS:
    void ended(int result);
};

// Shows the dialog and waits for it to end; gives the chosen file, or none when it was cancelled or went away.
QCoro::Task<std::optional<QString>> runDialog(QFileDialog *dialog)
{
    QPointer<QFileDialog> guard(dialog);
    DialogEnd end(dialog);
    QCoro::Task<int> ended = qCoro(&end, &DialogEnd::ended);
    dialog->open();
    const int result = co_await std::move(ended);
    std::optional<QString> chosen;
    if (guard) {
        const QStringList files = guard->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            chosen = files.constFirst();
        guard->deleteLater();
    }
    co_return chosen;
}

QString startFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

QCoro::Task<std::optional<QString>> FileDialogs::chooseFileToOpen(QWidget *parent, QString caption,
                                                                  QStringList extensions)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setObjectName(openDialogName());
    dialog->setAccessibleName(caption);
    dialog->setWindowTitle(caption);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(startFolder());
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    dialog->setNameFilter(caption + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    QCoro::Task<std::optional<QString>> run = runDialog(dialog);
    co_return co_await std::move(run);
}

QCoro::Task<std::optional<QString>> FileDialogs::chooseFileToSave(QWidget *parent, QString suggestedName)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setObjectName(saveDialogName());
    dialog->setAccessibleName(dialog->windowTitle());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(startFolder());
    dialog->selectFile(suggestedName);
    QCoro::Task<std::optional<QString>> run = runDialog(dialog);
    co_return co_await std::move(run);
}

} // namespace zarvo

#include "file_dialogs.moc"
