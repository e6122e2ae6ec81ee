#include "printing/template_repository.h"
#include "ui/widgets/common_controls.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>

namespace zarvo {
namespace {

// The built asset folder beside the program, as the program reads it.
QString builtAssets()
{
    return QStringLiteral(ZARVO_TEST_DATA_DIR "/assets");
}

// Every asset path written out in the program's sources ("assets/backgrounds/loader_bg.png",
// "backgrounds/login_art.png", "sounds/tick.wav"), relative to the asset folder.
std::set<QString> pathsNamedInSources()
{
    static const QRegularExpression named(QStringLiteral(
        R"re("(?:assets/)?((?:backgrounds|icons|sounds|templates|waiter|fonts)/[A-Za-z0-9_.\-/]+\.(?:png|svg|wav|xml|html|ttf))")re"));
    std::set<QString> paths;
    QDirIterator files(QStringLiteral(ZARVO_TEST_SOURCE_DIR "/../src"),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = named.globalMatch(text); match.hasNext();) {
            const QString path = match.next().captured(1);
            if (QFileInfo(path).suffix().isEmpty())
                continue; // a folder, or the start of a path the code completes (checked below)
            paths.insert(path);
        }
    }
    return paths;
}

TEST(AssetPaths, EveryPictureAndFileTheProgramNamesIsInTheBuiltAssets)
{
    std::set<QString> paths = pathsNamedInSources();
    // The search found the pictures the screens name, so an empty or broken search cannot pass.
    for (const char *expected : {"backgrounds/login_art.png", "backgrounds/loader_bg.png",
                                 "backgrounds/home_bg_light.png", "backgrounds/home_bg_dark.png"})
        EXPECT_TRUE(paths.contains(QString::fromLatin1(expected))) << expected;
    // Paths the code puts together: the icons and the built-in templates.
    for (int icon = 0; icon <= static_cast<int>(AppIcons::user); ++icon)
        paths.insert(QStringLiteral("icons/") + appIconName(static_cast<AppIcons>(icon)) + QStringLiteral(".svg"));
    for (TemplateKind kind : allTemplateKinds)
        paths.insert(TemplateRepository::assetPath(kind).mid(QStringLiteral("assets/").size()));

    const QDir assets(builtAssets());
    for (const QString &path : paths) {
        const QString file = assets.filePath(path);
        EXPECT_TRUE(QFileInfo(file).isFile()) << path.toStdString() << " is named but not shipped";
        if (path.endsWith(QStringLiteral(".png"))) {
            EXPECT_FALSE(QImage(file).isNull()) << path.toStdString() << " is not a picture";
        }
    }
}

} // namespace
} // namespace zarvo
