#include "app/app_start.h"

#include "core/app_info.h"
#include "core/platform.h"

#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

namespace zarvo {

void AppStart::start(QMainWindow &window, std::shared_ptr<Platform> platform)
{
    // The platform services live as long as the window that runs the app.
    auto *holder = new QObject(&window);
    holder->setObjectName(QStringLiteral("app.platform"));
    QObject::connect(holder, &QObject::destroyed, [platform]() mutable { platform.reset(); });
    window.setCentralWidget(createRootPage(&window));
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
