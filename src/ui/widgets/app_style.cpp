#include "ui/widgets/app_style.h"

#include <QApplication>
#include <QStyleFactory>

namespace zarvo {

namespace {
AppThemeChoice g_current = AppThemeChoice::sunshine;
}

void applyAppTheme(AppThemeChoice choice)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    g_current = choice;
    const AppTheme theme = themeOf(choice);
    if (QStyle *fusion = QStyleFactory::create(u"Fusion"_qs))
        QApplication::setStyle(fusion);
    QApplication::setPalette(paletteOf(theme));
    app->setStyleSheet(styleSheetOf(theme));
}

AppThemeChoice currentAppTheme()
{
    return g_current;
}

ThemeApplier::ThemeApplier(ThemeChoiceNotifier &notifier, QObject *parent) : QObject(parent)
{
    applyAppTheme(notifier.state());
    connect(&notifier, &LiveBase::changed, this, [&notifier] { applyAppTheme(notifier.state()); });
}

} // namespace zarvo
