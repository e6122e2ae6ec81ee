#include "app/app_start.h"
#include "core/app_info.h"
#include "data/app_database.h"
#include "data/sales_tables.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "support/store_history.h"
#include "support/temp_platform.h"

#include <QDir>
#include <QFile>

#include <QLabel>
#include <QMainWindow>
#include <gtest/gtest.h>

namespace zarvo {
namespace {

TEST(AppInfo, VersionAndBuildNumber)
{
    EXPECT_EQ(AppInfo::version(), QStringLiteral("0.10.0"));
    EXPECT_EQ(AppInfo::buildNumber(), 32);
    EXPECT_EQ(AppInfo::fullVersion(), QStringLiteral("0.10.0+32"));
}

TEST(AppStart, ShowsThePlaceholderPageInTheWindow)
{
    QMainWindow window;
    AppStart::start(window, std::make_shared<test::TempPlatform>());
    window.show();
    auto *title = window.findChild<QLabel *>(QStringLiteral("app.title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Zarvo POS"));
    EXPECT_TRUE(title->isVisible());
    EXPECT_TRUE(AppLocalizations::of(title).isEnglish()) << "English until the stored language is read";
}

TEST(AppStart, CreatesTheStoreInTheDocumentsFolderAndKeepsItForTheWindow)
{
    auto platform = std::make_shared<test::TempPlatform>();
    const QString file = QDir(platform->documentsDir()).filePath(QStringLiteral("vantrel.sqlite"));
    ASSERT_FALSE(QDir(platform->documentsDir()).exists());
    QMainWindow window;
    AppStart::start(window, platform);

    EXPECT_TRUE(QFile::exists(file));
    auto *scope = window.findChild<AppScope *>(QStringLiteral("app.scope"));
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->database().path(), file);
    const auto tables = scope->database().rawSelect(
        QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    EXPECT_EQ(tables.at(0).read<std::int64_t>(QStringLiteral("n")), 23);
    EXPECT_EQ(scope->database()
                  .rawSelect(QStringLiteral("PRAGMA user_version"))
                  .at(0)
                  .read<std::int64_t>(QStringLiteral("user_version")),
              6);
}

TEST(AppStart, UpgradesAStoreLeftByAnOlderVersion)
{
    auto platform = std::make_shared<test::TempPlatform>();
    QDir().mkpath(platform->documentsDir());
    const QString file = QDir(platform->documentsDir()).filePath(QStringLiteral("vantrel.sqlite"));
    test::StoreHistory::write(file, 1);
    QMainWindow window;
    AppStart::start(window, platform);
    AppDatabase &db = window.findChild<AppScope *>(QStringLiteral("app.scope"))->database();
    EXPECT_EQ(
        db.rawSelect(QStringLiteral("PRAGMA user_version")).at(0).read<std::int64_t>(QStringLiteral("user_version")),
        6);
    EXPECT_EQ(db.select<KeyValue>().size(), 2u);
    EXPECT_TRUE(db.select<LocalOrder>().empty());
}

} // namespace
} // namespace zarvo
