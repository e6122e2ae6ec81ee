/*
 * Checks how parseLoadAnswer splits an answer in two: the Json it returns keeps the structure,
 * with the record lists emptied, while the records themselves go into the HeldRecords passed by
 * reference. One test puts both halves back together through MasterSnapshot and compares the
 * result with a plain parseJson of the same text. Another looks at the text, id and object flag
 * kept for each record. The last covers input that fails, either with an empty result or with
 * JsonDepthError, and expects nothing to stay held in both cases.
 */
#include "data/master_snapshot.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvo {
namespace {

// The answer put back together: its records returned into the lists that stand for them.
Json reassembled(Json answer, HeldRecords held)
{
    // An answer that is an array, or an object without "data", has no place for records and is
    // returned unchanged.
    if (answer.is_object() && answer.contains("data"))
        answer["data"] = MasterSnapshot{std::move(answer["data"]), std::move(held)}.toJson();
    return answer;
}

std::size_t heldCount(const HeldRecords &held)
{
    std::size_t count = 0;
    for (const auto &[model, records] : held.models)
        count += records.size();
    return count;
}

// Repeated keys follow the last one. With "m" given twice, the first list of one record gives way
// to the second of two, so 2 are held; a later "data":5 or an "m" without a list leaves 0.
TEST(LoadAnswer, RecordsAreHeldApartAndTheAnswerIsAsDecodedWhole)
{
    // Each answer, and how many records it holds apart: only the lists at "data" -> model -> "data".
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {R"({"config_id":1,"data":{"m":{"fields":["id"],"data":[{"id":1,"x":[1,{"y":2}]},{"id":2}],"error":null}},
            "settings":{"data":{"a":{"data":[1]}}}})",
         2},
        {R"({"data":{"m":{"data":[1,"two",null,[3,[4]],{"id":5},true,1.5]}}})", 7},
        {R"({"data":{"m":{"data":[{"id":1}]},"m":{"data":[{"id":2},{"id":3}]}}})", 2},
        {R"({"data":{"m":{"data":[{"id":1}],"data":[{"id":2}]}}})", 1},
        {R"({"data":{"m":{"data":[{"id":1}],"data":5}}})", 0},
        {R"({"data":{"m":{"data":[{"id":1}]},"m":{"fields":[]}}})", 0},
        {R"({"data":[{"m":{"data":[1]}}]})", 0},
        {R"({"data":{"m":[{"data":[1]}]}})", 0},
        {R"({"data":{"m":{"data":{"data":[1]}}}})", 0},
        {R"({"data":{"m":{"data":[{"id":18446744073709551615,"n":"\u00e9\ud83d\ude00 \"q\"","p":1.10,"q":1e2,"r":-0,"s":-1}]}}})",
         1},
        {R"([{"data":{"m":{"data":[1]}}}])", 0},
        {R"({"error":{"code":"denied","data":{"m":{"data":[1]}}}})", 0},
        {R"(  {"data" : { "m" : { "data" : [ ] } } }  )", 0},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        HeldRecords held;
        const std::optional<Json> answer = parseLoadAnswer(QByteArray::fromStdString(text), held);
        ASSERT_TRUE(answer);
        EXPECT_EQ(heldCount(held), expected);
        // This moves the held records away, so they have to be counted before it.
        EXPECT_EQ(reassembled(*answer, std::move(held)), parseJson(text));
    }
}

TEST(LoadAnswer, HeldRecordsAreTheirTextsAsReceivedWithTheirIds)
{
    HeldRecords held;
    const std::optional<Json> answer = parseLoadAnswer(
        R"({"data":{"p":{"data":[ {"id": 7, "name": "T\u00e9a", "price": 2.50},{"id":"x"},)"
        R"({"id":9223372036854775808},3 , [1, {"id": 2}] ,{"id":1,"id":4,"o":{"id":5}},{"id":6,"id":{}},)"
        R"(-1.5e3]}}})",
        held);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["data"]["p"]["data"], Json::array());
    const std::vector<SnapshotRecord> &records = held.models.at("p");
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(records[0].text, R"({"id": 7, "name": "T\u00e9a", "price": 2.50})");
    EXPECT_EQ(records[0].id, 7);
    EXPECT_TRUE(records[0].isObject);
    EXPECT_EQ(records[1].id, std::nullopt);
    EXPECT_EQ(records[2].id, std::nullopt); // past the signed range
    EXPECT_FALSE(records[3].isObject);
    EXPECT_EQ(records[3].text, "3");
    EXPECT_EQ(records[4].text, R"([1, {"id": 2}])");
    EXPECT_FALSE(records[4].isObject);
    EXPECT_EQ(records[4].id, std::nullopt);
    // A repeated "id" stands as the last one, as in the decoded record; one inside does not count.
    EXPECT_EQ(records[5].id, 4);
    // The last "id" is an object, so the earlier 6 does not stand in for it.
    EXPECT_EQ(records[6].id, std::nullopt);
    // A bare number is written out anew from its value, -1.5e3 becoming -1500.0, whereas objects
    // and lists keep their received spelling, as price 2.50 does above.
    EXPECT_EQ(records[7].text, "-1500.0");
    // The reference taken from held must not be used after this move.
    const MasterSnapshot snapshot{(*answer)["data"], std::move(held)};
    EXPECT_EQ(snapshot.recordCount("p"), 8u);
    EXPECT_EQ(snapshot.recordCount("absent"), 0u);
}

TEST(LoadAnswer, TextThatIsNotJsonOrNestsTooDeepHoldsNothing)
{
    // Three levels above the list and the list itself: a record may open maxJsonDepth - 4 levels.
    const auto nested = [](int levels) {
        return R"({"data":{"m":{"data":[{"id":1},)" + std::string(size_t(levels), '[') +
               std::string(size_t(levels), ']') + "]}}}";
    };
    HeldRecords held;
    EXPECT_TRUE(parseLoadAnswer(QByteArray::fromStdString(nested(maxJsonDepth - 4)), held));
    EXPECT_EQ(heldCount(held), 2u);

    for (const std::string &broken : {std::string(R"({"data":{"m":{"data":[{"id":1},{"id":2)"),
                                      std::string(R"({"data":{"m":{"data":[{"id":1}]}}} x)"), std::string()}) {
        // The first broken text stops inside its second record, after a complete first one, so
        // records already collected have to be dropped again.
        HeldRecords partial;
        EXPECT_EQ(parseLoadAnswer(QByteArray::fromStdString(broken), partial), std::nullopt) << broken;
        EXPECT_TRUE(partial.empty()) << broken;
    }
    HeldRecords deep;
    // One level more than the accepted case: 4 + (maxJsonDepth - 3) is maxJsonDepth + 1.
    EXPECT_THROW(parseLoadAnswer(QByteArray::fromStdString(nested(maxJsonDepth - 3)), deep), JsonDepthError);
    EXPECT_TRUE(deep.empty());
}

} // namespace
} // namespace zarvo
