#pragma once

// Read-time ordering of matches by the user's priorities: each match gets a priority rank (how
// many kinds of priority it meets) and up to three short reasons.

#include "engine/priorities/priorities.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace huntloom::priorities {

enum class ReasonKind
{
    company,
    title,
    keyword,
    pay,
    fresh,
    match
};

[[nodiscard]] std::string_view reason_kind_name(ReasonKind kind);

struct Reason
{
    ReasonKind kind = ReasonKind::match;
    std::string text;
    std::optional<std::string> token;

    friend bool operator==(const Reason&, const Reason&) = default;
};

// The fields of a match that priorities look at.
struct MatchFacts
{
    std::optional<std::int64_t> company_id;
    std::string company;
    std::string job_title;
    std::vector<std::string> matched_keywords;
    std::optional<double> salary_min;
};

// (rank, reasons): kinds met counted once each, reasons in priority order, at most 3.
[[nodiscard]] std::pair<int, std::vector<Reason>>
evaluate(const MatchFacts& match, const std::vector<Priority>& priorities);

// One match as the display order reads it.
struct OrderItem
{
    std::int64_t id = 0;
    MatchFacts facts;
    double score = 0.0;
    std::optional<std::string> first_seen; // as stored; an unreadable time sorts after every readable one
    bool is_new = false;
    // The reason given when no priority is met and the match is not new; empty gives the general one.
    std::string match_reason;
};

struct Placement
{
    std::size_t index = 0; // into the items ordered
    int priority_rank = 0;
    std::vector<Reason> reasons;
};

// The items in display order (rank, score, first_seen newest first, id), each with its rank and
// reasons. Never fails on stored data.
[[nodiscard]] std::vector<Placement>
order_matches(const std::vector<OrderItem>& items, const std::vector<Priority>& priorities);

} // namespace huntloom::priorities
