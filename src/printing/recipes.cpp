/*
 * Keeps the recipes as one JSON text under a single key and turns that text back into a map from
 * product id to component list. Saving writes nothing but a JSON object. Loading sorts what it
 * finds into three outcomes: an empty map when there is nothing usable, an exception when the
 * shape is wrong, and a silent skip of members whose name is not a product id.
 */
#include "printing/recipes.h"

#include "data/app_database.h"

#include <charconv>
#include <string>

namespace zarvo {

namespace {

// Only a plain integer numeral names a product: "42" or "-3", nothing else.
std::optional<std::int64_t> productIdOf(const std::string &name)
{
    std::int64_t id = 0;
    const char *begin = name.data();
    const char *end = begin + name.size();
    const auto [rest, error] = std::from_chars(begin, end, id);
    // from_chars stops at the first character it cannot use, so "42a" yields 42 but leaves rest
    // before end. A numeral beyond 64 bits sets error.
    if (name.empty() || error != std::errc() || rest != end)
        return std::nullopt;
    return id;
}

} // namespace

void Recipes::save(AppDatabase &db, const Json &recipes)
{
    if (!recipes.is_object())
        return;
    db.setValue(kKey, QString::fromStdString(recipes.dump()));
}

std::map<std::int64_t, std::vector<Json>> Recipes::load(AppDatabase &db)
{
    std::map<std::int64_t, std::vector<Json>> recipes;
    const std::optional<QString> stored = db.getValue(kKey);
    if (!stored || stored->isEmpty())
        return recipes;
    std::optional<Json> parsed;
    try {
        parsed = parseJson(*stored);
    } catch (const JsonDepthError &error) {
        // Text nested too deeply ends as the same exception as a wrong shape, not as an empty map.
        throw RecipesFormatError(error.what());
    }
    if (!parsed)
        return recipes;
    const Json &value = *parsed;
    if (!value.is_object())
        throw RecipesFormatError("Stored recipes are not a JSON object");
    for (const auto &[name, components] : value.items()) {
        const std::optional<std::int64_t> productId = productIdOf(name);
        if (!productId)
            continue;
        if (!components.is_array())
            throw RecipesFormatError("The recipe of product " + name + " is not a list");
        std::vector<Json> list;
        list.reserve(components.size());
        for (const Json &component : components) {
            if (!component.is_object())
                throw RecipesFormatError("The recipe of product " + name + " holds a component that is not an object");
            list.push_back(component);
        }
        // Assignment, not emplace: "7" and "07" are both id 7, and the one visited later wins.
        recipes[*productId] = std::move(list);
    }
    return recipes;
}

} // namespace zarvo
