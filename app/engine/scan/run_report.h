#pragma once

// What one scan run found, read back: the `runs` row with its decoded report, and the diagnosis
// that tells the user why a run found little and where to go next.

#include "engine/scan/advice_view.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace huntloom::db {
class Connection;
}

namespace huntloom::scan {

enum class RunStatus
{
    running,
    done,
    failed
};

// The rules of the diagnosis, the first that applies winning. Besides the documented rules, a run
// whose report counts title matches by geography and where at least half of them were outside the
// user's places is diagnosed `location_set_aside`, after `source_failures`.
enum class RunDiagnosisId
{
    no_titles,
    narrow_location,
    low_coverage,
    source_failures,
    location_set_aside,
    healthy_no_openings,
    filtered_or_seen,
    results_ready
};

struct RunDiagnosis
{
    RunDiagnosisId id = RunDiagnosisId::no_titles;
    std::string message;
    AdviceView view = AdviceView::keywords;
};

// A `runs` row, its columns in the table's order; a count the row leaves empty is nullopt.
struct RunRecord
{
    std::int64_t id = 0;
    std::optional<std::string> trigger;
    RunStatus status = RunStatus::running;
    std::optional<std::string> started_at;
    std::optional<std::string> finished_at;
    std::optional<std::int64_t> companies_checked;
    std::optional<std::int64_t> jobs_found;
    std::optional<std::int64_t> new_count;
    std::optional<std::int64_t> needs_review_count;
    std::optional<std::int64_t> companies_planned;
    std::optional<std::int64_t> sources_successful;
    std::optional<std::int64_t> sources_temporary;
    std::optional<std::int64_t> sources_skipped;
    std::optional<std::int64_t> strong_match_count;
    // The stored report as the run wrote it, its fields in their order; an empty object when it is
    // missing or cannot be decoded.
    nlohmann::ordered_json report = nlohmann::ordered_json::object();
};

// The run with that id, or the latest (highest id) for nullopt; nullopt when there is no such run.
[[nodiscard]] std::optional<RunRecord> read_run(db::Connection& conn, std::optional<std::int64_t> id);

[[nodiscard]] RunDiagnosis diagnose(const RunRecord& run);

// The latest run in brief, as the system health record shows it.
struct RunSummary
{
    std::optional<std::string> started_at;
    std::optional<std::string> finished_at;
    RunStatus status = RunStatus::running;
    std::optional<std::int64_t> companies_checked;
    std::optional<std::int64_t> jobs_found;
    std::optional<std::int64_t> new_count;
};

// nullopt before the first run.
[[nodiscard]] std::optional<RunSummary> read_last_run_summary(db::Connection& conn);

// Whether the location rules set aside enough of a run's title matches to be the thing to change:
// some, and at least half of them.
[[nodiscard]] inline bool set_aside_most(std::int64_t outside, std::int64_t title_matches)
{
    return outside > 0 && outside * 2 >= title_matches;
}

} // namespace huntloom::scan
