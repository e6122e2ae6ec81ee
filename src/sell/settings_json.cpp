/*
 * Turns settings text into JSON and reads its members, reporting a wrong shape as
 * SettingsTypeError and an absent value as nothing, nullptr or 0.0.
 */
#include "sell/settings_json.h"

namespace zarvo::settings_json {

std::optional<Json> decode(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    try {
        return parseJson(*text);
    } catch (const JsonDepthError &e) {
        // Rethrown as the settings' own type, so text nested too deep is refused the same way as a
        // value of the wrong type.
        throw SettingsTypeError(std::string("Settings ") + e.what());
    }
}

const Json &requireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        throw SettingsTypeError(std::string(what) + " must be a JSON object, not " + value.type_name());
    return value;
}

const Json *member(const Json &object, const char *key)
{
    const auto found = object.find(key);
    // A missing key and an explicit null are folded together here, so number() reads both {} and
    // {"a": null} as 0.0 for "a".
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

double number(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return 0.0;
    if (!value->is_number())
        throw SettingsTypeError(std::string(key) + " must be a number, not " + value->type_name());
    return value->get<double>();
}

QString text(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace zarvo::settings_json
