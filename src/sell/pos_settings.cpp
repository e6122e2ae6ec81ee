/*
 * Turns the back office's loose JSON into typed settings and back into one fixed text form.
 * Incoming values pass through fromJson, which fills in defaults and checks types, then through
 * toJson before save compares and stores the text. Reading runs the stored text through parse,
 * which load and watch share, so both give the same result for the same text. The helpers at the
 * top decide, per kind of value, whether a wrong type throws or counts as absent.
 */
#include "sell/pos_settings.h"

#include "data/app_database.h"
#include "sell/settings_json.h"

#include <cmath>
#include <limits>

namespace zarvo {

namespace {

// An absent member gives empty text, while a number or a flag throws with the key and the type
// found.
QString trimmedText(const Json &object, const char *key)
{
    const Json *value = settings_json::member(object, key);
    if (!value)
        return {};
    if (!value->is_string())
        throw SettingsTypeError(std::string(key) + " must be text, not " + value->type_name());
    return settings_json::text(*value).trimmed();
}

// Truncates toward zero; values beyond the range of int stop at its bounds instead of overflowing.
int truncatedDays(const Json &object, const char *key)
{
    const Json *value = settings_json::member(object, key);
    if (!value)
        return 0;
    if (!value->is_number())
        throw SettingsTypeError(std::string(key) + " must be a number, not " + value->type_name());
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // Unsigned values are compared as integers: 3000000000 gives 2147483647, 30 stays 30.
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>() > std::uint64_t(highest) ? int(highest) : int(value->get<std::uint64_t>());
    // Negative integers and fractions go through double: -2.7 gives -2. The bounds are tested
    // before the cast because converting an out-of-range double to int is undefined.
    const double days = std::trunc(value->get<double>());
    return days < lowest ? int(lowest) : days > highest ? int(highest) : int(days);
}

// Text, null and fractions give no product rather than an error; 42.0 is a floating-point value in
// JSON, so it counts as none too.
std::optional<std::int64_t> productId(const Json &object, const char *key)
{
    const Json *value = settings_json::member(object, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    // Above INT64_MAX the conversion would come out as a different, negative id.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return std::nullopt;
    return value->get<std::int64_t>();
}

} // namespace

PosSettings PosSettings::fromJson(const Json &object)
{
    settings_json::requireObject(object, "pos.settings");
    PosSettings settings;
    const Json *serviceCharge = settings_json::member(object, "service_charge");
    settings.serviceCharge = serviceCharge && serviceCharge->is_boolean() && serviceCharge->get<bool>();
    settings.serviceChargePercent = settings_json::number(object, "service_charge_percent");
    settings.serviceChargeProductId = productId(object, "service_charge_product_id");
    const Json *discount = settings_json::member(object, "discount");
    // The two flags lean opposite ways: the service charge is on only for a literal true, whereas
    // discounts are off only for a literal false. A missing member, 0 or "false" as text therefore
    // leaves discounts on.
    settings.discount = !(discount && discount->is_boolean() && !discount->get<bool>());
    settings.receiptHeader = trimmedText(object, "receipt_header");
    settings.receiptFooter = trimmedText(object, "receipt_footer");
    settings.maxOfflineDays = truncatedDays(object, "max_offline_days");
    return settings;
}

// Writes each key every time, in this order, with null for a missing product. Equal settings thus
// dump to identical text, which the comparison in save depends on; reordering the lines would make
// stored texts differ once.
Json PosSettings::toJson() const
{
    Json object = Json::object();
    object["service_charge"] = serviceCharge;
    object["service_charge_percent"] = serviceChargePercent;
    object["service_charge_product_id"] = serviceChargeProductId ? Json(*serviceChargeProductId) : Json(nullptr);
    object["discount"] = discount;
    object["receipt_header"] = receiptHeader.toStdString();
    object["receipt_footer"] = receiptFooter.toStdString();
    object["max_offline_days"] = maxOfflineDays;
    return object;
}

PosSettings PosSettings::parse(const std::optional<QString> &text)
{
    const std::optional<Json> value = settings_json::decode(text);
    if (!value)
        return {};
    return fromJson(*value);
}

PosSettings PosSettings::load(AppDatabase &database)
{
    return parse(database.getValue(key()));
}

void PosSettings::save(AppDatabase &database, const Json &value)
{
    if (!value.is_object())
        return;
    // The round trip drops unknown members and fills in absent ones, so {"max_offline_days": 2.9}
    // is stored as the complete object with 2 days.
    const QString normal = QString::fromStdString(fromJson(value).toJson().dump());
    if (database.getValue(key()) == normal)
        return;
    database.setValue(key(), normal);
}

// The computation holds a reference to the database, which must therefore outlive the live value.
LivePtr<PosSettings> PosSettings::watch(AppDatabase &database)
{
    return database.watchComputed<PosSettings>({KeyValue::table().name()},
                                               [&database] { return parse(database.getValue(key())); });
}

} // namespace zarvo
