#pragma once

#include "base/json.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

namespace zarvo {

class AppDatabase;

// Recipes that are valid JSON of the wrong shape: nothing that shows the consumption can be trusted then.
class RecipesFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The ingredients one unit of each product uses, as the back office sends them with every load. Kept as the
// back office's own JSON text under "pos.recipes"; a component is read through "component_id", "name",
// "quantity" and "uom", and any other member stays in the stored text.
class Recipes {
public:
    static inline const QString kKey = QStringLiteral("pos.recipes");

    // Stores the recipes when they are a JSON object; anything else (none, a list, a number) keeps what is
    // stored.
    static void save(AppDatabase &db, const Json &recipes);

    // Product id → its components, in the order of the stored text; a product named twice keeps the later
    // list. Nothing stored, or text that is not JSON, gives no recipes; valid JSON of another shape throws
    // RecipesFormatError.
    static std::map<std::int64_t, std::vector<Json>> load(AppDatabase &db);
};

} // namespace zarvo
