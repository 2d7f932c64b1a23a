#pragma once

// The user's decision on a match: save, applied, reject, clear, seen and delete. Each write runs in
// one transaction with the review reconciliation, and the answer is read on the same connection.

#include "db/database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace huntloom::results {

struct DecisionOutcome
{
    bool found = false; // false: no such match, nothing written
    // {ok, match_id, track_status, session, batch, previous}: `session` is the active session holding
    // the match, or the one this write completed; `previous` holds the decision columns as they were
    // before the write (track_status, pipeline_status, date_saved, date_applied), for an undo.
    nlohmann::ordered_json body;
};

// A decision as it stood before a write, from the `previous` of that write's answer.
struct PriorDecision
{
    std::optional<std::string> track_status; // "interested", "applied", "rejected" or none
    std::optional<std::string> pipeline_status;
    bool date_saved_was_empty = false;
    bool date_applied_was_empty = false;
};

// status: "interested", "applied" or "rejected" (the route refuses anything else first).
[[nodiscard]] DecisionOutcome track_match(db::Connection& conn, std::int64_t match_id, std::string_view status);
[[nodiscard]] DecisionOutcome clear_decision(db::Connection& conn, std::int64_t match_id);
// Takes a decision back: both status columns return to `prior` (a decision without a valid stage
// gets its legacy stage), and a date the undone write stamped is cleared again, so an application
// undone is no longer counted. A date is never set here, only taken back.
[[nodiscard]] DecisionOutcome undo_decision(db::Connection& conn, std::int64_t match_id, const PriorDecision& prior);
void mark_seen(db::Connection& conn, std::int64_t match_id);
// Deletes the match through the review reconciliation; false when it does not exist.
[[nodiscard]] bool delete_match(db::Connection& conn, std::int64_t match_id);

} // namespace huntloom::results
