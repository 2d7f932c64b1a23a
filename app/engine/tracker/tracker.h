#pragma once

// The application tracker: the user's pipeline of tracked jobs (every match with a stage or a legacy
// decision), listed with stage tabs, smart views, search, sorts and paging, a needs-today panel,
// single and bulk updates that always write both status columns and reconcile review sessions,
// application progress, weekly momentum and the win-moment search report.
//
// Times are passed in (the router takes them from its clock) so that dates, weeks and "today" are
// the same throughout one request and tests choose them.

#include "db/database.h"
#include "engine/tracker/pipeline.h"
#include "util/error.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace huntloom::tracker {

using SystemTime = std::chrono::system_clock::time_point;

inline constexpr std::array<std::string_view, 5> TrackerViews{
    "not_tailored", "applied_week", "follow_ups_due", "saved_not_tailored", "interview_prep"};
enum class TrackerSort
{
    deadline,  // soonest first
    follow_up, // soonest first
    updated,   // last seen, newest first
    saved,     // newest first
    stage      // pipeline order
};

// The sort a request names (trimmed, any case); nullopt for none, a `bad_request` error "bad_sort"
// for an unknown one.
[[nodiscard]] Result<std::optional<TrackerSort>> parse_tracker_sort(std::string_view text);

// Filters as the request gave them: unknown stages and views are ignored when filtering.
struct ListQuery
{
    std::string status = "all";
    std::string view;
    std::string q;
    std::optional<TrackerSort> sort; // the base order when none
    // Absent when the parameter was not given at all; tokens already split on commas.
    std::optional<std::vector<std::string>> statuses;
    std::optional<std::vector<std::string>> views;
    std::int64_t page = 1;
    std::optional<std::int64_t> page_size;
};

// Checked before any work: a `bad_request` error "bad_page".
[[nodiscard]] Result<void> check_list_query(const ListQuery& query);

// ---- Records ---------------------------------------------------------------------------------------

// A scalar read from a document's stored meta (a score or a strength), kept as stored; a missing
// value, null, a list or an object reads as std::monostate.
using MetaScalar = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// The newest document of one kind for a job, with how many versions exist.
struct DocumentAsset
{
    std::optional<std::int64_t> doc_id; // none: not done yet
    std::int64_t version = 0;
    MetaScalar strength; // the meta's strength, else its score
};

// The latest fit score, else the latest résumé review.
struct FitAsset
{
    std::optional<std::int64_t> doc_id; // none: not done yet
    MetaScalar score;
};

struct ApplicationAttempt
{
    std::int64_t id = 0;
    std::optional<std::string> status;
    std::optional<std::string> adapter;
    std::optional<std::string> submitted_at;
};

struct HistoryEntry
{
    std::string label;
    std::optional<std::string> date;
    bool live = false; // the stage the job is at now (interviewing or an offer)
};

struct Freshness
{
    std::string label;
    std::string reason;
};

// One job of the pipeline as the tracker shows it.
struct TrackerRow
{
    std::int64_t id = 0;
    std::string job_title;
    std::string company;
    std::optional<std::string> location;
    std::optional<std::string> url;
    std::optional<std::string> match_type;
    std::optional<std::string> track_status;
    double score = 0.0; // rounded to 2 decimals
    int stars = 1;
    // The stage as stored (pipeline_status, else the legacy decision's stage); stored text is kept as
    // it is, so this is not a closed set.
    std::string status;
    std::string notes;
    std::optional<std::string> date_saved;
    std::optional<std::string> date_applied;
    std::optional<std::string> follow_up_date;
    std::optional<std::string> deadline;
    std::optional<std::string> contact;
    std::optional<std::string> application_method;
    std::optional<std::string> document_status;
    std::string context_status; // "full", "partial", … (job_decode is done for full and partial)
    Freshness freshness;
    std::optional<std::int64_t> seen_count;
    DocumentAsset tailored_resume;
    DocumentAsset cover_letter;
    FitAsset resume_fit;
    std::vector<ApplicationAttempt> applications; // newest first
    std::vector<std::string> matched_keywords;
    std::vector<HistoryEntry> history;
    bool has_interview_prep = false;
};

// What the needs-today panel asks of a waiting job.
enum class WaitingAction
{
    open,
    tailor,
    followup
};

[[nodiscard]] std::string_view name(WaitingAction action);

struct FollowUpDue
{
    std::int64_t id = 0;
    std::string company;
    std::string title;
    std::string detail;
};

struct WaitingJob
{
    std::int64_t id = 0;
    std::string company;
    std::string title;
    std::string detail;
    WaitingAction action = WaitingAction::open;
};

struct NeedsToday
{
    std::vector<FollowUpDue> follow_ups;
    std::vector<WaitingJob> waiting; // nudges first, at most 8
};

struct PipelineList
{
    std::vector<TrackerRow> rows;               // the page
    std::array<std::int64_t, 7> stage_counts{}; // in PipelineStatuses order
    std::int64_t all = 0;
    std::array<std::int64_t, 5> view_counts{}; // in TrackerViews order
    NeedsToday needs_today;
    std::int64_t total = 0; // rows matching the filters, before paging
};

// The list for a query that passed check_list_query.
[[nodiscard]] PipelineList list_pipeline(const ListQuery& query, SystemTime now, db::Connection& conn);

// The tracker row of one job, or nullopt when it is not in the pipeline.
[[nodiscard]] std::optional<TrackerRow> tracker_row(std::int64_t match_id, SystemTime now, db::Connection& conn);

// The fields one update may write; each absent field is left alone.
struct RowUpdate
{
    std::optional<Stage> status;
    std::optional<std::string> notes;
    std::optional<std::string> follow_up_date;
    std::optional<std::string> deadline;
    std::optional<std::string> contact;
    std::optional<std::string> application_method;
    std::optional<std::string> document_status;

    [[nodiscard]] bool empty() const;
};

// The one update rule shared by the single and bulk routes, inside the caller's transaction: a
// status writes the stage and its legacy value together, stamps date_saved (and date_applied for
// Applied) once, and runs the review reconciliation. Refusals (`refused`): "nothing_to_update"
// when nothing is given or there is no such match, "not_found" when the match is not tracked and the
// update names no stage.
[[nodiscard]] Result<void> apply_update(std::int64_t match_id, const RowUpdate& update, db::Connection& conn);

struct BulkRequest
{
    std::vector<std::int64_t> ids; // already checked: 1 to 5,000 whole numbers of at least 1
    std::optional<Stage> status;
    std::optional<std::string> follow_up_date;
};

struct BulkWritten
{
    std::int64_t id = 0;
    std::optional<TrackerRow> row; // none when another writer removed it before the read
};

struct BulkOutcome
{
    std::vector<BulkWritten> written;
    std::vector<std::int64_t> not_found; // each unique id that could not be written
};

// Writes every row in one transaction; the caller has refused an empty list, a body without status
// or follow-up date, and an unknown stage.
[[nodiscard]] BulkOutcome bulk_update(const BulkRequest& request, SystemTime now, db::Connection& conn);

struct NextStep
{
    std::string_view next_action;
    std::string_view missing_requirement;
    std::string_view next_view;
};

struct ApplicationProgress
{
    std::int64_t job_id = 0;
    std::string current;                // the last completed step
    std::vector<std::string> completed; // "Saved", "Reviewed", "Tailored", "Ready", "Submitted", "Follow-up"
    std::optional<NextStep> next;
};

// The progress of a job, or nullopt for a job not in the pipeline.
[[nodiscard]] std::optional<ApplicationProgress> application_progress(std::int64_t job_id, db::Connection& conn);

struct Momentum
{
    std::int64_t apps_this_week = 0;
    std::int64_t apps_last_week = 0;
    std::int64_t pipeline_count = 0;
};

// Applications with full stamps this and last local week (Monday to Sunday).
[[nodiscard]] Momentum momentum(SystemTime now, db::Connection& conn);

struct Win
{
    std::string status;
    bool already = false; // it was at a terminal stage already
};
// Moves a job forward to "Offer" unless it is already at a terminal stage; a `refused` "not_found"
// for an unknown job.
[[nodiscard]] Result<Win> mark_win(std::int64_t match_id, db::Connection& conn);

// Whether a stored date_applied is a complete timestamp (date, space or T, HH:MM:SS, optional
// fraction, optional Z or ±HH:MM); only those count in momentum and the report.
[[nodiscard]] bool is_full_stamp(std::string_view value);

// The local calendar date of a time point as "YYYY-MM-DD".
[[nodiscard]] std::string local_date(SystemTime now);

} // namespace huntloom::tracker
