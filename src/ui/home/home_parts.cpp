/*
 * Puts a themed picture behind the home's content and creates the home's larger parts.
 * HomeBackground::apply() runs at construction, on a theme change and after palette or style
 * events; it swaps the picture only when the theme turns from light to dark or back. The factory
 * functions just forward their arguments, and the caller places the widgets they return.
 */
#include "ui/home/home_parts.h"

#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/floor/floor_card.h"
#include "ui/floor/retail_home.h"
#include "ui/session/session_bar.h"
#include "ui/widgets/common_controls.h"

#include "ui/widgets/app_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zarvo {

HomeBackground::HomeBackground(AppScope &scope, QWidget *child, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&scope.theme(), &LiveBase::changed, this, &HomeBackground::apply);
    apply();
}

void HomeBackground::apply()
{
    const bool dark = themeInfo(currentAppTheme()).dark;
    // The first call has no picture and always goes on. Later, a switch between two dark themes
    // ends here.
    if (m_art && dark == m_dark)
        return;
    m_dark = dark;
    // The light picture is the plain home picture.
    auto *art =
        new ArtBackground(dark ? u"assets/backgrounds/home_bg_dark.png"_qs : u"assets/backgrounds/home_bg_light.png"_qs,
                          nullptr, m_scope.theme());
    // Adding the child to the new picture's layout also moves it out of the old picture. This must
    // come before the old one is deleted, or the child would go with it.
    art->layout()->addWidget(m_child);
    layout()->addWidget(art);
    if (m_art) {
        m_art->hide();
        m_art->deleteLater();
    }
    m_art = art;
    // Qt hides a widget when it gets a new parent, so the child has to be shown again.
    m_child->show();
}

void HomeBackground::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Not while the style is being replaced: that walks every widget.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        QTimer::singleShot(0, this, &HomeBackground::apply);
}

SessionBar *makeSessionBar(AppScope &scope, const LocalSession &session, bool isManager,
                           std::function<void()> onNewSale, bool retailMode)
{
    return new SessionBar(scope, session, isManager, std::move(onNewSale), retailMode);
}

FloorCard *makeFloorCard(AppScope &scope, const QString &sessionUuid, std::vector<RestaurantTable> tables,
                         std::function<void(const RestaurantTable &)> onTap)
{
    return new FloorCard(scope, sessionUuid, std::move(tables), std::move(onTap));
}

QWidget *makeRetailHome(AppScope &scope, const QString &sessionUuid,
                        std::function<void(std::optional<LocalOrder>)> onSale)
{
    return new RetailHome(scope, sessionUuid, std::move(onSale));
}

} // namespace zarvo
