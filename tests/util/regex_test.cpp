#include "util/regex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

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

// Plain ASCII subjects take a faster compilation without Unicode properties; each class must still
// answer as it does on any other subject.
TEST(Regex, ClassesAgreeOnAsciiAndUnicodeSubjects)
{
    struct Case
    {
        const char* pattern;
        unsigned flags;
        const char* subject;
        const char* found; // nullptr: no match
    };
    const Case cases[] = {
        {R"(\d+)", Regex::none, "team 42", "42"},
        {R"(\d+)", Regex::none, "équipe \u0664\u0662", "\u0664\u0662"}, // Arabic-Indic digits
        {R"(\w+$)", Regex::none, "hello world_1", "world_1"},
        {R"(\w+$)", Regex::none, "hello naïve", "naïve"},
        {R"(a\sb)", Regex::none, "a\tb", "a\tb"},
        {R"(a\sb)", Regex::none, "a\u00a0b", "a\u00a0b"}, // no-break space
        {R"(\bgo\b)", Regex::none, "go-to", "go"},
        {R"(\bgo\b)", Regex::none, "gopher", nullptr},
        {R"(\bgo\b)", Regex::none, "égo", nullptr},
        {R"(k)", Regex::caseless, "120K", "K"},
        {R"(k)", Regex::caseless, "120\u212a", "\u212a"}, // Kelvin sign folds to k
        {R"((?:[-*\x{2022}])\s)", Regex::none, "* item", "* "},
        {R"((?:[-*\x{2022}])\s)", Regex::none, "\u2022 item", "\u2022 "},
        {R"(\D{2}\d)", Regex::none, "ab1", "ab1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
        auto match = Regex(c.pattern, c.flags).find(c.subject);
        ASSERT_EQ(match.has_value(), c.found != nullptr);
        if (c.found != nullptr) {
            EXPECT_EQ(match->group(), c.found);
        }
        // find_all decides once for the whole subject and must agree with find.
        EXPECT_EQ(Regex(c.pattern, c.flags).find_all(c.subject).size() > 0, match.has_value());
    }
}

TEST(Regex, ReplaceSplitAndFindAllAdvanceOverEmptyMatches)
{
    Regex spaces(R"(\s+)");
    EXPECT_EQ(spaces.replace_all("a  b\t\nc", " "), "a b c");
    EXPECT_EQ(Regex(R"((\w+)@(\w+))").replace_all("x ann@host y", "$2:$1 $$"), "x host:ann $ y");
    // A group number too large for any pattern is no group, not a crash.
    EXPECT_EQ(Regex(R"((\w+))").replace_all("ab", "[${1}${99999999999}]"), "[ab]");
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
