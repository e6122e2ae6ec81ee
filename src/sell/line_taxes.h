#pragma once

#include "domain/pricing.h"

#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zarvo {

class AppDatabase;

// The till's taxes as line pricing needs them, by tax id.
using TaxRulesById = std::unordered_map<std::int64_t, TaxRule>;

TaxRulesById loadTaxRules(AppDatabase &store);

// A line's stored tax ids ("[1,2]") in order; a text that is not a JSON list of integers fails.
std::vector<std::int64_t> decodeTaxIds(const QString &text);

// The rules of a line's tax ids in their order; ids the till no longer knows are left out.
std::vector<TaxRule> taxRulesOf(const QString &taxIds, const TaxRulesById &taxes);

} // namespace zarvo
