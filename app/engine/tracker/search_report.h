#pragma once

// The win-moment search report: plain numbers over the pipeline and the winning job's documents,
// and its Markdown form for the DOCX export. No game vocabulary: no streaks, points or bests.

#include "db/database.h"
#include "engine/tracker/tracker.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace huntloom::tracker {

struct ReportTotals
{
    std::int64_t saved = 0; // saved or reviewing
    std::int64_t applied = 0;
    std::int64_t interviewing = 0;
    std::int64_t offers = 0;
};

struct BestWeek
{
    std::string start; // the Monday, "YYYY-MM-DD"
    std::int64_t count = 0;
};

struct CompanyCount
{
    std::string company;
    std::int64_t count = 0;
};

struct WinningResume
{
    std::int64_t doc_id = 0;
    std::optional<std::string> created_at;
    std::optional<std::string> title;
};

struct SearchReport
{
    ReportTotals totals;
    std::int64_t total_applications = 0;
    std::optional<std::int64_t> days_to_hire;
    std::optional<BestWeek> best_week;
    std::vector<CompanyCount> top_companies; // at most 5
    std::optional<double> coverage_average;  // one decimal
    std::optional<WinningResume> winning_resume;
};

// A document of the winning job.
struct ReportDocument
{
    std::int64_t id = 0;
    std::optional<std::string> kind;
    std::optional<std::string> tier;
    std::optional<std::string> title;
    std::optional<std::string> created_at;
    MetaScalar score;
};

struct SearchReportAnswer
{
    SearchReport report;
    std::vector<ReportDocument> docs; // newest first
};

// The report for the job `match_id` (an unknown job still gets the pipeline numbers, with
// days_to_hire and winning_resume absent and no docs).
[[nodiscard]] SearchReportAnswer
search_report(std::int64_t match_id, std::chrono::system_clock::time_point now, db::Connection& conn);

// The report as Markdown: headings, bullet lines, a line break at the end.
[[nodiscard]] std::string report_markdown(const SearchReport& report);

} // namespace huntloom::tracker
