#pragma once

// The engine's matching and ranking constants. They ship with the program and are not user settings.
// Constant names keep the upper-case spelling the rest of the system knows them by.

namespace huntloom::match {

struct MatchConfig
{
    // Distinct description keywords that must be present for a description match.
    int description_threshold = 2;
};
inline constexpr MatchConfig MATCH{}; // NOLINT(readability-identifier-naming)

struct RankConfig
{
    double title_keyword = 3.0;
    double title_must_have = 5.0; // instead of title_keyword
    double desc_keyword = 1.0;
    double desc_must_have = 2.0; // instead of desc_keyword
    double loc_city = 3.0;
    double loc_state = 2.0;
    double loc_remote = 1.0;
    double recency_bonus = 1.0;
    double primary_role_bonus = 2.0; // per matched title keyword that is a primary title
};
inline constexpr RankConfig RANK{}; // NOLINT(readability-identifier-naming)

struct StarThresholds
{
    double three = 9.0;
    double two = 4.0;
};
inline constexpr StarThresholds STAR_THRESHOLDS{}; // NOLINT(readability-identifier-naming)

// A stored match scoring below this is weak: results hide it unless asked.
inline constexpr double WEAK_MATCH_BELOW = 4.0; // NOLINT(readability-identifier-naming)

} // namespace huntloom::match
