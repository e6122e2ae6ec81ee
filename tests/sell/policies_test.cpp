/*
 * Checks the rules that decide whether a till action is allowed, needs approval or is denied. The
 * first tests work on plain values: the defaults, reading and writing the JSON form, and the free
 * limits that can override a rule when an amount is given. The PoliciesStore tests then go through
 * the database, where a notifier loads the policies, writes each save and signals only real
 * changes. Text that cannot be read gives the defaults, while readable JSON of the wrong shape is
 * an error, except in the notifier, which starts from the defaults.
 */
#include "sell/policies.h"
#include "sell/settings_json.h"
#include "sell_store_fixture.h"

namespace zarvo {
namespace {

Policies parse(const char *json)
{
    return Policies::fromJson(QString::fromUtf8(json));
}

// Builds the amount from text, so 10.01 is exactly that and not the nearest binary fraction.
Decimal amount(const char *text)
{
    return Decimal::parse(std::string_view(text));
}

TEST(Policies, DefaultRulesAndTextForms)
{
    // Matched by position with allPosActions(), so a new or moved action needs the same change
    // here. The size is asserted first because the loop indexes both lists.
    const std::vector<Rule> expected{Rule::approval, Rule::approval, Rule::allow,    Rule::approval, Rule::approval,
                                     Rule::approval, Rule::allow,    Rule::approval, Rule::approval, Rule::allow,
                                     Rule::allow,    Rule::allow,    Rule::allow};
    ASSERT_EQ(allPosActions().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Policies{}.ruleFor(allPosActions()[i]), expected[i]) << toString(allPosActions()[i]).toStdString();
    // toString gives the name with its type in front; name gives the bare word, the form used as a
    // key in the stored rules.
    EXPECT_EQ(toString(PosAction::refund), "PosAction.refund");
    EXPECT_EQ(toString(Rule::deny), "Rule.deny");
    EXPECT_EQ(name(PosAction::removeSentLine), "removeSentLine");
}

TEST(Policies, ReadsKnownPairsAndSkipsTheRest)
{
    const Policies refunds = parse(R"({"rules": {"refund": "allow"}})");
    EXPECT_EQ(refunds.ruleFor(PosAction::refund), Rule::allow);
    EXPECT_EQ(refunds.ruleFor(PosAction::cashOut), Rule::approval);

    // Each pair is wrong in one way: unknown rule, unknown action, action in the wrong case, a
    // number for a rule, rule in the wrong case. Such pairs are dropped one by one without failing
    // the read, and those actions keep their default rules.
    const Policies skipped = parse(
        R"({"rules": {"refund": "maybe", "teleport": "allow", "Refund": "allow", "noSale": 1, "xReport": "Deny"}})");
    EXPECT_TRUE(skipped.rules.empty());

    const Policies nulls = parse(R"({"rules": null, "discount_free_up_to": null})");
    EXPECT_EQ(nulls, Policies{});
}

TEST(Policies, UnreadableTextGivesDefaultsWhileWrongShapesFail)
{
    EXPECT_EQ(Policies::fromJson(std::nullopt), Policies{});
    EXPECT_EQ(Policies::fromJson(QString()), Policies{});
    // Cut off in the middle of a string, so it is not JSON at all and reads as the defaults; the
    // texts below do parse but have the wrong type somewhere.
    EXPECT_EQ(parse(R"({"rules": {"refund": "al)"), Policies{});
    for (const char *wrong : {"[]", "\"allow\"", "42", R"({"rules": []})", R"({"rules": "refund"})",
                              R"({"discount_free_up_to": "10"})", R"({"cash_out_free_up_to": false})"}) {
        EXPECT_THROW(parse(wrong), SettingsTypeError) << wrong;
    }
    // Nesting that would take the stack with it is refused like a wrong shape, not read as defaults.
    const QString deep = QStringLiteral(R"({"rules": )") + QString(100000, QLatin1Char('[')) +
                         QString(100000, QLatin1Char(']')) + QLatin1Char('}');
    EXPECT_THROW(Policies::fromJson(deep), SettingsTypeError);
}

TEST(Policies, FreeLimitsWinOnlyWhenAnAmountIsGiven)
{
    // The limit is inclusive: with 10.0 free, a discount of 10 is allowed although the rule denies
    // it, and 10.01 falls back to the rule. Without an amount the limit is not consulted.
    const Policies discounts = Policies{}.copyWith(PolicyRules{{PosAction::discount, Rule::deny}}, 10.0);
    EXPECT_EQ(discounts.effective(PosAction::discount, amount("10")), Rule::allow);
    EXPECT_EQ(discounts.effective(PosAction::discount, amount("10.01")), Rule::deny);
    EXPECT_EQ(discounts.effective(PosAction::discount), Rule::deny);
    // The default limit of 0 frees no amount, not even 0, so the default rule applies.
    EXPECT_EQ(Policies{}.effective(PosAction::discount, amount("0")), Rule::approval);

    // The second argument is the discount limit, left unset here, so only cashOut gets a free
    // amount.
    const Policies cash = Policies{}.copyWith(PolicyRules{{PosAction::cashOut, Rule::deny}}, std::nullopt, 50.0);
    EXPECT_EQ(cash.effective(PosAction::cashOut, amount("50")), Rule::allow);
    EXPECT_EQ(cash.effective(PosAction::cashOut, amount("50.01")), Rule::deny);
    EXPECT_EQ(cash.effective(PosAction::cashIn, amount("1")), Rule::allow);
    EXPECT_EQ(cash.effective(PosAction::discount, amount("1")), Rule::approval) << "limits are per action";

    // Compared as the decimals the limit reads as, not as binary fractions.
    EXPECT_EQ(Policies{}.copyWith({}, 0.3).effective(PosAction::discount, amount("0.3")), Rule::allow);
    // -6 is below the limit of -5, yet the rule still applies: a limit that is not above zero is
    // ignored.
    EXPECT_EQ(Policies{}.copyWith({}, -5.0).effective(PosAction::discount, amount("-6")), Rule::approval);
}

TEST(Policies, StoredFormKeepsRuleOrderAndWritesRealLimits)
{
    EXPECT_EQ(Policies{}.toJson(), R"({"rules":{},"discount_free_up_to":0.0,"cash_out_free_up_to":0.0})");
    PolicyRules rules{{PosAction::refund, Rule::allow}, {PosAction::cashOut, Rule::deny}};
    // Setting a rule that is already there replaces it in place, so refund stays ahead of cashOut
    // in the text below.
    rules.set(PosAction::refund, Rule::deny);
    const Policies policies{rules, 10.0, 12.5};
    EXPECT_EQ(policies.toJson(),
              R"({"rules":{"refund":"deny","cashOut":"deny"},"discount_free_up_to":10.0,"cash_out_free_up_to":12.5})");
    EXPECT_EQ(Policies::fromJson(policies.toJson()), policies);
    // A whole number is accepted as a limit when read, although limits are written with a decimal
    // point.
    EXPECT_EQ(parse(R"({"discount_free_up_to": 5})").discountFreeUpTo, 5.0);
}

class PoliciesStore : public test::SellStoreTest {};

TEST_F(PoliciesStore, NotifierStoresEverySaveAndSignalsOnlyChanges)
{
    PoliciesNotifier notifier(db());
    EXPECT_EQ(notifier.state(), Policies{});
    int changes = 0;
    // Counts signals, while m_settingsWrites counts writes, so a save that stores without
    // signalling can be told apart from one that does neither.
    QObject::connect(&notifier, &LiveBase::changed, &notifier, [&changes] { ++changes; });

    notifier.save(Policies{});
    notifier.save(Policies{});
    EXPECT_EQ(changes, 0); // the state it started from
    EXPECT_EQ(m_settingsWrites, 2);
    EXPECT_EQ(stored(Policies::key()), R"({"rules":{},"discount_free_up_to":0.0,"cash_out_free_up_to":0.0})");
    EXPECT_EQ(loadPolicies(db()), Policies{});

    const Policies edited = Policies{}.copyWith(PolicyRules{{PosAction::noSale, Rule::allow}});
    notifier.save(edited);
    EXPECT_EQ(changes, 1);
    // A second notifier has only the store to read from, so this shows that the edit was saved and
    // not just remembered.
    EXPECT_EQ(PoliciesNotifier(db()).state(), edited);
    EXPECT_EQ(loadPolicies(db()).ruleFor(PosAction::noSale), Rule::allow);
}

TEST_F(PoliciesStore, ASaveThatFailsChangesNothing)
{
    PoliciesNotifier notifier(db());
    // Set up after the notifier has loaded; from here on SQLite aborts inserts into key_values.
    // The state may change only after a successful write, so it must still be the default below.
    db().rawStatement(QStringLiteral("CREATE TRIGGER no_settings BEFORE INSERT ON key_values "
                                     "BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    EXPECT_ANY_THROW(notifier.save(Policies{}.copyWith(PolicyRules{{PosAction::refund, Rule::deny}})));
    EXPECT_EQ(notifier.state(), Policies{});
}

TEST_F(PoliciesStore, WrongShapeFailsTheCheckButNotTheNotifier)
{
    // The same stored text gives two results: loadPolicies throws, so a check cannot silently run
    // on the defaults, while building a notifier does not fail.
    db().setValue(Policies::key(), QStringLiteral("[1,2]"));
    EXPECT_THROW(loadPolicies(db()), SettingsTypeError);
    EXPECT_EQ(PoliciesNotifier(db()).state(), Policies{});

    // This text is cut short, so it counts as unreadable, and here loadPolicies gives the defaults
    // too.
    db().setValue(Policies::key(), QStringLiteral(R"({"rules":{"refund":)"));
    EXPECT_EQ(loadPolicies(db()), Policies{});
}

} // namespace
} // namespace zarvo
