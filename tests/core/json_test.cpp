#include "base/json.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

std::string arrays(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

// `depth` levels alternating objects and arrays: {"a":[{"a":[...]}]}.
std::string mixed(int depth)
{
    std::string open;
    std::string close;
    for (int level = 0; level < depth; ++level) {
        open += level % 2 == 0 ? R"({"a":)" : "[";
        close.insert(0, level % 2 == 0 ? "}" : "]");
    }
    return open + "1" + close;
}

TEST(ParseJson, AcceptsNestingUpToTheLimitAndRefusesDeeper)
{
    EXPECT_EQ(parseJson(arrays(maxJsonDepth))->dump(), arrays(maxJsonDepth));
    EXPECT_TRUE(parseJson(mixed(maxJsonDepth)).has_value());
    EXPECT_THROW(parseJson(arrays(maxJsonDepth + 1)), JsonDepthError);
    EXPECT_THROW(parseJson(mixed(maxJsonDepth + 1)), JsonDepthError);
    // Deep enough to overflow the stack of anything that walks it recursively; refused before it is built.
    EXPECT_THROW(parseJson(arrays(1'000'000)), JsonDepthError);
    // Siblings do not add up, and brackets inside texts are only text.
    const std::string wide = "[" + arrays(maxJsonDepth - 1) + "," + arrays(maxJsonDepth - 1) + "]";
    EXPECT_TRUE(parseJson(wide).has_value());
    EXPECT_TRUE(parseJson("[\"" + std::string(10000, '[') + "\"]").has_value());
}

TEST(ParseJson, TextThatIsNotJsonIsNone)
{
    for (const char *text : {"", " ", "{", "[1,]", "{\"a\":1} x", "nul", "'a'"})
        EXPECT_EQ(parseJson(text), std::nullopt) << text;
    // A syntax error far down a deep value is still reported as too deep: the limit is met first.
    EXPECT_THROW(parseJson(std::string(300, '[') + "x"), JsonDepthError);
    EXPECT_EQ(parseJson(std::string(10, '[') + "x"), std::nullopt);
}

TEST(ParseJson, GivesWhatTheLibraryParserGives)
{
    const std::string text = R"({"b":1,"a":[1.0,2,"é",null,true,{"c":-3}],"big":18446744073709551615})";
    const std::optional<Json> value = parseJson(text);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, Json::parse(text));
    EXPECT_EQ(value->dump(), Json::parse(text).dump()); // member order and 1.0 versus 1 kept
    EXPECT_EQ(parseJson(QString::fromUtf8(R"(["é"])"))->at(0), "é");
}

TEST(ParseJson, StoredIdListsUseTheSameLimit)
{
    EXPECT_EQ(parseIdList(QStringLiteral("[3,7]"), "ids"), (std::vector<std::int64_t>{3, 7}));
    EXPECT_THROW(parseIdList(QStringLiteral("[3,"), "ids"), std::invalid_argument);
    EXPECT_THROW(parseIdList(QString::fromStdString(arrays(100000)), "ids"), JsonDepthError);
}

} // namespace
} // namespace zarvo
