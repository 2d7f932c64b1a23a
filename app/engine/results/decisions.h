#pragma once

// The user's decision on a match: save, applied, reject, clear, seen and delete. Each write runs in
// one transaction with the review reconciliation, and the answer is read on the same connection.

#include "db/database.h"
#include "engine/review/review_sessions.h"
#include "util/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace huntloom::results {

// A decision the user can make on a match; stored in track_status by these names.
enum class TrackStatus
{
    interested,
    applied,
    rejected
};

[[nodiscard]] std::string_view track_status_name(TrackStatus status);
[[nodiscard]] std::optional<TrackStatus> parse_track_status(std::string_view name);

// The decision columns of a match as stored.
struct DecisionColumns
{
    std::optional<std::string> track_status;
    std::optional<std::string> pipeline_status;
    std::optional<std::string> date_saved;
    std::optional<std::string> date_applied;
};

// What a decision write answers.
struct DecisionResult
{
    std::int64_t match_id = 0;
    std::optional<std::string> track_status; // as stored after the write
    // The active session holding the match, or the one this write completed.
    std::optional<review::SessionRecord> session;
    std::optional<review::BatchRecord> batch;
    // The columns as they were before the write, for an undo.
    DecisionColumns previous;
};

// A decision as it stood before a write, from the `previous` of that write's answer.
struct PriorDecision
{
    std::optional<TrackStatus> track_status; // none: undecided
    std::optional<std::string> pipeline_status;
    bool date_saved_was_empty = false;
    bool date_applied_was_empty = false;
};

// Each write answers `not_found` when there is no such match; nothing is written then.
[[nodiscard]] Result<DecisionResult> track_match(db::Connection& conn, std::int64_t match_id, TrackStatus status);
[[nodiscard]] Result<DecisionResult> clear_decision(db::Connection& conn, std::int64_t match_id);
// Takes a decision back: both status columns return to `prior` (a decision without a valid stage
// gets its legacy stage), and a date the undone write stamped is cleared again, so an application
// undone is no longer counted. A date is never set here, only taken back.
[[nodiscard]] Result<DecisionResult>
undo_decision(db::Connection& conn, std::int64_t match_id, const PriorDecision& prior);
void mark_seen(db::Connection& conn, std::int64_t match_id);
// Deletes the match through the review reconciliation; `not_found` when it does not exist.
[[nodiscard]] Result<void> delete_match(db::Connection& conn, std::int64_t match_id);

} // namespace huntloom::results
