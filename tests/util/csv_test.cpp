/*
 * Checks parse_csv against a table of texts and their expected records, and that an unclosed quote
 * makes parsing fail.
 */
#include "util/csv.h"

#include <gtest/gtest.h>

namespace huntloom::util {
namespace {

TEST(Csv, ReadsQuotingLineEndsAndBlankLines)
{
    struct Case
    {
        const char* text;
        std::vector<CsvRecord> records;
    };
    // A lone CR ends a record, a blank line gives an empty record, a quote inside an unquoted
    // field stays literal, text after a closing quote joins the field, and empty input has no
    // records.
    const Case cases[] = {
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"a,b\r\nc\rd\n", {{"a", "b"}, {"c"}, {"d"}}},
        {"\"x, y\",\"say \"\"hi\"\"\"", {{"x, y", "say \"hi\""}}},
        {"\"two\nlines\",z", {{"two\nlines", "z"}}},
        {"a,\n\n,b", {{"a", ""}, {}, {"", "b"}}},
        {"a,b\"c\",d", {{"a", "b\"c\"", "d"}}},
        {"\"a\"x,b", {{"ax", "b"}}},
        {"\"\",", {{"", ""}}},
        {"", {}},
    };
    for (const auto& [text, records] : cases) {
        auto parsed = parse_csv(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, records) << text;
    }
}

TEST(Csv, AnUnclosedQuoteCannotBeRead)
{
    EXPECT_FALSE(parse_csv("name,\"open\nmore").has_value());
    EXPECT_FALSE(parse_csv("\"").has_value());
}

} // namespace
} // namespace huntloom::util
