#pragma once

#include "data/state_notifier.h"
#include "domain/decimal.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace zarvo {

class AppDatabase;

// The guarded till actions; the stored JSON names them exactly as here.
enum class PosAction {
    priceChange,
    discount,
    removeLine,
    removeSentLine,
    cancelOrder,
    refund,
    cashIn,
    cashOut,
    noSale,
    reprint,
    xReport,
    closeSession,
    moveTable,
};

enum class Rule { allow, approval, deny };

const std::vector<PosAction> &allPosActions();
// "refund", "allow": the names the stored JSON uses.
QString name(PosAction action);
QString name(Rule rule);
// "PosAction.refund", "Rule.allow".
QString toString(PosAction action);
QString toString(Rule rule);
Rule defaultRule(PosAction action);

// The explicitly set rules, in the order they were first set (the stored JSON keeps that order).
class PolicyRules {
public:
    PolicyRules() = default;
    PolicyRules(std::initializer_list<std::pair<PosAction, Rule>> entries);

    std::optional<Rule> find(PosAction action) const;
    // Replaces the rule in its place, or adds it at the end.
    void set(PosAction action, Rule rule);
    bool empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    bool operator==(const PolicyRules &) const = default;

private:
    std::vector<std::pair<PosAction, Rule>> m_entries;
};

// Which guarded actions need a supervisor, and the free limits below which discounts and cash-outs need none.
struct Policies {
    static QString key() { return QStringLiteral("policies"); }

    PolicyRules rules;
    // 0 or less: no free discounts (a percentage).
    double discountFreeUpTo = 0.0;
    // 0 or less: no free cash-outs.
    double cashOutFreeUpTo = 0.0;

    bool operator==(const Policies &) const = default;

    Rule ruleFor(PosAction action) const;
    // The free limits win over every rule, deny included, but only when an amount is given.
    Rule effective(PosAction action, const std::optional<Decimal> &amount = std::nullopt) const;
    Policies copyWith(std::optional<PolicyRules> rules = {}, std::optional<double> discountFreeUpTo = {},
                      std::optional<double> cashOutFreeUpTo = {}) const;

    QString toJson() const;
    // Absent, empty or unreadable text gives the defaults; valid JSON of the wrong shape throws
    // SettingsTypeError; action or rule names this till does not know are skipped.
    static Policies fromJson(const std::optional<QString> &text);
};

Policies loadPolicies(AppDatabase &database);

// The policies as the admin pages edit them.
class PoliciesNotifier : public StateNotifier<Policies> {
public:
    // Starts at the defaults and takes the stored policies when they can be read.
    explicit PoliciesNotifier(AppDatabase &database);

    // Published at once; stored even when unchanged.
    void save(const Policies &policies);

private:
    AppDatabase &m_database;
};

} // namespace zarvo
