/*
 * Turns a match into a numeric score and star rating using the RANK, STAR_THRESHOLDS and
 * WEAK_MATCH_BELOW settings. score_match adds a weight for each matched title and description
 * keyword, choosing must-have weights and the primary-role bonus by case-folded lookup. It then
 * adds location and recency points and passes the total through round_score. stars_from_score and
 * is_weak read the finished score.
 */
#include "engine/match/ranking.h"

#include "engine/match/config.h"
#include "util/unicode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace huntloom::match {

namespace {

std::unordered_set<std::string> folded_set(const std::vector<std::string>& items)
{
    std::unordered_set<std::string> out;
    for (const auto& item : items) {
        out.insert(util::casefold(item));
    }
    return out;
}

} // namespace

double location_points(std::string_view location_strength)
{
    // Any other strength, including empty, earns nothing.
    if (location_strength == "city") {
        return RANK.loc_city;
    }
    if (location_strength == "state") {
        return RANK.loc_state;
    }
    if (location_strength == "remote") {
        return RANK.loc_remote;
    }
    return 0.0;
}

double round_score(double score)
{
    // Every weight is a whole number, so scores normally are too and need no work.
    if (!std::isfinite(score) || score == std::trunc(score)) {
        return score;
    }
    // Correctly rounded decimal text (glibc prints the exact binary value, ties to even), read back.
    char buffer[64];
    // Rounds to three decimals, so 2.5004 prints as "2.500" and reads back as 2.5.
    std::snprintf(buffer, sizeof buffer, "%.3f", score);
    return std::strtod(buffer, nullptr);
}

double score_match(
    const MatchResult& match,
    const std::vector<std::string>& must_have_titles,
    const std::vector<std::string>& must_have_desc,
    const std::vector<std::string>& primary_titles,
    std::string_view location_strength,
    bool is_new)
{
    // These sets are rebuilt on every call. PostingMatcher computes the same sums from points it
    // prepares once.
    const auto must_titles = folded_set(must_have_titles);
    const auto must_desc = folded_set(must_have_desc);
    const auto primary = folded_set(primary_titles);

    double score = 0.0;
    for (const auto& keyword : match.matched_titles) {
        const std::string folded = util::casefold(keyword);
        // A title keyword earns either the must-have or the plain weight. The primary-role bonus
        // is added on top of either.
        score += must_titles.contains(folded) ? RANK.title_must_have : RANK.title_keyword;
        if (primary.contains(folded)) {
            score += RANK.primary_role_bonus;
        }
    }
    for (const auto& keyword : match.matched_desc) {
        score += must_desc.contains(util::casefold(keyword)) ? RANK.desc_must_have : RANK.desc_keyword;
    }
    score += location_points(location_strength);
    if (is_new) {
        score += RANK.recency_bonus;
    }
    return round_score(score);
}

int stars_from_score(double score)
{
    // Checked from the highest threshold down. A score below the two-star threshold still gets 1
    // star, never 0.
    if (score >= STAR_THRESHOLDS.three) {
        return 3;
    }
    if (score >= STAR_THRESHOLDS.two) {
        return 2;
    }
    return 1;
}

bool is_weak(double score)
{
    // Strictly below, so a score equal to WEAK_MATCH_BELOW is not weak.
    return score < WEAK_MATCH_BELOW;
}

} // namespace huntloom::match
