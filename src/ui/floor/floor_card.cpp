/*
 * Shows the floor plan with each table coloured and captioned by its open bills. The plan holds no
 * bill data: it calls back into colorOf and captionOf, which read the live drafts and catalog at
 * that moment. Changes to either, or to the language, therefore only need refresh() to make the
 * plan ask again.
 */
#include "ui/floor/floor_card.h"

#include "domain/money.h"
#include "l10n/app_localizations.h"
#include "root/app_scope.h"
#include "ui/floor/floor_plan_view.h"
#include "ui/floor/floors_data.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/common_controls.h"

#include <QEvent>
#include <QVBoxLayout>

namespace zarvo {

FloorCard::FloorCard(AppScope &scope, QString sessionUuid, std::vector<RestaurantTable> tables, OnTap onTap,
                     QWidget *parent)
    : QWidget(parent), m_scope(scope), m_sessionUuid(std::move(sessionUuid)),
      m_drafts(draftsProvider(scope, m_sessionUuid)), m_catalog(scope.catalog())
{
    setObjectName(QStringLiteral("floor.card"));
    auto *plan = new FloorPlanView(
        std::move(tables),
        [tap = std::move(onTap)](const RestaurantTable &table) {
            // The tap handler is optional; an empty one makes taps do nothing.
            if (tap)
                tap(table);
        },
        [this](const RestaurantTable &table) { return std::optional<QColor>(colorOf(table)); },
        [this](const RestaurantTable &table) { return captionOf(table); });
    m_plan = plan;
    m_plan->setObjectName(QStringLiteral("floor.plan"));
    m_plan->setMinimumSize(480, 360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new GlassCard(m_plan, 16));
    // Drafts decide colours, totals and bill counts, while the catalog supplies the currency
    // symbol, so both have to trigger a redraw.
    connect(m_drafts.get(), &LiveBase::changed, this, &FloorCard::refresh);
    connect(m_catalog.get(), &LiveBase::changed, this, &FloorCard::refresh);
    // The plan was built before the callbacks could answer: ask them now.
    refresh();
}

void FloorCard::setTables(std::vector<RestaurantTable> tables)
{
    m_plan->setTables(std::move(tables));
}

QColor FloorCard::colorOf(const RestaurantTable &table) const
{
    const auto &drafts = m_drafts->current();
    // Until the drafts have loaded, tables look free and carry no caption.
    if (!drafts)
        return floor_colors::free;
    const auto bills = openBillsByTable(*drafts);
    return bills.contains(table.id) ? floor_colors::busy : floor_colors::free;
}

std::optional<QString> FloorCard::captionOf(const RestaurantTable &table) const
{
    const auto &drafts = m_drafts->current();
    if (!drafts)
        return std::nullopt;
    const auto bills = openBillsByTable(*drafts);
    const auto found = bills.find(table.id);
    if (found == bills.end())
        return std::nullopt;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // Before the catalog has loaded, amounts are formatted with an empty symbol; its change signal
    // brings the captions up to date.
    const QString symbol = m_catalog->current() ? m_catalog->current()->currencySymbol() : QString();
    // The caption is drawn on the plan, laid out left to right: only Arabic text needs the isolate.
    const QString amount =
        l10n.isEnglish() ? money(found->second.total, symbol) : moneyText(found->second.total, symbol);
    // One bill shows just its total. With two, the caption is the table's total, a dot and the
    // bill count in words.
    if (found->second.count == 1)
        return amount;
    return amount + QStringLiteral(" · ") + billsText(l10n, found->second.count);
}

void FloorCard::refresh()
{
    if (m_plan)
        m_plan->refresh();
}

void FloorCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Captions contain translated text and a language-dependent amount format, so they must be
    // asked for again.
    if (event->type() == QEvent::LanguageChange)
        refresh();
}

} // namespace zarvo
