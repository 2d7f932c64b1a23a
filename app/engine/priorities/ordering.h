#pragma once

// Read-time ordering of matches by the user's priorities: each match gets a priority rank (how
// many kinds of priority it meets) and up to three short reasons.

#include "engine/priorities/priorities.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace huntloom::priorities {

struct Reason
{
    std::string kind; // "company", "title", "keyword", "pay", "fresh" or "match"
    std::string text;
    std::optional<std::string> token;
};

[[nodiscard]] nlohmann::ordered_json to_json(const Reason& reason);

// The fields of a match record that priorities look at.
struct MatchFacts
{
    std::optional<std::int64_t> company_id;
    std::string company;
    std::string job_title;
    std::vector<std::string> matched_keywords;
    std::optional<double> salary_min;
};

// Reads the facts from a match record; missing or odd fields read as absent.
[[nodiscard]] MatchFacts facts_of(const nlohmann::ordered_json& match);

// (rank, reasons): kinds met counted once each, reasons in priority order, at most 3.
[[nodiscard]] std::pair<int, std::vector<Reason>>
evaluate(const MatchFacts& match, const std::vector<Priority>& priorities);

// A new list in display order (rank, score, first_seen newest first, id), each record with
// `priority_rank` and `reasons` set. Never fails on stored data.
[[nodiscard]] std::vector<nlohmann::ordered_json>
order_matches(std::vector<nlohmann::ordered_json> matches, const std::vector<Priority>& priorities);

} // namespace huntloom::priorities
