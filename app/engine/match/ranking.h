#pragma once

// The weighted score of a match and its star rating. Stars are always derived from the stored score
// when read, never stored.

#include "engine/match/matching.h"

#include <string>
#include <string_view>
#include <vector>

namespace huntloom::match {

// Points for a location strength: "city", "state", "remote"; anything else (including "unknown") 0.
[[nodiscard]] double location_points(std::string_view location_strength);

// A score rounded to 3 decimal places, halves of the last place to even as decimal arithmetic would.
[[nodiscard]] double round_score(double score);

// The sets may be empty. Keywords and set entries are compared under Unicode case folding.
[[nodiscard]] double score_match(
    const MatchResult& match,
    const std::vector<std::string>& must_have_titles = {},
    const std::vector<std::string>& must_have_desc = {},
    const std::vector<std::string>& primary_titles = {},
    std::string_view location_strength = "unknown",
    bool is_new = true);

// 3 from 9.0, 2 from 4.0, otherwise 1.
[[nodiscard]] int stars_from_score(double score);

// Below WEAK_MATCH_BELOW: hidden from results unless asked.
[[nodiscard]] bool is_weak(double score);

} // namespace huntloom::match
