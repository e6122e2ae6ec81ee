/*
 * Checks how much of each recipe component a session has used up: recipes are stored as JSON text
 * under one key, and the service multiplies them by the quantities on paid orders, with refunds
 * taken off. The fixture opens a till, makes paid sales and refunds, and reads the rows with a new
 * service each time. Well-formed recipes go in through Recipes::save, while odd or broken text is
 * written straight to the key, because save ignores what is not an object.
 */
#include "printing/consumption_service.h"
#include "printing/recipes.h"
#include "support/sell_fixture.h"

#include "data/query.h"

namespace zarvo::test {
namespace {

class ConsumptionTest : public SellFixture {
protected:
    void storeRecipes(const char *json) { Recipes::save(db(), Json::parse(json)); }
    std::vector<ConsumptionRow> rows() { return ConsumptionService(db()).rows(m_session.uuid); }

    // A paid sale of the given products, one tap each.
    LocalOrder sale(const std::vector<std::int64_t> &productIds)
    {
        const LocalOrder order = draftWith(m_session.uuid, productIds);
        markPaid(order.uuid);
        return order;
    }
    // Refunds the same quantity on each line, so it suits sales whose lines all hold at least that
    // much. The refund must be marked paid too, since drafts do not count.
    void refundAll(const LocalOrder &paidSale, double qty)
    {
        LineQuantities quantities;
        for (const LocalOrderLine &line : sell().linesOf(paidSale.uuid))
            quantities.push_back({line.uuid, qty});
        const LocalOrder refund = sell().createRefund(cashier(), m_session.uuid, paidSale.uuid, quantities);
        markPaid(refund.uuid);
    }

    LocalSession m_session = openTill();
};

// Beans come to 2 + 1 - 1 = 2, and Water to 1 - 1 = 0, which leaves no row. A component without a
// name is shown as "#" and its id, a null unit becomes empty, and unknown members are ignored.
// "apple" before "Beans" shows that the order ignores case.
TEST_F(ConsumptionTest, SumsRecipesOverSalesAndRefundsSortedByName)
{
    storeRecipes(R"({"10": [{"component_id": 7, "name": "Beans", "quantity": 1},
                            {"component_id": 9, "name": "apple", "quantity": 0.15, "uom": "kg", "extra": true}],
                     "11": [{"component_id": 8, "quantity": 2, "uom": null}],
                     "12": [{"component_id": 5, "name": "Water", "quantity": 1}]})");
    sale({kCoffeeId, kCoffeeId, kSandwichId});
    refundAll(sale({kCoffeeId, kWaterId}), 1);
    // A draft and another session's sales do not count.
    draftWith(m_session.uuid, {kCoffeeId});

    const std::vector<ConsumptionRow> expected{
        {QStringLiteral("#8"), 2.0, QString()},
        {QStringLiteral("apple"), 0.15 * 2 + 0.15 * 1 - 0.15 * 1, QStringLiteral("kg")},
        {QStringLiteral("Beans"), 2.0, QString()},
    };
    EXPECT_EQ(rows(), expected);
}

TEST_F(ConsumptionTest, TheLastRecipeToNameAComponentGivesItsNameAndUnit)
{
    storeRecipes(R"({"10": [{"component_id": 7, "name": "Milk", "quantity": 0.2, "uom": "l"}],
                     "11": [{"component_id": 7, "name": "Whole milk", "quantity": 0.1, "uom": "L"}]})");
    // Both recipes use component 7, so there is one row of 0.2 + 0.1. The units "l" and "L" are
    // not compared or converted; the later text simply wins.
    sale({kCoffeeId, kSandwichId});
    const std::vector<ConsumptionRow> got = rows();
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0].name, QStringLiteral("Whole milk"));
    EXPECT_EQ(got[0].uom, QStringLiteral("L"));
    EXPECT_DOUBLE_EQ(got[0].qty, 0.3);
}

TEST_F(ConsumptionTest, NothingStoredOrUnreadableTextGivesNoRows)
{
    sale({kCoffeeId});
    EXPECT_TRUE(rows().empty());
    db().setValue(Recipes::kKey, QString());
    EXPECT_TRUE(rows().empty());
    // Text that does not parse counts as no recipes at all, whereas text that parses into the
    // wrong shape throws, as MalformedRecipesFailTheReport shows.
    db().setValue(Recipes::kKey, QStringLiteral("{not json"));
    EXPECT_TRUE(Recipes::load(db()).empty());
    EXPECT_TRUE(rows().empty());
}

TEST_F(ConsumptionTest, SaveKeepsTheStoredRecipesUnlessGivenAnObject)
{
    storeRecipes(R"({"10": [{"component_id": 7, "quantity": 1}]})");
    const std::optional<QString> before = db().getValue(Recipes::kKey);
    for (const Json &other : {Json(), Json::array(), Json(5), Json("text")})
        Recipes::save(db(), other);
    EXPECT_EQ(db().getValue(Recipes::kKey), before);
    // The stored text is the back office's JSON as received; member order kept.
    EXPECT_EQ(before, QStringLiteral(R"({"10":[{"component_id":7,"quantity":1}]})"));
}

TEST_F(ConsumptionTest, LoadSkipsNamesThatAreNotNumeralsAndKeepsTheLaterOfTwoLists)
{
    // "x" holds a number instead of a list and still does no harm, because its name is rejected
    // first. What remains is 10, with the second list replacing the first, and -3 with an empty
    // list.
    db().setValue(Recipes::kKey, QStringLiteral(R"({"x": 1, "12a": [], "10": [{"component_id": 1}],
                                                    "10": [{"component_id": 2}], "-3": []})"));
    const auto recipes = Recipes::load(db());
    ASSERT_EQ(recipes.size(), 2U);
    ASSERT_EQ(recipes.at(10).size(), 1U);
    EXPECT_EQ(recipes.at(10)[0]["component_id"], 2);
    EXPECT_TRUE(recipes.at(-3).empty());
}

TEST_F(ConsumptionTest, MalformedRecipesFailTheReport)
{
    // A coffee is sold so that recipe 10 is in use when each text is read.
    sale({kCoffeeId});
    const char *malformed[] = {
        R"([1, 2])",
        R"({"10": {"component_id": 7}})",
        R"({"10": [5]})",
        R"({"10": [{"component_id": "7", "quantity": 1}]})",
        R"({"10": [{"component_id": 7}]})",
        R"({"10": [{"component_id": 7, "quantity": "1"}]})",
        R"({"10": [{"component_id": 7, "quantity": 1, "name": 3}]})",
        R"({"10": [{"component_id": 7, "quantity": 1, "uom": false}]})",
    };
    for (const char *text : malformed) {
        db().setValue(Recipes::kKey, QString::fromUtf8(text));
        EXPECT_THROW(rows(), RecipesFormatError) << text;
    }
}

} // namespace
} // namespace zarvo::test
