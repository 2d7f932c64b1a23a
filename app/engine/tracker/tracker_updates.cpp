// Writing the pipeline: the single-row update rule shared with bulk, and marking a win. Every
// stage write sets both status columns and runs the review reconciliation in the same transaction.

#include "engine/review/review_sessions.h"
#include "engine/tracker/detail/tracker_internal.h"
#include "engine/tracker/pipeline.h"

#include <algorithm>
#include <map>

namespace huntloom::tracker {

namespace {

// The order of these names must match the indices in `clearable`'s switch. Each name is
// concatenated straight into an UPDATE statement.
constexpr std::array<const char*, 5> ClearableColumns{
    "follow_up_date", "deadline", "contact", "application_method", "document_status"};

// Index 4, and any higher index, falls to the default and returns `document_status`.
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

// Refused with "nothing_to_update" when the update is empty or the match row does not exist.
// Refused with "not_found" when the row exists but is untracked and no stage is given. All writes
// and the reconciliation share one transaction, so a failure rolls back every column.
Result<void> apply_update(std::int64_t match_id, const RowUpdate& update, db::Connection& conn)
{
    if (update.empty()) {
        return fail(ErrorKind::refused, "nothing_to_update");
    }
    return db::transaction(conn, [&]() -> Result<void> {
        auto row =
            db::query_one("SELECT pipeline_status, track_status FROM job_matches WHERE id = ?", {match_id}, conn);
        if (!row) {
            return fail(ErrorKind::refused, "nothing_to_update");
        }
        // Without a stage, writing notes or dates onto an untracked match would leave a row the
        // tracker cannot show; only a stage brings a job into the pipeline.
        bool tracked = !(*row)["pipeline_status"].is_null() || !(*row)["track_status"].is_null();
        if (!tracked && !update.status) {
            return fail(ErrorKind::refused, "not_found");
        }
        if (update.status) {
            Stage stage = *update.status;
            // Both status columns are written together: the stage name and its legacy equivalent.
            // `date_applied` is stamped only when the stage is applied and the date is still
            // blank, so moving a match to applied twice keeps the first date. `date_saved` is
            // stamped once, on the first stage write.
            db::execute(
                "UPDATE job_matches SET pipeline_status = ?, track_status = ?,"
                " date_applied = CASE WHEN ? AND (date_applied IS NULL OR date_applied = '')"
                " THEN datetime('now') ELSE date_applied END,"
                " date_saved = CASE WHEN date_saved IS NULL OR date_saved = '' THEN datetime('now') ELSE date_saved END"
                " WHERE id = ?",
                {std::string(name(stage)), std::string(to_legacy(stage)), stage == Stage::applied, match_id},
                conn);
        }
        if (update.notes) {
            db::execute("UPDATE job_matches SET notes = ? WHERE id = ?", {*update.notes, match_id}, conn);
        }
        for (std::size_t i = 0; i < ClearableColumns.size(); ++i) {
            // An absent field leaves its column untouched. An empty string stores NULL, so
            // `deadline = ""` clears the deadline.
            if (const auto& value = clearable(update, i)) {
                // Column names come from the fixed list above.
                db::execute(
                    std::string("UPDATE job_matches SET ") + ClearableColumns[i] + " = ? WHERE id = ?",
                    {value->empty() ? db::Value() : db::Value(*value), match_id},
                    conn);
            }
        }
        // Runs only on a stage change, after every column has been written, so the reconciliation
        // sees the row's final state.
        if (update.status) {
            review::reconcile_batch_for_match(match_id, conn);
        }
        return {};
    });
}

// Ids are deduplicated in first-seen order, so [3, 5, 3] is processed as [3, 5]. Only the stage
// and follow-up date from the request are applied.
BulkOutcome bulk_update(const BulkRequest& request, SystemTime now, db::Connection& conn)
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
    BulkOutcome out;
    std::vector<std::int64_t> written;
    db::transaction(conn, [&] {
        for (std::int64_t id : unique) {
            // Any refusal from `apply_update`, including an untracked match sent without a stage,
            // lists the id under `not_found`.
            if (apply_update(id, update, conn)) {
                written.push_back(id);
            } else {
                out.not_found.push_back(id);
            }
        }
    });
    // One read of the pipeline for every written row.
    std::map<std::int64_t, TrackerRow> rows;
    // The pipeline is read once, after every write. A written id missing from that read is
    // reported with no row.
    for (auto& row : detail::load_pipeline(conn, now)) {
        rows.emplace(row.id, std::move(row.record));
    }
    for (std::int64_t id : written) {
        auto found = rows.find(id);
        out.written.push_back(
            BulkWritten{id, found == rows.end() ? std::nullopt : std::optional<TrackerRow>(found->second)});
    }
    return out;
}

// Returns the stage now stored, with the flag true when nothing was changed and false when this
// call set Offer.
Result<Win> mark_win(std::int64_t match_id, db::Connection& conn)
{
    auto not_found = [] { return fail(ErrorKind::refused, "not_found"); };
    return db::transaction(conn, [&]() -> Result<Win> {
        // Prefers a non-empty `pipeline_status`, otherwise maps `track_status` through
        // `from_legacy`, otherwise uses an empty string. It returns nullopt only when the row is
        // gone.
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
            return not_found();
        }
        // A terminal stage is returned as is, with no write and no reconciliation.
        if (is_terminal(*current)) {
            return Win{*current, true};
        }
        // The WHERE clause repeats the terminal-stage check in SQL, so a row already at Offer,
        // Rejected or Passed is left unchanged.
        auto changed = db::execute(
            "UPDATE job_matches SET pipeline_status = 'Offer', track_status = 'applied',"
            " date_saved = CASE WHEN date_saved IS NULL OR date_saved = '' THEN datetime('now') ELSE date_saved END"
            " WHERE id = ? AND (pipeline_status IS NULL OR pipeline_status NOT IN ('Offer', 'Rejected', 'Passed'))",
            {match_id},
            conn);
        // Zero changed rows means the row vanished or already holds one of those stages, so the
        // stored stage is read again and reported as unchanged.
        if (changed == 0) {
            auto stored = stage_now();
            if (!stored) {
                return not_found();
            }
            return Win{*stored, true};
        }
        // Reconciliation runs only after a real write, inside the same transaction as the stage
        // change.
        review::reconcile_batch_for_match(match_id, conn);
        return Win{"Offer", false};
    });
}

} // namespace huntloom::tracker
