/*
 * Decides whether a guarded till action is allowed, needs approval or is denied, and converts
 * those settings to and from the JSON text kept in the store. A decision looks first at the free
 * limit for the given amount, then at an explicitly set rule, then at the built-in default. The
 * notifier publishes one set of policies to its watchers and replaces it on each save, while
 * loadPolicies reads the store on every call.
 */
#include "sell/policies.h"

#include "data/app_database.h"
#include "domain/pricing.h"
#include "sell/settings_json.h"

#include <QDebug>

#include <array>

namespace zarvo {

namespace {

struct ActionInfo {
    const char *name;
    Rule defaultRule;
};

// Indexed by PosAction.
constexpr std::array<ActionInfo, 13> kActions{{
    {"priceChange", Rule::approval},
    {"discount", Rule::approval},
    {"removeLine", Rule::allow},
    {"removeSentLine", Rule::approval},
    {"cancelOrder", Rule::approval},
    {"refund", Rule::approval},
    {"cashIn", Rule::allow},
    {"cashOut", Rule::approval},
    {"noSale", Rule::approval},
    {"reprint", Rule::allow},
    {"xReport", Rule::allow},
    {"closeSession", Rule::allow},
    {"moveTable", Rule::allow},
}};

// Indexed by Rule, so the order must follow the enum. These texts are also what is stored: after
// renaming one, saved rules with the old text are skipped on reading and their actions fall back
// to the default.
constexpr std::array<const char *, 3> kRules{"allow", "approval", "deny"};

// The position found is the enum value: "refund" is at index 5, which is PosAction::refund. The
// match is exact, case included.
std::optional<PosAction> actionNamed(const std::string &text)
{
    for (size_t i = 0; i < kActions.size(); ++i) {
        if (text == kActions[i].name)
            return PosAction(i);
    }
    return std::nullopt;
}

std::optional<Rule> ruleNamed(const Json &value)
{
    // Checked first because reading a number or null as a string would throw; this way such an
    // entry is merely skipped.
    if (!value.is_string())
        return std::nullopt;
    for (size_t i = 0; i < kRules.size(); ++i) {
        if (value.get<std::string>() == kRules[i])
            return Rule(i);
    }
    return std::nullopt;
}

bool withinFreeLimit(const Decimal &amount, double limit)
{
    const Decimal free = Pricing::dec(limit);
    // The limit itself is still free: with 10, an amount of 10 passes and 10.01 does not. A limit
    // of 0 frees nothing, not even an amount of 0.
    return free > Decimal(0) && amount <= free;
}

} // namespace

const std::vector<PosAction> &allPosActions()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<PosAction> actions = [] {
        std::vector<PosAction> all;
        for (size_t i = 0; i < kActions.size(); ++i)
            all.push_back(PosAction(i));
        return all;
    }();
    return actions;
}

QString name(PosAction action)
{
    return QString::fromLatin1(kActions.at(size_t(action)).name);
}

QString name(Rule rule)
{
    return QString::fromLatin1(kRules.at(size_t(rule)));
}

QString toString(PosAction action)
{
    return QStringLiteral("PosAction.") + name(action);
}

QString toString(Rule rule)
{
    return QStringLiteral("Rule.") + name(rule);
}

Rule defaultRule(PosAction action)
{
    return kActions.at(size_t(action)).defaultRule;
}

PolicyRules::PolicyRules(std::initializer_list<std::pair<PosAction, Rule>> entries)
{
    for (const auto &[action, rule] : entries)
        set(action, rule);
}

std::optional<Rule> PolicyRules::find(PosAction action) const
{
    for (const auto &[known, rule] : m_entries) {
        if (known == action)
            return rule;
    }
    return std::nullopt;
}

void PolicyRules::set(PosAction action, Rule rule)
{
    // Keeps at most one entry per action, which find relies on when it stops at the first match.
    for (auto &entry : m_entries) {
        if (entry.first == action) {
            entry.second = rule;
            return;
        }
    }
    m_entries.emplace_back(action, rule);
}

Rule Policies::ruleFor(PosAction action) const
{
    return rules.find(action).value_or(defaultRule(action));
}

Rule Policies::effective(PosAction action, const std::optional<Decimal> &amount) const
{
    // With a limit of 10 and the discount rule set to deny, a discount of 8 is allowed and one of
    // 12 is denied.
    if (amount && action == PosAction::discount && withinFreeLimit(*amount, discountFreeUpTo))
        return Rule::allow;
    if (amount && action == PosAction::cashOut && withinFreeLimit(*amount, cashOutFreeUpTo))
        return Rule::allow;
    return ruleFor(action);
}

Policies Policies::copyWith(std::optional<PolicyRules> newRules, std::optional<double> newDiscountFreeUpTo,
                            std::optional<double> newCashOutFreeUpTo) const
{
    // An empty argument keeps the current value, so a free limit is switched off by passing 0.
    return {newRules ? std::move(*newRules) : rules, newDiscountFreeUpTo.value_or(discountFreeUpTo),
            newCashOutFreeUpTo.value_or(cashOutFreeUpTo)};
}

QString Policies::toJson() const
{
    Json object = Json::object();
    Json &ruleObject = object["rules"] = Json::object();
    // Only explicitly set rules are written, so after a reload the other actions still follow the
    // built-in defaults. The reference is last used here, before more members are added to the
    // object.
    for (const auto &[action, rule] : rules)
        ruleObject[name(action).toStdString()] = name(rule).toStdString();
    object["discount_free_up_to"] = discountFreeUpTo;
    object["cash_out_free_up_to"] = cashOutFreeUpTo;
    return QString::fromStdString(object.dump());
}

Policies Policies::fromJson(const std::optional<QString> &text)
{
    const std::optional<Json> value = settings_json::decode(text);
    if (!value)
        return {};
    const Json &object = settings_json::requireObject(*value, "policies");
    Policies policies;
    if (const Json *ruleObject = settings_json::member(object, "rules")) {
        if (!ruleObject->is_object())
            throw SettingsTypeError(std::string("rules must be a JSON object, not ") + ruleObject->type_name());
        for (const auto &[actionName, ruleName] : ruleObject->items()) {
            const std::optional<PosAction> action = actionNamed(actionName);
            const std::optional<Rule> rule = ruleNamed(ruleName);
            // Both names must be known. A skipped entry is not remembered, so saving the resulting
            // policies leaves it out of the store.
            if (action && rule)
                policies.rules.set(*action, *rule);
        }
    }
    policies.discountFreeUpTo = settings_json::number(object, "discount_free_up_to");
    policies.cashOutFreeUpTo = settings_json::number(object, "cash_out_free_up_to");
    return policies;
}

Policies loadPolicies(AppDatabase &database)
{
    return Policies::fromJson(database.getValue(Policies::key()));
}

PoliciesNotifier::PoliciesNotifier(AppDatabase &database) : StateNotifier({}), m_database(database)
{
    // Unreadable policies leave the defaults in place here; the guarded actions themselves read the
    // store afresh and fail on them.
    try {
        // The text is decoded completely before anything is published, so a failure halfway never
        // shows watchers a partly read set.
        if (const std::optional<QString> stored = database.getValue(Policies::key()))
            publish(Policies::fromJson(stored));
    } catch (const std::exception &error) {
        qWarning() << "Policies not loaded:" << error.what();
    }
}

void PoliciesNotifier::save(const Policies &policies)
{
    // Stored first: policies that failed to save must not be the ones the till goes by.
    m_database.setValue(Policies::key(), policies.toJson());
    publish(policies);
}

} // namespace zarvo
