// Writing the pipeline: the single-row update rule shared with bulk, and marking a win. Every
// stage write sets both status columns and runs the review reconciliation in the same transaction.

#include "engine/review/review_sessions.h"
#include "engine/tracker/detail/tracker_internal.h"
#include "engine/tracker/pipeline.h"

#include <algorithm>
#include <map>

namespace huntloom::tracker {

namespace {

using detail::Json;

constexpr std::array<const char*, 5> ClearableColumns{
    "follow_up_date", "deadline", "contact", "application_method", "document_status"};

const std::optional<std::string>& clearable(const RowUpdate& update, std::size_t index)
{
    switch (index) {
    case 0:
        return update.follow_up_date;
    case 1:
        return update.deadline;
    case 2:
        return update.contact;
    case 3:
        return update.application_method;
    default:
        return update.document_status;
    }
}

} // namespace

UpdateResult apply_update(std::int64_t match_id, const RowUpdate& update, db::Connection& conn)
{
    if (update.empty()) {
        return UpdateResult::nothing_to_update;
    }
    return db::transaction(conn, [&] {
        auto row =
            db::query_one("SELECT pipeline_status, track_status FROM job_matches WHERE id = ?", {match_id}, conn);
        if (!row) {
            return UpdateResult::nothing_to_update;
        }
        // Without a stage, writing notes or dates onto an untracked match would leave a row the
        // tracker cannot show; only a stage brings a job into the pipeline.
        bool tracked = !(*row)["pipeline_status"].is_null() || !(*row)["track_status"].is_null();
        if (!tracked && !update.status) {
            return UpdateResult::not_in_pipeline;
        }
        if (update.status) {
            std::string stage = normalize(*update.status);
            db::execute(
                "UPDATE job_matches SET pipeline_status = ?, track_status = ?,"
                " date_applied = CASE WHEN ? AND (date_applied IS NULL OR date_applied = '')"
                " THEN datetime('now') ELSE date_applied END,"
                " date_saved = CASE WHEN date_saved IS NULL OR date_saved = '' THEN datetime('now') ELSE date_saved END"
                " WHERE id = ?",
                {stage, to_legacy(stage), stage == "Applied", match_id},
                conn);
        }
        if (update.notes) {
            db::execute("UPDATE job_matches SET notes = ? WHERE id = ?", {*update.notes, match_id}, conn);
        }
        for (std::size_t i = 0; i < ClearableColumns.size(); ++i) {
            if (const auto& value = clearable(update, i)) {
                // Column names come from the fixed list above.
                db::execute(
                    std::string("UPDATE job_matches SET ") + ClearableColumns[i] + " = ? WHERE id = ?",
                    {value->empty() ? db::Value() : db::Value(*value), match_id},
                    conn);
            }
        }
        if (update.status) {
            review::reconcile_batch_for_match(match_id, conn);
        }
        return UpdateResult::written;
    });
}

Json bulk_update(const BulkRequest& request, SystemTime now, db::Connection& conn)
{
    std::vector<std::int64_t> unique;
    for (std::int64_t id : request.ids) {
        if (std::find(unique.begin(), unique.end(), id) == unique.end()) {
            unique.push_back(id);
        }
    }
    RowUpdate update;
    update.status = request.status;
    update.follow_up_date = request.follow_up_date;
    std::vector<std::int64_t> written;
    Json failed = Json::array();
    db::transaction(conn, [&] {
        for (std::int64_t id : unique) {
            if (apply_update(id, update, conn) == UpdateResult::written) {
                written.push_back(id);
            } else {
                failed.push_back(Json{{"id", id}, {"reason", "not_found"}});
            }
        }
    });
    // One read of the pipeline for every written row.
    std::map<std::int64_t, Json> rows;
    for (auto& row : detail::load_pipeline(conn, now)) {
        rows.emplace(row.id, std::move(row.record));
    }
    Json results = Json::array();
    for (std::int64_t id : written) {
        auto found = rows.find(id);
        results.push_back(Json{{"id", id}, {"ok", true}, {"row", found == rows.end() ? Json() : found->second}});
    }
    return Json{{"ok", true}, {"results", results}, {"failed", failed}};
}

WinOutcome mark_win(std::int64_t match_id, db::Connection& conn)
{
    return db::transaction(conn, [&]() -> WinOutcome {
        auto stage_now = [&]() -> std::optional<std::string> {
            auto row =
                db::query_one("SELECT pipeline_status, track_status FROM job_matches WHERE id = ?", {match_id}, conn);
            if (!row) {
                return std::nullopt;
            }
            auto pipeline = detail::text_of((*row)["pipeline_status"]);
            if (pipeline && !pipeline->empty()) {
                return *pipeline;
            }
            return from_legacy(detail::text_of((*row)["track_status"])).value_or("");
        };
        auto current = stage_now();
        if (!current) {
            return {};
        }
        if (is_terminal(*current)) {
            return {true, *current, true};
        }
        auto changed = db::execute(
            "UPDATE job_matches SET pipeline_status = 'Offer', track_status = 'applied',"
            " date_saved = CASE WHEN date_saved IS NULL OR date_saved = '' THEN datetime('now') ELSE date_saved END"
            " WHERE id = ? AND (pipeline_status IS NULL OR pipeline_status NOT IN ('Offer', 'Rejected', 'Passed'))",
            {match_id},
            conn);
        if (changed == 0) {
            auto stored = stage_now();
            return stored ? WinOutcome{true, *stored, true} : WinOutcome{};
        }
        review::reconcile_batch_for_match(match_id, conn);
        return {true, "Offer", false};
    });
}

} // namespace huntloom::tracker
