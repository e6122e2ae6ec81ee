#pragma once

#include "data/catalog_tables.h"
#include "data/sales_tables.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zarvo {

class AppScope;
class FloorCard;
class SessionBar;

// The till home's background picture (light or dark after the theme) behind the child.
class HomeBackground : public QWidget {
public:
    HomeBackground(AppScope &scope, QWidget *child, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void apply();

    AppScope &m_scope;
    QWidget *m_child;
    QWidget *m_art = nullptr;
    bool m_dark = false;
};

// The parts of the selling home that other screens provide, made in one place.
SessionBar *makeSessionBar(AppScope &scope, const LocalSession &session, bool isManager,
                           std::function<void()> onNewSale, bool retailMode);
FloorCard *makeFloorCard(AppScope &scope, const QString &sessionUuid, std::vector<RestaurantTable> tables,
                         std::function<void(const RestaurantTable &)> onTap);
QWidget *makeRetailHome(AppScope &scope, const QString &sessionUuid,
                        std::function<void(std::optional<LocalOrder>)> onSale);

} // namespace zarvo
