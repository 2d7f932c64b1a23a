/*
 * Builds the search report from the database. One pass over tracked job_matches fills the stage
 * totals and per-company counts. The full-stamp application dates give the total and the busiest
 * week. The chosen job's documents give the résumé, the coverage average and the document list.
 * report_markdown renders the result into fixed sections, with a placeholder wherever a value is
 * absent.
 */
#include "engine/tracker/search_report.h"

#include "engine/tracker/detail/tracker_internal.h"
#include "engine/tracker/pipeline.h"
#include "util/unicode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace huntloom::tracker {

namespace {

// Reads stages through stage_of, so a row with only a legacy status still counts. Rejected and
// Passed rows count per company but in no total.
std::vector<CompanyCount> top_companies(db::Connection& conn, ReportTotals& totals)
{
    std::map<std::string, std::int64_t> per_company;
    for (const db::Row& row : db::query(
             "SELECT m.pipeline_status, m.track_status, c.name AS company FROM job_matches m"
             " JOIN companies c ON c.id = m.company_id"
             " WHERE m.pipeline_status IS NOT NULL OR m.track_status IS NOT NULL",
             {},
             conn)) {
        std::string stage = stage_of(detail::text_of(row["pipeline_status"]), detail::text_of(row["track_status"]));
        if (stage == "Saved" || stage == "Reviewing") {
            ++totals.saved;
        } else if (stage == "Applied") {
            ++totals.applied;
        } else if (stage == "Interviewing") {
            ++totals.interviewing;
        } else if (stage == "Offer") {
            ++totals.offers;
        }
        // Names that trim to empty are pooled under "Unknown"; names differing only in case stay
        // separate keys.
        std::string name(util::trim(row["company"].to_text()));
        ++per_company[name.empty() ? "Unknown" : name];
    }
    std::vector<std::pair<std::string, std::int64_t>> ranked(per_company.begin(), per_company.end());
    // Most rows first; ties go by case-folded name. With 3 each, "acme" sorts before "Beta",
    // though byte order would put "Beta" first.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) {
            return a.second > b.second;
        }
        return util::casefold(a.first) < util::casefold(b.first);
    });
    std::vector<CompanyCount> out;
    for (std::size_t i = 0; i < ranked.size() && i < 5; ++i) {
        out.push_back(CompanyCount{ranked[i].first, ranked[i].second});
    }
    return out;
}

std::optional<BestWeek> best_week(const std::vector<std::chrono::sys_days>& dates)
{
    std::map<std::chrono::sys_days, std::int64_t> weeks; // ordered: the earliest week wins a tie
    for (auto day : dates) {
        ++weeks[detail::monday_of(day)];
    }
    std::optional<std::pair<std::chrono::sys_days, std::int64_t>> best;
    for (const auto& [monday, count] : weeks) {
        if (!best || count > best->second) {
            best = {monday, count};
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return BestWeek{detail::format_date(best->first), best->second};
}

std::optional<std::int64_t>
days_to_hire(std::int64_t match_id, std::chrono::system_clock::time_point now, db::Connection& conn)
{
    auto row = db::query_one("SELECT date_applied FROM job_matches WHERE id = ?", {match_id}, conn);
    // Only a text date_applied that is_full_stamp accepts counts; a missing row or any other value
    // gives no figure.
    if (!row || !row->at(0).is_text() || !is_full_stamp(row->at(0).as_text())) {
        return std::nullopt;
    }
    auto applied = detail::parse_date(row->at(0).as_text());
    auto today = detail::parse_date(local_date(now));
    if (!applied || !today) {
        return std::nullopt;
    }
    // Whole days between the two calendar dates, clamped at 0. Applications ten days back give 10;
    // one dated after today gives 0.
    return std::max<std::int64_t>(0, (*today - *applied).count());
}

struct WinDocuments
{
    std::vector<ReportDocument> docs;
    std::optional<double> coverage;
    std::optional<WinningResume> winning_resume;
};

WinDocuments win_documents(std::int64_t match_id, db::Connection& conn)
{
    WinDocuments out;
    double coverage_sum = 0;
    int coverage_count = 0;
    // Compared as a (created_at, id) pair, so created_at text decides and a larger id breaks ties,
    // whatever the row order.
    std::optional<std::pair<std::string, std::int64_t>> latest_resume;
    for (const db::Row& row : db::query(
             "SELECT id, kind, tier, title, created_at, meta FROM documents WHERE job_match_id = ? ORDER BY id DESC",
             {match_id},
             conn)) {
        detail::DocumentMeta meta = detail::read_meta(row["meta"]);
        std::string kind = row["kind"].to_text();
        out.docs.push_back(ReportDocument{
            row["id"].as_int(),
            detail::text_of(row["kind"]),
            detail::text_of(row["tier"]),
            detail::text_of(row["title"]),
            detail::text_of(row["created_at"]),
            meta.score});
        // Coverage is the share of keywords present: a total of 20 with 5 missing gives 75.0. A
        // document with no missing list or a total under 1 is left out, and more missing than
        // total clamps at 0.
        if (kind == "fit_score" || kind == "resume_review") {
            std::int64_t total = meta.keyword_total.value_or(0);
            if (meta.missing_keywords && total >= 1) {
                auto have = std::max<std::int64_t>(0, total - static_cast<std::int64_t>(*meta.missing_keywords));
                coverage_sum += 100.0 * static_cast<double>(have) / static_cast<double>(total);
                ++coverage_count;
            }
        }
        if (kind == "tailored_resume") {
            std::pair<std::string, std::int64_t> key{row["created_at"].to_text(), row["id"].as_int()};
            if (!latest_resume || key > *latest_resume) {
                latest_resume = key;
                out.winning_resume =
                    WinningResume{key.second, detail::text_of(row["created_at"]), detail::text_of(row["title"])};
            }
        }
    }
    if (coverage_count > 0) {
        // The mean is rounded to one decimal: 70, 75 and 81 average 75.333, which becomes 75.3.
        out.coverage = std::round(coverage_sum / coverage_count * 10.0) / 10.0;
    }
    return out;
}

std::string number_text(std::int64_t value)
{
    return std::to_string(value);
}

std::string number_text(double value)
{
    char buffer[32];
    // Prints one decimal to match coverage_average's rounding, so 80 prints as 80.0.
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

} // namespace

// Only days_to_hire and win_documents use match_id; the totals, companies and dates cover the
// whole pipeline.
SearchReportAnswer search_report(std::int64_t match_id, std::chrono::system_clock::time_point now, db::Connection& conn)
{
    SearchReportAnswer answer;
    SearchReport& report = answer.report;
    report.top_companies = top_companies(conn, report.totals);
    auto dates = detail::full_stamp_dates(conn);
    WinDocuments win = win_documents(match_id, conn);
    report.total_applications = static_cast<std::int64_t>(dates.size());
    report.days_to_hire = days_to_hire(match_id, now, conn);
    report.best_week = best_week(dates);
    report.coverage_average = win.coverage;
    report.winning_resume = std::move(win.winning_resume);
    answer.docs = std::move(win.docs);
    return answer;
}

std::string report_markdown(const SearchReport& report)
{
    const ReportTotals& totals = report.totals;
    std::string md = "# Search Report\n\n## Totals\n";
    md += "- Saved or reviewing: " + number_text(totals.saved) + "\n";
    md += "- Applied: " + number_text(totals.applied) + "\n";
    md += "- Interviewing: " + number_text(totals.interviewing) + "\n";
    md += "- Offers: " + number_text(totals.offers) + "\n";
    md += "- Applications logged: " + number_text(report.total_applications) + "\n";
    md += "\n## Time to offer\n- Days from application to win: ";
    md += report.days_to_hire ? number_text(*report.days_to_hire) : "not recorded";
    md += "\n\n## Best week\n- Most applications in one week: ";
    md += report.best_week ? number_text(report.best_week->count) + " (week of " + report.best_week->start + ")"
                           : "0 (week of —)";
    md += "\n\n## Top companies\n";
    if (report.top_companies.empty()) {
        md += "- (none yet)\n";
    }
    for (const CompanyCount& company : report.top_companies) {
        md += "- " + company.company + ": " + number_text(company.count) + "\n";
    }
    md += "\n## Winning résumé\n- ";
    // A winning résumé without a title reads as "not recorded", the same as no résumé.
    md += report.winning_resume && report.winning_resume->title ? *report.winning_resume->title : "not recorded";
    md += "\n\n## Coverage average\n- Mean keyword coverage: ";
    md += report.coverage_average ? number_text(*report.coverage_average) : "not measured";
    md += "\n";
    return md;
}

} // namespace huntloom::tracker
