#pragma once

#include "admin/admin_data.h"
#include "admin/dashboard_stats.h"
#include "data/settings_tables.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QStackedLayout;

namespace zarvo {

class AppScope;
class AdminPage;
class AppLocalizations;

// The charts under the dashboard's tiles: the week's sales, the payment mix and the top products, each on a card.
// Under 820 pixels of width the cards stand one under the other; wider, the sales (60 %) and payment (40 %) cards
// share the first row. Shows nothing while the statistics fail. Its statistics live as long as it does and follow
// new paid orders, profile changes and the change of date.
class ChartsSection : public QWidget {
public:
    static constexpr int kWideFrom = 820;

    explicit ChartsSection(AppScope &scope, QWidget *parent = nullptr);

    DashboardStatsProvider &statsProvider() { return m_provider; }
    // Whether the first two cards share a row.
    bool wide() const { return m_wide; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void arrange();

    DashboardStatsProvider m_provider;
    QGridLayout *m_grid;
    QWidget *m_sales = nullptr;
    QWidget *m_payments = nullptr;
    QWidget *m_products = nullptr;
    bool m_wide = false;
    bool m_shownBefore = false;
};

// The first page of the admin panel: the profile line, the counts of what the till holds and the sales charts.
// Follows the admin snapshot and the server profile; shows the snapshot's failure, untranslated, in its place.
class DashboardPage : public QWidget {
public:
    explicit DashboardPage(AppScope &scope, QWidget *parent = nullptr);

    // The profile line's text for a profile, in the active language.
    static QString profileLine(const AppLocalizations &l10n, const ServerProfile &profile);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    QWidget *makeTiles(const AdminData &data);

    AppScope &m_scope;
    LivePtr<AdminData> m_data;
    LivePtr<std::optional<ServerProfile>> m_profile;
    QStackedLayout *m_stack;
    QLabel *m_failure;
    AdminPage *m_page;
    QLabel *m_profileLine;
    QWidget *m_tilesHolder;
    ChartsSection *m_charts;
};

} // namespace zarvo
