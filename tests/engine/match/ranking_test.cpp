/*
 * Checks how a match is scored and turned into stars, both by the direct score_match and by
 * PostingMatcher::score. Each table case fixes the points from the cases: an ordinary title is
 * worth 3, a must-have title 5, city 3, state 2, an unknown or empty strength 0, and a new posting
 * 1. For example, "two titles, state, not new" gives 3 + 3 + 2 = 8. It also checks the star
 * thresholds, the weakness test and three-place score rounding.
 */
#include "engine/match/matcher.h"
#include "engine/match/ranking.h"

#include <gtest/gtest.h>

namespace huntloom::match {
namespace {

// This builds a result as if matching had found these keywords, with the match type taken from the
// counts at threshold 2.
MatchResult found(std::vector<std::string> titles, std::vector<std::string> descriptions = {})
{
    MatchResult result;
    result.matched_titles = std::move(titles);
    result.matched_desc = std::move(descriptions);
    result.match_type = match_type_for(result.matched_titles.size(), result.matched_desc.size(), 2);
    return result;
}

struct ScoreCase
{
    const char* name;
    MatchResult match;
    std::vector<std::string> must_titles;
    std::vector<std::string> must_desc;
    std::vector<std::string> primary;
    const char* strength;
    bool is_new;
    double score;
    int stars;
};

// Must-have and primary names are compared after case folding, so "straße planer" makes "STRASSE
// Planer" a must-have. That case scores 5 with no location or recency points.
std::vector<ScoreCase> score_cases()
{
    return {
        {"ordinary title, city, new", found({"Data Analyst"}), {}, {}, {}, "city", true, 7.0, 2},
        {"must-have title, city, new", found({"Data Analyst"}), {"data analyst"}, {}, {}, "city", true, 9.0, 3},
        {"ordinary title, unknown, new", found({"Data Analyst"}), {}, {}, {}, "unknown", true, 4.0, 2},
        {"two titles, state, not new", found({"Analyst", "Data"}), {}, {}, {}, "state", false, 8.0, 2},
        {"third title must-have", found({"Analyst", "Data", "BI"}), {"bi"}, {}, {}, "state", false, 13.0, 3},
        {"primary title bonus", found({"Data Scientist"}), {}, {}, {"DATA SCIENTIST"}, "remote", true, 7.0, 2},
        {"must-have and primary",
         found({"Data Scientist"}),
         {"Data Scientist"},
         {},
         {"data scientist"},
         "remote",
         false,
         8.0,
         2},
        {"description only, weak", found({}, {"Python", "SQL"}), {}, {"sql"}, {}, "unknown", false, 3.0, 1},
        {"folded must-have", found({"STRASSE Planer"}), {"straße planer"}, {}, {}, "", false, 5.0, 2},
        {"unknown strength word", found({"Analyst"}), {}, {}, {}, "metro", false, 3.0, 1},
        {"nothing matched", found({}), {}, {}, {}, "city", true, 4.0, 2},
    };
}

TEST(ScoreMatch, WeightsLocationAndRecency)
{
    for (const auto& c : score_cases()) {
        const double score = score_match(c.match, c.must_titles, c.must_desc, c.primary, c.strength, c.is_new);
        EXPECT_DOUBLE_EQ(score, c.score) << c.name;
        EXPECT_EQ(stars_from_score(score), c.stars) << c.name;
    }
    // Called with only a result, there are no must-have or primary lists, the strength is unknown,
    // and the posting counts as new: 3 + 0 + 1 = 4.
    EXPECT_DOUBLE_EQ(score_match(found({"Analyst"})), 4.0); // defaults: no sets, unknown, new
}

TEST(ScoreMatch, MatcherScoresLikeTheDirectForm)
{
    for (const auto& c : score_cases()) {
        // The matcher's own keyword lists are the case's matched lists, so the score must come out
        // the same once those keywords are found.
        PostingMatcher matcher(
            {c.match.matched_titles, c.match.matched_desc, 2, c.must_titles, c.must_desc, c.primary});
        MatchHits hits;
        // Every keyword of the matcher is in the title, so each is found exactly once.
        std::string title;
        for (const auto& keyword : c.match.matched_titles) {
            // The " / " separator keeps neighbouring keywords apart after normalisation.
            // Description keywords are also searched in the title, so putting them there is
            // enough.
            title += keyword + " / ";
        }
        for (const auto& keyword : c.match.matched_desc) {
            title += keyword + " / ";
        }
        matcher.find(title, "", hits);
        EXPECT_DOUBLE_EQ(matcher.score(hits, c.strength, c.is_new), c.score) << c.name;
    }
}

TEST(StarsFromScore, ThresholdsAndWeakness)
{
    // One star is below 4, two stars run from 4 up to but not including 9, and three stars start
    // at 9. A weak score is one below 4, the same line as one star.
    const std::pair<double, int> cases[] = {{0.0, 1}, {3.999, 1}, {4.0, 2}, {8.999, 2}, {9.0, 3}, {21.0, 3}};
    for (const auto& [score, stars] : cases) {
        EXPECT_EQ(stars_from_score(score), stars) << score;
    }
    EXPECT_TRUE(is_weak(3.999));
    EXPECT_FALSE(is_weak(4.0));
}

TEST(RoundScore, ThreePlacesAsDecimalRounding)
{
    EXPECT_DOUBLE_EQ(round_score(7.0), 7.0);
    EXPECT_DOUBLE_EQ(round_score(1.23456), 1.235);
    // 0.0625 is exactly representable, so this is a true tie, and it rounds to the even digit, 2.
    EXPECT_DOUBLE_EQ(round_score(0.0625), 0.062); // an exact tie goes to even
    EXPECT_DOUBLE_EQ(round_score(2.0675), 2.067); // stored just below the tie
    EXPECT_DOUBLE_EQ(round_score(-1.0005), -1.0);
}

} // namespace
} // namespace huntloom::match
