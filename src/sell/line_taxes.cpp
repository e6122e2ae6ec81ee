#include "sell/line_taxes.h"

#include "data/app_database.h"
#include "data/catalog_tables.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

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
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text.toStdString());
    if (!json.is_array())
        throw std::invalid_argument("A line's taxes are not a JSON list");
    std::vector<std::int64_t> ids;
    ids.reserve(json.size());
    for (const auto &id : json) {
        if (!id.is_number_integer())
            throw std::invalid_argument("A line's tax id is not an integer");
        ids.push_back(id.get<std::int64_t>());
    }
    return ids;
}

std::vector<TaxRule> taxRulesOf(const QString &taxIds, const TaxRulesById &taxes)
{
    std::vector<TaxRule> rules;
    for (const std::int64_t id : decodeTaxIds(taxIds)) {
        if (const auto found = taxes.find(id); found != taxes.end())
            rules.push_back(found->second);
    }
    return rules;
}

} // namespace zarvo
