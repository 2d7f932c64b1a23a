/*
 * Covers parse_json on valid and malformed text, its depth limit at and just past MaxJsonDepth,
 * and that parse_ordered_json keeps keys in document order when dumped.
 */
#include "util/json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace huntloom::util {
namespace {

TEST(ParseJson, AcceptsDocumentsAndRejectsMalformedText)
{
    auto parsed = parse_json(R"({"a": [1, 2, {"b": "x]"}]})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["a"][2]["b"], "x]");

    EXPECT_FALSE(parse_json("{\"a\": ").has_value());
    EXPECT_FALSE(parse_json("on").has_value());
    EXPECT_FALSE(parse_json("").has_value());
}

TEST(ParseJson, RefusesNestingThatWouldOverflowTheStack)
{
    // Two hundred thousand levels must be refused rather than parsed recursively.
    std::string deep(200000, '[');
    deep += std::string(200000, ']');
    EXPECT_FALSE(parse_json(deep).has_value());

    std::string at_limit = std::string(MaxJsonDepth, '[') + std::string(MaxJsonDepth, ']');
    EXPECT_TRUE(parse_json(at_limit).has_value());
    // Wrapping the at-limit text once more adds exactly one level, pinning the boundary.
    std::string past_limit = "[" + at_limit + "]";
    EXPECT_FALSE(parse_json(past_limit).has_value());
}

TEST(ParseJson, BracketsInsideStringsDoNotCountAsNesting)
{
    std::string text = "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]";
    auto parsed = parse_json(text);
    ASSERT_TRUE(parsed.has_value());
    // The brackets and the escaped quote all sit inside one string, so only the outer array counts
    // and the depth is 1.
    EXPECT_EQ(json_nesting_depth(text, 10), 1);
}

TEST(ParseJson, OrderedVariantKeepsKeyOrder)
{
    auto parsed = parse_ordered_json(R"({"z": 1, "a": 2})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->dump(), R"({"z":1,"a":2})");
}

} // namespace
} // namespace huntloom::util
