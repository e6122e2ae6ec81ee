/*
 * Turns the tax ids stored on a line into pricing rules. The tax table is read into a map
 * beforehand, so looking up a line's decoded ids needs no further store access.
 */
#include "sell/line_taxes.h"

#include "base/json.h"
#include "data/app_database.h"
#include "data/catalog_tables.h"

namespace zarvo {

TaxRulesById loadTaxRules(AppDatabase &store)
{
    TaxRulesById taxes;
    for (const Taxe &tax : store.select<Taxe>())
        taxes.emplace(tax.id, TaxRule{Pricing::dec(tax.amount), tax.amountType, tax.priceInclude});
    return taxes;
}

std::vector<std::int64_t> decodeTaxIds(const QString &text)
{
    return parseIdList(text, "A line's tax list");
}

std::vector<TaxRule> taxRulesOf(const QString &taxIds, const TaxRulesById &taxes)
{
    std::vector<TaxRule> rules;
    for (const std::int64_t id : decodeTaxIds(taxIds)) {
        // An id repeated in the decoded list adds its rule again.
        if (const auto found = taxes.find(id); found != taxes.end())
            rules.push_back(found->second);
    }
    return rules;
}

} // namespace zarvo
