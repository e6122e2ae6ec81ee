/*
 * Checks that a file choice ends with the chosen path, or with none when the dialog is cancelled
 * or destroyed. Each test starts the choice, acts on the dialog and then runs the task for its
 * result. The dialog must be visible as soon as the choosing call returns, because the lookup does
 * not wait.
 */
#include "support/run_task.h"
#include "ui/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

// Gives null when no visible top-level widget has the name, or when the one found is not a
// QFileDialog.
QFileDialog *shownDialog(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return qobject_cast<QFileDialog *>(widget);
    }
    return nullptr;
}

TEST(FileDialogs, OpenOffersOneTypeAndGivesTheChosenFile)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(u"setup.zarvopos"_qs);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QWidget window;
    window.show();
    auto choice = FileDialogs::chooseFileToOpen(&window, u"Zarvo POS setup"_qs, {u"zarvopos"_qs, u"json"_qs});
    QFileDialog *dialog = shownDialog(FileDialogs::openDialogName());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameFilters(), QStringList{u"Zarvo POS setup (*.zarvopos *.json)"_qs});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->setDirectory(dir.path());
    dialog->selectFile(path);
    // QFileDialog::accept is protected, so it is invoked by name as a slot.
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(test::runTask(std::move(choice)), path);
}

TEST(FileDialogs, CancellingGivesNone)
{
    QWidget window;
    window.show();
    auto choice = FileDialogs::chooseFileToSave(&window, u"report.pdf"_qs);
    QFileDialog *dialog = shownDialog(FileDialogs::saveDialogName());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(u"report.pdf"_qs));
    dialog->reject();
    EXPECT_EQ(test::runTask(std::move(choice)), std::nullopt);
}

TEST(FileDialogs, ADialogThatGoesAwayCountsAsCancelled)
{
    auto choice = FileDialogs::chooseFileToOpen(nullptr, u"Images"_qs, {u"png"_qs});
    QFileDialog *dialog = shownDialog(FileDialogs::openDialogName());
    ASSERT_TRUE(dialog);
    // Neither accepted nor rejected: the task must still finish, with no path.
    delete dialog;
    EXPECT_EQ(test::runTask(std::move(choice)), std::nullopt);
}

} // namespace
} // namespace zarvo
