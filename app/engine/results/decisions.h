#pragma once

// The user's decision on a match: save, applied, reject, clear, seen and delete. Each write runs in
// one transaction with the review reconciliation, and the answer is read on the same connection.

#include "db/database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

namespace huntloom::results {

struct DecisionOutcome
{
    bool found = false; // false: no such match, nothing written
    nlohmann::ordered_json body;
};

// status: "interested", "applied" or "rejected" (the route refuses anything else first).
[[nodiscard]] DecisionOutcome track_match(db::Connection& conn, std::int64_t match_id, std::string_view status);
[[nodiscard]] DecisionOutcome clear_decision(db::Connection& conn, std::int64_t match_id);
void mark_seen(db::Connection& conn, std::int64_t match_id);
// Deletes the match through the review reconciliation; false when it does not exist.
[[nodiscard]] bool delete_match(db::Connection& conn, std::int64_t match_id);

} // namespace huntloom::results
