#include "engine/results/decisions.h"

#include "engine/review/review_sessions.h"
#include "engine/tracker/pipeline.h"

#include <algorithm>
#include <optional>
#include <string>

namespace huntloom::results {
namespace {

// The stage a decision moves the match to, from the stage it is at now.
std::optional<std::string> new_stage(TrackStatus status, const std::optional<std::string>& current)
{
    const bool empty = !current || current->empty();
    if (status == TrackStatus::rejected) {
        return std::string("Rejected");
    }
    if (status == TrackStatus::applied) {
        // A later stage (interviewing, an offer, passed) is not pushed back.
        if (empty || *current == "Rejected" || tracker::rank(*current) < tracker::rank("Applied")) {
            return std::string("Applied");
        }
        return current;
    }
    if (empty || *current == "Rejected") {
        return std::string("Saved");
    }
    return current;
}

// The active session holding the match before a write: its answer must still carry that session
// when the write completes it (the last decision of a session), or the screen keeps stale counts.
std::optional<std::int64_t> active_session_holding(db::Connection& conn, std::int64_t match_id)
{
    std::optional<db::Row> row = db::query_one(
        "SELECT s.id FROM review_sessions s JOIN review_session_items i ON i.session_id = s.id"
        " WHERE s.status = 'active' AND i.job_match_id = ?",
        {match_id},
        conn);
    return row ? std::optional<std::int64_t>(row->at(0).as_int()) : std::nullopt;
}

bool holds(const review::SessionRecord& session, std::int64_t match_id)
{
    return std::find(session.match_ids.begin(), session.match_ids.end(), match_id) != session.match_ids.end();
}

// The decision columns before a write, read inside its transaction, so that an undo can put them back.
// None when there is no such match.
std::optional<DecisionColumns> previous_decision(db::Connection& conn, std::int64_t match_id)
{
    std::optional<db::Row> row = db::query_one(
        "SELECT track_status, pipeline_status, date_saved, date_applied FROM job_matches WHERE id = ?",
        {match_id},
        conn);
    if (!row) {
        return std::nullopt;
    }
    return DecisionColumns{
        (*row)["track_status"].text_or_null(),
        (*row)["pipeline_status"].text_or_null(),
        (*row)["date_saved"].text_or_null(),
        (*row)["date_applied"].text_or_null()};
}

// The session in the answer: the active session holding the match, else the session that was active
// before the write and holds it still (completed by this very decision).
std::optional<review::SessionRecord>
answer_session(db::Connection& conn, std::int64_t match_id, std::optional<std::int64_t> active_before)
{
    if (auto active = review::get_active_session(conn); active && holds(*active, match_id)) {
        return active;
    }
    if (active_before) {
        if (auto before = review::get_session(*active_before, conn); before && holds(*before, match_id)) {
            return before;
        }
    }
    return std::nullopt;
}

DecisionResult decision_result(
    db::Connection& conn,
    std::int64_t match_id,
    std::optional<std::int64_t> active_before,
    const std::optional<DecisionColumns>& previous)
{
    std::optional<db::Row> row = db::query_one("SELECT track_status FROM job_matches WHERE id = ?", {match_id}, conn);
    DecisionResult out;
    out.match_id = match_id;
    if (row && !(*row)["track_status"].is_null()) {
        out.track_status = (*row)["track_status"].to_text();
    }
    out.session = answer_session(conn, match_id, active_before);
    out.batch = review::batch_for_match(match_id, conn);
    // The write found the row, so it was there to read before it.
    out.previous = previous.value_or(DecisionColumns{});
    return out;
}

} // namespace

std::string_view track_status_name(TrackStatus status)
{
    switch (status) {
    case TrackStatus::interested:
        return "interested";
    case TrackStatus::applied:
        return "applied";
    case TrackStatus::rejected:
        return "rejected";
    }
    return "interested";
}

std::optional<TrackStatus> parse_track_status(std::string_view name)
{
    for (TrackStatus status : {TrackStatus::interested, TrackStatus::applied, TrackStatus::rejected}) {
        if (name == track_status_name(status)) {
            return status;
        }
    }
    return std::nullopt;
}

Result<DecisionResult> track_match(db::Connection& conn, std::int64_t match_id, TrackStatus status)
{
    return db::transaction(conn, [&]() -> Result<DecisionResult> {
        std::optional<DecisionColumns> previous = previous_decision(conn, match_id);
        std::optional<std::int64_t> active_before = active_session_holding(conn, match_id);
        std::optional<std::string> stage =
            new_stage(status, previous ? previous->pipeline_status : std::optional<std::string>());
        std::string sql = "UPDATE job_matches SET track_status = ?, pipeline_status = ?";
        if (status == TrackStatus::applied) {
            sql += ", date_saved = COALESCE(NULLIF(date_saved, ''), datetime('now'))"
                   ", date_applied = COALESCE(NULLIF(date_applied, ''), datetime('now'))";
        } else if (status == TrackStatus::interested) {
            sql += ", date_saved = COALESCE(NULLIF(date_saved, ''), datetime('now'))";
        }
        sql += " WHERE id = ?";
        // The row count of the update itself decides not-found, so a match deleted meanwhile is not found.
        if (db::execute(sql, {track_status_name(status), stage, match_id}, conn) == 0) {
            return fail(ErrorKind::not_found, "not_found");
        }
        review::reconcile_batch_for_match(match_id, conn);
        return decision_result(conn, match_id, active_before, previous);
    });
}

Result<DecisionResult> clear_decision(db::Connection& conn, std::int64_t match_id)
{
    return db::transaction(conn, [&]() -> Result<DecisionResult> {
        std::optional<DecisionColumns> previous = previous_decision(conn, match_id);
        std::optional<std::int64_t> active_before = active_session_holding(conn, match_id);
        const bool had_decision = previous && previous->track_status;
        if (db::execute(
                "UPDATE job_matches SET track_status = NULL, pipeline_status = NULL WHERE id = ?", {match_id}, conn) ==
            0) {
            return fail(ErrorKind::not_found, "not_found");
        }
        if (had_decision) {
            review::reconcile_batch_for_match(match_id, conn);
        }
        return decision_result(conn, match_id, active_before, previous);
    });
}

Result<DecisionResult> undo_decision(db::Connection& conn, std::int64_t match_id, const PriorDecision& prior)
{
    return db::transaction(conn, [&]() -> Result<DecisionResult> {
        std::optional<DecisionColumns> previous = previous_decision(conn, match_id);
        std::optional<std::int64_t> active_before = active_session_holding(conn, match_id);
        // The two status columns stay consistent: no decision means no stage, and a decision always has one.
        std::optional<std::string> stage;
        if (prior.track_status) {
            stage = prior.pipeline_status && tracker::rank(*prior.pipeline_status) >= 0
                        ? *prior.pipeline_status
                        : tracker::from_legacy(track_status_name(*prior.track_status)).value_or("Saved");
        }
        std::string sql = "UPDATE job_matches SET track_status = ?, pipeline_status = ?";
        if (prior.date_saved_was_empty) {
            sql += ", date_saved = NULL";
        }
        if (prior.date_applied_was_empty) {
            sql += ", date_applied = NULL";
        }
        sql += " WHERE id = ?";
        const db::Value track = prior.track_status ? db::Value(track_status_name(*prior.track_status)) : db::Value();
        if (db::execute(sql, {track, stage, match_id}, conn) == 0) {
            return fail(ErrorKind::not_found, "not_found");
        }
        review::reconcile_batch_for_match(match_id, conn);
        return decision_result(conn, match_id, active_before, previous);
    });
}

void mark_seen(db::Connection& conn, std::int64_t match_id)
{
    db::transaction(conn, [&] { db::execute("UPDATE job_matches SET viewed = 1 WHERE id = ?", {match_id}, conn); });
}

Result<void> delete_match(db::Connection& conn, std::int64_t match_id)
{
    if (!db::transaction(conn, [&] { return review::delete_match_and_reconcile(match_id, conn); })) {
        return fail(ErrorKind::not_found, "not_found");
    }
    return {};
}

} // namespace huntloom::results
