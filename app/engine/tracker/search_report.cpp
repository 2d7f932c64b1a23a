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

using detail::Json;

struct Totals
{
    std::int64_t saved = 0;
    std::int64_t applied = 0;
    std::int64_t interviewing = 0;
    std::int64_t offers = 0;
};

Json top_companies(db::Connection& conn, Totals& totals)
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
        std::string name(util::trim(row["company"].to_text()));
        ++per_company[name.empty() ? "Unknown" : name];
    }
    std::vector<std::pair<std::string, std::int64_t>> ranked(per_company.begin(), per_company.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) {
            return a.second > b.second;
        }
        return util::casefold(a.first) < util::casefold(b.first);
    });
    Json out = Json::array();
    for (std::size_t i = 0; i < ranked.size() && i < 5; ++i) {
        out.push_back(Json{{"company", ranked[i].first}, {"count", ranked[i].second}});
    }
    return out;
}

Json best_week(const std::vector<std::chrono::sys_days>& dates)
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
    return best ? Json{{"start", detail::format_date(best->first)}, {"count", best->second}} : Json();
}

Json days_to_hire(std::int64_t match_id, std::chrono::system_clock::time_point now, db::Connection& conn)
{
    auto row = db::query_one("SELECT date_applied FROM job_matches WHERE id = ?", {match_id}, conn);
    if (!row || !row->at(0).is_text() || !is_full_stamp(row->at(0).as_text())) {
        return nullptr;
    }
    auto applied = detail::parse_date(row->at(0).as_text());
    auto today = detail::parse_date(local_date(now));
    if (!applied || !today) {
        return nullptr;
    }
    return std::max<std::int64_t>(0, (*today - *applied).count());
}

// A whole number that is not a boolean.
std::optional<std::int64_t> whole(const Json& value)
{
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        double number = value.get<double>();
        if (std::isfinite(number) && std::floor(number) == number) {
            return static_cast<std::int64_t>(number);
        }
    }
    return std::nullopt;
}

struct WinDocuments
{
    Json docs = Json::array();
    Json coverage;
    Json winning_resume;
};

WinDocuments win_documents(std::int64_t match_id, db::Connection& conn)
{
    WinDocuments out;
    double coverage_sum = 0;
    int coverage_count = 0;
    std::optional<std::pair<std::string, std::int64_t>> latest_resume;
    for (const db::Row& row : db::query(
             "SELECT id, kind, tier, title, created_at, meta FROM documents WHERE job_match_id = ? ORDER BY id DESC",
             {match_id},
             conn)) {
        Json meta = detail::read_meta(row["meta"]);
        std::string kind = row["kind"].to_text();
        auto nullable = [&](const char* column) {
            return row[column].is_null() ? Json() : Json(row[column].to_text());
        };
        out.docs.push_back(Json{
            {"id", row["id"].as_int()},
            {"kind", nullable("kind")},
            {"tier", nullable("tier")},
            {"title", nullable("title")},
            {"created_at", nullable("created_at")},
            {"score", meta.contains("score") ? meta["score"] : Json()}});
        if (kind == "fit_score" || kind == "resume_review") {
            auto missing = meta.find("missing_keywords");
            std::int64_t total = meta.contains("keyword_total") ? whole(meta["keyword_total"]).value_or(0) : 0;
            if (missing != meta.end() && missing->is_array() && total >= 1) {
                auto have = std::max<std::int64_t>(0, total - static_cast<std::int64_t>(missing->size()));
                coverage_sum += 100.0 * static_cast<double>(have) / static_cast<double>(total);
                ++coverage_count;
            }
        }
        if (kind == "tailored_resume") {
            std::pair<std::string, std::int64_t> key{row["created_at"].to_text(), row["id"].as_int()};
            if (!latest_resume || key > *latest_resume) {
                latest_resume = key;
                out.winning_resume =
                    Json{{"doc_id", key.second}, {"created_at", nullable("created_at")}, {"title", nullable("title")}};
            }
        }
    }
    if (coverage_count > 0) {
        out.coverage = std::round(coverage_sum / coverage_count * 10.0) / 10.0;
    }
    return out;
}

std::string number_text(const Json& value)
{
    if (value.is_number_integer()) {
        return std::to_string(value.get<std::int64_t>());
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value.get<double>());
    return buffer;
}

} // namespace

Json search_report(std::int64_t match_id, std::chrono::system_clock::time_point now, db::Connection& conn)
{
    Totals totals;
    Json companies = top_companies(conn, totals);
    auto dates = detail::full_stamp_dates(conn);
    WinDocuments win = win_documents(match_id, conn);
    Json report{
        {"totals",
         Json{
             {"saved", totals.saved},
             {"applied", totals.applied},
             {"interviewing", totals.interviewing},
             {"offers", totals.offers}}},
        {"total_applications", static_cast<std::int64_t>(dates.size())},
        {"days_to_hire", days_to_hire(match_id, now, conn)},
        {"best_week", best_week(dates)},
        {"top_companies", companies},
        {"coverage_average", win.coverage},
        {"winning_resume", win.winning_resume}};
    return Json{{"ok", true}, {"report", report}, {"docs", win.docs}};
}

std::string report_markdown(const Json& report)
{
    const Json& totals = report["totals"];
    std::string md = "# Search Report\n\n## Totals\n";
    md += "- Saved or reviewing: " + number_text(totals["saved"]) + "\n";
    md += "- Applied: " + number_text(totals["applied"]) + "\n";
    md += "- Interviewing: " + number_text(totals["interviewing"]) + "\n";
    md += "- Offers: " + number_text(totals["offers"]) + "\n";
    md += "- Applications logged: " + number_text(report["total_applications"]) + "\n";
    md += "\n## Time to offer\n- Days from application to win: ";
    md += report["days_to_hire"].is_null() ? "not recorded" : number_text(report["days_to_hire"]);
    md += "\n\n## Best week\n- Most applications in one week: ";
    const Json& week = report["best_week"];
    md += week.is_null() ? "0 (week of —)"
                         : number_text(week["count"]) + " (week of " + week["start"].get<std::string>() + ")";
    md += "\n\n## Top companies\n";
    if (report["top_companies"].empty()) {
        md += "- (none yet)\n";
    }
    for (const Json& company : report["top_companies"]) {
        md += "- " + company["company"].get<std::string>() + ": " + number_text(company["count"]) + "\n";
    }
    md += "\n## Winning résumé\n- ";
    const Json& resume = report["winning_resume"];
    md += resume.is_null() || !resume["title"].is_string() ? "not recorded" : resume["title"].get<std::string>();
    md += "\n\n## Coverage average\n- Mean keyword coverage: ";
    md += report["coverage_average"].is_null() ? "not measured" : number_text(report["coverage_average"]);
    md += "\n";
    return md;
}

} // namespace huntloom::tracker
