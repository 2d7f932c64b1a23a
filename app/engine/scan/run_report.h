#pragma once

// What one scan run found, read back: the `runs` row with its decoded report, and the diagnosis
// that tells the user why a run found little and where to go next.

#include "engine/scan/advice_view.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// What the diagnosis reads from a run's stored report.
struct ReportFacts
{
    std::size_t active_titles = 0;
    // The location as the run searched it: its mode ("specific", "remote", "both"), the metro-area
    // switch (nullopt when the report leaves it out) and how many cities it named.
    std::string location_mode;
    std::optional<bool> include_metro;
    std::size_t cities = 0;
    // Title matches by geography; nullopt for reports written before they were counted.
    struct TitleMatches
    {
        std::int64_t eligible = 0;
        std::int64_t ineligible = 0;
        std::int64_t unresolved = 0;
    };
    std::optional<TitleMatches> title_matches;
};

// The facts of a stored report text; a missing or undecodable report has none.
[[nodiscard]] ReportFacts read_report_facts(std::string_view stored);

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
    // The stored report text as the run wrote it (empty when the column is), and what it says.
    std::string report_json;
    ReportFacts report;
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
