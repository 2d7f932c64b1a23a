#pragma once

// The application tracker: the user's pipeline of tracked jobs (every match with a stage or a legacy
// decision), listed with stage tabs, smart views, search, sorts and paging, a needs-today panel,
// single and bulk updates that always write both status columns and reconcile review sessions,
// application progress, weekly momentum and the win-moment search report.
//
// Times are passed in (the router takes them from its clock) so that dates, weeks and "today" are
// the same throughout one request and tests choose them.

#include "db/database.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::tracker {

using SystemTime = std::chrono::system_clock::time_point;

inline constexpr std::array<std::string_view, 5> TrackerViews{
    "not_tailored", "applied_week", "follow_ups_due", "saved_not_tailored", "interview_prep"};
inline constexpr std::array<std::string_view, 5> TrackerSorts{"deadline", "follow_up", "updated", "saved", "stage"};

struct ListQuery
{
    std::string status = "all";
    std::string view;
    std::string q;
    std::string sort;
    // Absent when the parameter was not given at all; tokens already split on commas.
    std::optional<std::vector<std::string>> statuses;
    std::optional<std::vector<std::string>> views;
    std::int64_t page = 1;
    std::optional<std::int64_t> page_size;
};

// The refusal reason of a query ("bad_sort", "bad_page"), checked before any work; empty when fine.
[[nodiscard]] std::string check_list_query(const ListQuery& query);

// `{rows, counts, views, needs_today, total}` for a query that passed check_list_query.
[[nodiscard]] nlohmann::ordered_json list_pipeline(const ListQuery& query, SystemTime now, db::Connection& conn);

// The tracker row of one job, or nullopt when it is not in the pipeline.
[[nodiscard]] std::optional<nlohmann::ordered_json>
tracker_row(std::int64_t match_id, SystemTime now, db::Connection& conn);

// The fields one update may write; each absent field is left alone.
struct RowUpdate
{
    std::optional<std::string> status;
    std::optional<std::string> notes;
    std::optional<std::string> follow_up_date;
    std::optional<std::string> deadline;
    std::optional<std::string> contact;
    std::optional<std::string> application_method;
    std::optional<std::string> document_status;

    [[nodiscard]] bool empty() const;
};

enum class UpdateResult
{
    written,
    nothing_to_update, // nothing given, or no such match
    not_in_pipeline,   // the match exists but is not tracked, and the update names no stage
};

// The one update rule shared by the single and bulk routes, inside the caller's transaction: a
// status writes the stage and its legacy value together, stamps date_saved (and date_applied for
// "Applied") once, and runs the review reconciliation.
UpdateResult apply_update(std::int64_t match_id, const RowUpdate& update, db::Connection& conn);

struct BulkRequest
{
    std::vector<std::int64_t> ids; // already checked: 1 to 5,000 whole numbers of at least 1
    std::optional<std::string> status;
    std::optional<std::string> follow_up_date;
};

// `{ok, results, failed}` after writing every row in one transaction; the caller has refused an
// empty list, a body without status or follow-up date, and an unknown stage.
[[nodiscard]] nlohmann::ordered_json bulk_update(const BulkRequest& request, SystemTime now, db::Connection& conn);

// `{ok: true, job_id, current, completed, next_action, missing_requirement, next_view}`, or nullopt
// for a job not in the pipeline.
[[nodiscard]] std::optional<nlohmann::ordered_json> application_progress(std::int64_t job_id, db::Connection& conn);

// `{apps_this_week, apps_last_week, pipeline_count, applied_this_week, delta}` over local weeks.
[[nodiscard]] nlohmann::ordered_json momentum(SystemTime now, db::Connection& conn);

struct WinOutcome
{
    bool found = false;
    std::string status;
    bool already = false;
};
// Moves a job forward to "Offer" unless it is already at a terminal stage.
[[nodiscard]] WinOutcome mark_win(std::int64_t match_id, db::Connection& conn);

// Whether a stored date_applied is a complete timestamp (date, space or T, HH:MM:SS, optional
// fraction, optional Z or ±HH:MM); only those count in momentum and the report.
[[nodiscard]] bool is_full_stamp(std::string_view value);

// The local calendar date of a time point as "YYYY-MM-DD".
[[nodiscard]] std::string local_date(SystemTime now);

} // namespace huntloom::tracker
