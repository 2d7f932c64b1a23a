#include "util/regex.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace huntloom::util {
namespace {

TEST(Regex, FindsGroupsAndUnicodeWordBoundaries)
{
    Regex salary(R"(\$(\d+)k(?:\s*-\s*\$(\d+)k)?)");
    auto match = salary.find("Pay: $120k - $150k a year");
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->group(), "$120k - $150k");
    EXPECT_EQ(match->group(1), "120");
    EXPECT_EQ(match->group(2), "150");
    EXPECT_FALSE(salary.find("$90k")->has(2));

    Regex word(R"(\bingénieur\b)", Regex::caseless);
    EXPECT_TRUE(word.search("Senior INGÉNIEUR logiciel"));
    EXPECT_FALSE(word.search("ingénieurs"));
}

TEST(Regex, ReplaceSplitAndFindAllAdvanceOverEmptyMatches)
{
    Regex spaces(R"(\s+)");
    EXPECT_EQ(spaces.replace_all("a  b\t\nc", " "), "a b c");
    EXPECT_EQ(Regex(R"((\w+)@(\w+))").replace_all("x ann@host y", "$2:$1 $$"), "x host:ann $ y");
    auto parts = Regex(R"(\s*,\s*)").split("a, b ,c");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[2], "c");
    EXPECT_EQ(Regex("x*").find_all("aé").size(), 3u);
}

TEST(Regex, BadInputIsHandled)
{
    EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
    EXPECT_FALSE(Regex::compile("[z-a]").has_value());
    // Invalid UTF-8 in a subject never fails the search.
    EXPECT_TRUE(Regex("ok").search("\xff\xfe ok"));
    EXPECT_TRUE(Regex(regex_escape("C++ (senior) $1.5")).full_match("C++ (senior) $1.5"));
    // Page-sized text does not overflow the stack.
    std::string page(2'000'000, 'a');
    EXPECT_TRUE(Regex("(?:a|b)*").full_match(page));
}

} // namespace
} // namespace huntloom::util
