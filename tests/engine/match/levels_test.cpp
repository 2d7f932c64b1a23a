/*
 * Checks how job titles are sorted into the senior, entry and mid levels, and how a list of titles
 * is filtered by a chosen level. Senior words take precedence over entry words. Only whole words
 * count. A title with neither kind of word is mid.
 */
#include "engine/match/levels.h"

#include <gtest/gtest.h>

namespace huntloom::match {
namespace {

TEST(ClassifyTitle, SeniorWordsWinOverEntryWords)
{
    struct Case
    {
        const char* title;
        const char* level;
    };
    // "Assistant Director" is senior even though "Assistant" alone makes "Administrative
    // Assistant" entry. The words are found through punctuation, as in "Sr." and "Jr.Developer",
    // and regardless of case.
    const Case cases[] = {
        {"Assistant Director", "senior"},
        {"Sr. Market Strategist I (II)", "senior"},
        {"(Sr./Lead) Fuel Supply Strategist I (II)", "senior"},
        {"Head of Demand Generation / AI", "senior"},
        {"Vice-President, Sales", "senior"},
        {"VP Engineering", "senior"},
        {"Senior2 Analyst", "senior"}, // digits end a word
        {"Associate Data Analyst - Energy and Freight Markets", "entry"},
        {"Administrative Assistant, Post Services", "entry"},
        {"Jr.Developer", "entry"},
        {"Summer Internship", "entry"},
        {"Graduate Engineer", "entry"},
        {"Data Scientist", "mid"},
        {"Leadership Coach", "mid"}, // whole words only: "leadership" is not "lead"
        {"Seniority Analyst", "mid"},
        {"Groundskeeper", "mid"},
        {"", "mid"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_title(c.title), c.level) << c.title;
    }
}

TEST(FilterTitles, KeepsTitlesThatFitTheLevelInOrder)
{
    const std::vector<std::string> titles = {
        "Analyst", "Junior Analyst", "Senior Analyst", "Associate Product Manager", "Lead Designer"};
    struct Case
    {
        std::optional<std::string_view> level;
        std::vector<std::string> kept;
    };
    // A mid title such as "Analyst" fits every level, while "mid" keeps only unmarked titles. The
    // level is compared without regard to case. "any", no level, an unknown level and an empty
    // level all keep the whole list unchanged.
    const Case cases[] = {
        {"mid", {"Analyst"}},
        {"entry", {"Analyst", "Junior Analyst", "Associate Product Manager"}},
        {"senior", {"Analyst", "Senior Analyst", "Lead Designer"}},
        {"SENIOR", {"Analyst", "Senior Analyst", "Lead Designer"}},
        {"any", titles},
        {std::nullopt, titles},
        {"expert", titles},
        {"", titles},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filter_titles(titles, c.level), c.kept) << c.level.value_or("(none)");
    }
    // The level list has four entries, and the catch-all "any" comes first.
    EXPECT_EQ(LEVELS.front(), "any");
    EXPECT_EQ(LEVELS.size(), 4U);
}

} // namespace
} // namespace huntloom::match
