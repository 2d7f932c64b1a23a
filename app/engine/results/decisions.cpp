#include "engine/results/decisions.h"

#include "engine/review/review_sessions.h"
#include "engine/tracker/pipeline.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>

namespace huntloom::results {
namespace {

using Json = nlohmann::ordered_json;

// The stage a decision moves the match to, from the stage it is at now.
std::optional<std::string> new_stage(std::string_view status, const std::optional<std::string>& current)
{
    const bool empty = !current || current->empty();
    if (status == "rejected") {
        return std::string("Rejected");
    }
    if (status == "applied") {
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

Json decision_result(db::Connection& conn, std::int64_t match_id)
{
    std::optional<db::Row> row = db::query_one("SELECT track_status FROM job_matches WHERE id = ?", {match_id}, conn);
    Json track = row && !(*row)["track_status"].is_null() ? Json((*row)["track_status"].to_text()) : Json();
    Json session = nullptr;
    if (auto active = review::get_active_session(conn)) {
        if (std::find(active->match_ids.begin(), active->match_ids.end(), match_id) != active->match_ids.end()) {
            session = review::serialize(*active);
        }
    }
    Json batch = nullptr;
    if (auto found = review::batch_for_match(match_id, conn)) {
        batch = review::serialize(*found);
    }
    Json out;
    out["ok"] = true;
    out["match_id"] = match_id;
    out["track_status"] = std::move(track);
    out["session"] = std::move(session);
    out["batch"] = std::move(batch);
    return out;
}

} // namespace

DecisionOutcome track_match(db::Connection& conn, std::int64_t match_id, std::string_view status)
{
    return db::transaction(conn, [&]() -> DecisionOutcome {
        std::optional<db::Row> current =
            db::query_one("SELECT pipeline_status FROM job_matches WHERE id = ?", {match_id}, conn);
        std::optional<std::string> stage =
            new_stage(status, current ? (*current)["pipeline_status"].text_or_null() : std::nullopt);
        std::string sql = "UPDATE job_matches SET track_status = ?, pipeline_status = ?";
        if (status == "applied") {
            sql += ", date_saved = COALESCE(NULLIF(date_saved, ''), datetime('now'))"
                   ", date_applied = COALESCE(NULLIF(date_applied, ''), datetime('now'))";
        } else if (status == "interested") {
            sql += ", date_saved = COALESCE(NULLIF(date_saved, ''), datetime('now'))";
        }
        sql += " WHERE id = ?";
        // The row count of the update itself decides not-found, so a match deleted meanwhile is not found.
        if (db::execute(sql, {std::string(status), stage, match_id}, conn) == 0) {
            return DecisionOutcome{false, Json{{"ok", false}, {"reason", "not_found"}}};
        }
        review::reconcile_batch_for_match(match_id, conn);
        return DecisionOutcome{true, decision_result(conn, match_id)};
    });
}

DecisionOutcome clear_decision(db::Connection& conn, std::int64_t match_id)
{
    return db::transaction(conn, [&]() -> DecisionOutcome {
        std::optional<db::Row> before =
            db::query_one("SELECT track_status FROM job_matches WHERE id = ?", {match_id}, conn);
        const bool had_decision = before && !(*before)["track_status"].is_null();
        if (db::execute(
                "UPDATE job_matches SET track_status = NULL, pipeline_status = NULL WHERE id = ?", {match_id}, conn) ==
            0) {
            return DecisionOutcome{false, Json{{"ok", false}, {"reason", "not_found"}}};
        }
        if (had_decision) {
            review::reconcile_batch_for_match(match_id, conn);
        }
        return DecisionOutcome{true, decision_result(conn, match_id)};
    });
}

void mark_seen(db::Connection& conn, std::int64_t match_id)
{
    db::transaction(conn, [&] { db::execute("UPDATE job_matches SET viewed = 1 WHERE id = ?", {match_id}, conn); });
}

bool delete_match(db::Connection& conn, std::int64_t match_id)
{
    return db::transaction(conn, [&] { return review::delete_match_and_reconcile(match_id, conn); });
}

} // namespace huntloom::results
