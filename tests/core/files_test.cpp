/*
 * Checks how files are picked, saved and kept private, and how the program describes its version
 * and system. A temporary platform answers the file dialogs with the paths a test puts in
 * openChoice or saveChoice and records what it was asked; without a choice the dialog counts as
 * cancelled. Picking and saving are coroutines, so runTask drives each to its end and hands on its
 * result or exception. The privacy tests call the file functions directly and compare the rights
 * found on disk.
 */
#include "base/app_info.h"
#include "base/files.h"
#include "support/run_task.h"
#include "support/small_disk.h"
#include "support/temp_platform.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

// Returns the path so that a test can create a file and name it as the dialog's choice in one
// expression. The bytes are flushed when the QFile goes out of scope.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

TEST(Files, PickGivesTheWholeFileAndItsName)
{
    test::TempPlatform platform;
    // The content holds zero bytes, so its length must come from sizeof, less the literal's own
    // terminator: 19 bytes. Built from the pointer alone, the array would end after 8.
    static const char raw[] = "\x89PNG\r\n\x1a\n\0\0 and more";
    const QByteArray content(raw, sizeof raw - 1);
    platform.dialogs.openChoice = writeFile(QDir(platform.root()).filePath(u"logo.png"_qs), content);

    const PickFile pick = filePicker(platform);
    const std::optional<PickedFile> picked = test::runTask(pick(u"Images"_qs, {u"png"_qs, u"jpg"_qs}));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->bytes, content);
    EXPECT_EQ(picked->name, u"logo.png"_qs);
    EXPECT_EQ(platform.dialogs.openCaption, u"Images"_qs);
    EXPECT_EQ(platform.dialogs.openExtensions, (QStringList{u"png"_qs, u"jpg"_qs}));
}

// No choice is set, so both dialogs are cancelled: picking gives an empty optional, saving gives
// no path, and the folder stays empty.
TEST(Files, CancellingEitherDialogGivesNoneAndWritesNothing)
{
    test::TempPlatform platform;
    EXPECT_FALSE(test::runTask(pickFile(platform, u"Templates"_qs, {u"xml"_qs})));
    EXPECT_FALSE(test::runTask(saveFile(platform, u"receipt.xml"_qs, "<receipt/>")));
    EXPECT_EQ(platform.dialogs.saveSuggestion, u"receipt.xml"_qs);
    EXPECT_EQ(platform.dialogs.shown, 2);
    EXPECT_EQ(QDir(platform.root()).entryList(QDir::Files), QStringList());
}

TEST(Files, SaveCreatesOrReplacesTheChosenFile)
{
    test::TempPlatform platform;
    const QString path = QDir(platform.root()).filePath(u"job.bin"_qs);
    platform.dialogs.saveChoice = path;
    const SaveFile save = fileSaver(platform);

    EXPECT_EQ(test::runTask(save(u"job.bin"_qs, QByteArray(5000, 'a'))), path);
    EXPECT_EQ(readFile(path), QByteArray(5000, 'a'));
    // The second content is far shorter than the first: written over it without truncating, 4995
    // of the old bytes would remain after "short".
    EXPECT_EQ(test::runTask(save(u"job.bin"_qs, "short")), path);
    EXPECT_EQ(readFile(path), QByteArray("short")) << "replaced, not overwritten in part";
}

// The owner's, the group's and the others' rights to a file or folder.
QFile::Permissions rights(const QString &path)
{
    // Qt also reports the current user's rights as flags of their own (ReadUser and the like). The
    // mask drops them, so that results compare equal to plain owner, group and other flags.
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                   QFile::ExeOther;
    return QFile::permissions(path) & all;
}

// The till's own files and folders are its user's alone; a folder that was already there is left as it was.
TEST(Files, TheTillsOwnFilesAndFoldersAreItsUsersAlone)
{
    test::TempPlatform platform;
    const QString shared = QDir(platform.root()).filePath(u"shared"_qs);
    ASSERT_TRUE(QDir().mkdir(shared));
    // Others may read and enter this folder, so a change made by makePrivateFolder further down
    // would show.
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::ExeOther));
    const QFile::Permissions sharedRights = rights(shared);
    const QString deep = QDir(shared).filePath(u"Zarvo POS/reports"_qs);
    // Two levels are missing here, "Zarvo POS" and "reports"; both must come out private, not just
    // the last.
    ASSERT_TRUE(makePrivateFolder(deep));
    EXPECT_TRUE(makePrivateFolder(deep)) << "a folder that is there is made already";
    const QFile::Permissions ownerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    EXPECT_EQ(rights(deep), ownerFolder);
    EXPECT_EQ(rights(QDir(shared).filePath(u"Zarvo POS"_qs)), ownerFolder);
    EXPECT_EQ(rights(shared), sharedRights);

    const QFile::Permissions ownerFile = QFile::ReadOwner | QFile::WriteOwner;
    const QString report = QDir(deep).filePath(u"report.pdf"_qs);
    writePrivateFile(report, "first");
    EXPECT_EQ(rights(report), ownerFile);
    // Loosens the rights first, so the check after the second write proves that replacing a file
    // sets them anew.
    ASSERT_TRUE(QFile::setPermissions(report, ownerFile | QFile::ReadGroup | QFile::ReadOther));
    writePrivateFile(report, "second");
    EXPECT_EQ(readFile(report), QByteArray("second"));
    EXPECT_EQ(rights(report), ownerFile) << "a file replaced ends the user's alone";

    const QString store = QDir(deep).filePath(u"store"_qs);
    // A file that does not exist yet is created empty and private. For one that exists, as with
    // the report below, only the rights change and the content stays.
    ASSERT_TRUE(makeFilePrivate(store));
    EXPECT_EQ(readFile(store), QByteArray());
    EXPECT_EQ(rights(store), ownerFile);
    ASSERT_TRUE(QFile::setPermissions(report, ownerFile | QFile::ReadGroup | QFile::WriteOther));
    ASSERT_TRUE(makeFilePrivate(report));
    EXPECT_EQ(rights(report), ownerFile);
    EXPECT_EQ(readFile(report), QByteArray("second"));
}

TEST(Files, FailuresToReadOrWriteReachTheCaller)
{
    test::TempPlatform platform;
    platform.dialogs.openChoice = QDir(platform.root()).filePath(u"gone.png"_qs);
    try {
        test::runTask(pickFile(platform, u"Images"_qs, {u"png"_qs}));
        // Reached only if no exception came; without it the test would pass silently when the read
        // succeeds.
        ADD_FAILURE() << "a missing file was read";
    } catch (const FileError &failure) {
        EXPECT_NE(std::string(failure.what()).find("gone.png"), std::string::npos) << failure.what();
    }
    // Saving does not create missing folders: the failure reaches the caller as a FileError.
    platform.dialogs.saveChoice = QDir(platform.root()).filePath(u"no/such/folder/out.pdf"_qs);
    EXPECT_THROW(test::runTask(saveFile(platform, u"out.pdf"_qs, "%PDF")), FileError);
}

// On a nearly full disk the file fits only in part, where Qt names no cause: the failure says the disk is full
// and leaves no half file; a file that fits is saved.
TEST(Files, AFileThatDoesNotFitSaysTheDiskIsFull)
{
    test::SmallDisk disk(16 * 1024);
    if (!disk.ready())
        GTEST_SKIP() << "no small disk: " << disk.reason().toStdString();
    test::TempPlatform platform;
    const QString path = QDir(disk.path()).filePath(u"job.bin"_qs);
    platform.dialogs.saveChoice = path;
    try {
        // 100 KiB cannot fit on a disk of 16 KiB, so the write fails partway.
        test::runTask(saveFile(platform, u"job.bin"_qs, QByteArray(100 * 1024, 'a')));
        ADD_FAILURE() << "the file was saved";
    } catch (const FileError &failure) {
        EXPECT_TRUE(failure.diskFull());
        EXPECT_EQ(std::string(failure.what()), "Cannot write " + path.toStdString() + ": No space left on device");
    }
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList());
    // The small file goes to the same path, which also shows that the failed attempt left room on
    // the disk.
    EXPECT_EQ(test::runTask(saveFile(platform, u"job.bin"_qs, QByteArray(1000, 'b'))), path);
    EXPECT_EQ(readFile(path), QByteArray(1000, 'b'));
}

TEST(Files, APlatformWithoutDialogsSaysSo)
{
    // Overrides just the two folders and leaves the dialogs to the base class, which answers with
    // PlatformUnavailable.
    struct Headless : Platform {
        QString documentsDir() const override { return {}; }
        QString tempDir() const override { return {}; }
    } headless;
    EXPECT_THROW(test::runTask(pickFile(headless, u"Images"_qs, {u"png"_qs})), PlatformUnavailable);
}

TEST(AppInfo, VersionWithAndWithoutBuildNumber)
{
    EXPECT_EQ(AppInfo::versionText(u"1.4.2"_qs, u"17"_qs), u"1.4.2+17"_qs);
    // An empty build number drops the plus sign too.
    EXPECT_EQ(AppInfo::versionText(u"1.4.2"_qs, QString()), u"1.4.2"_qs);
    EXPECT_EQ(AppInfo::fullVersion(), AppInfo::version() + u"+"_qs + QString::number(AppInfo::buildNumber()));
}

TEST(AppInfo, OsDescriptionIsTheLowerCaseNameAndTheVersionTrimmed)
{
    // Only the name is put in lower case. The version loses its outer spaces and line break but
    // keeps its capitals and inner quotes.
    EXPECT_EQ(AppInfo::osDescription(u"Windows"_qs, u"  \"Windows 10 Pro\" 10.0 (Build 19045)\n"_qs),
              u"windows \"Windows 10 Pro\" 10.0 (Build 19045)"_qs);
    const QString here = AppInfo::osDescription();
    EXPECT_EQ(here, here.trimmed());
    EXPECT_TRUE(here.startsWith(u"linux "_qs)) << here.toStdString();
    // "linux " alone is 6 characters, so a longer text means that a version follows. The check
    // above ties this test to Linux.
    EXPECT_GT(here.size(), 6);
}

} // namespace
} // namespace zarvo
