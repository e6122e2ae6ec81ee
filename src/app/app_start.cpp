#include "app/app_start.h"

#include "core/app_info.h"
#include "core/platform.h"
#include "data/app_database.h"
#include "l10n/app_language.h"
#include "root/app_scope.h"

#include <QDebug>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

namespace zarvo {

bool AppStart::start(QMainWindow &window, std::shared_ptr<Platform> platform)
{
    // Every view finds a language from the first frame on: English until the stored choice is read.
    AppLanguage::apply(QStringLiteral("en"));
    // The scope, and with it the store and the platform services, lives as long as the window.
    auto database = AppScope::createDatabase(*platform);
    try {
        database->open();
    } catch (const std::exception &failure) {
        qWarning() << "Store: cannot open" << database->path() << failure.what();
        return false;
    }
    new AppScope(std::move(platform), std::move(database), &window);
    window.setCentralWidget(createRootPage(&window));
    return true;
}

QWidget *AppStart::createRootPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("app.placeholder"));
    auto *layout = new QVBoxLayout(page);
    auto *title = new QLabel(QStringLiteral("Zarvo POS"), page);
    title->setObjectName(QStringLiteral("app.title"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(28);
    title->setFont(font);
    auto *version = new QLabel(AppInfo::fullVersion(), page);
    version->setObjectName(QStringLiteral("app.version"));
    version->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addStretch();
    return page;
}

} // namespace zarvo
