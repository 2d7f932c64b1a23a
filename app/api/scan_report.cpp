#include "api/scan_report.h"

#include "util/json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

// Below this many planned companies a quiet run is blamed on the scope.
constexpr std::int64_t SmallScope = 20;

std::int64_t count_of(const Json& run, const char* field)
{
    auto found = run.find(field);
    if (found == run.end() || !found->is_number()) {
        return 0;
    }
    return found->get<std::int64_t>();
}

bool has_titles(const Json& report)
{
    auto titles = report.find("active_titles");
    return titles != report.end() && titles->is_array() && !titles->empty();
}

bool narrow_location(const Json& report)
{
    auto location = report.find("location");
    if (location == report.end() || !location->is_object()) {
        return false;
    }
    auto mode = location->find("mode");
    if (mode == location->end() || *mode != "specific") {
        return false;
    }
    // A missing value counts as included; only a stored false turns the metro area off.
    auto metro = location->find("include_metro");
    if (metro == location->end() || !metro->is_boolean() || metro->get<bool>()) {
        return false;
    }
    auto cities = location->find("cities");
    const std::size_t city_count = cities != location->end() && cities->is_array() ? cities->size() : 0;
    return city_count <= 1;
}

// Title matches of a run that the location rules set aside, out of all its title matches; nullopt
// for runs whose report does not count them.
struct LocationSetAside
{
    std::int64_t outside = 0;
    std::int64_t total = 0;
};

std::optional<LocationSetAside> location_set_aside(const Json& report)
{
    auto titles = report.find("title_matches");
    if (titles == report.end() || !titles->is_object()) {
        return std::nullopt;
    }
    LocationSetAside counts;
    counts.outside = std::max<std::int64_t>(count_of(*titles, "ineligible"), 0);
    counts.total = counts.outside + std::max<std::int64_t>(count_of(*titles, "eligible"), 0) +
                   std::max<std::int64_t>(count_of(*titles, "unresolved"), 0);
    return counts;
}

std::optional<std::int64_t> parse_run_id(std::string_view text)
{
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoll(std::string(text));
}

} // namespace

Json diagnose(const Json& run)
{
    static const Json empty = Json::object();
    auto found = run.find("report");
    const Json& report = found != run.end() && found->is_object() ? *found : empty;
    auto rule = [](const char* id, const char* message, const char* view) {
        return Json{{"id", id}, {"message", message}, {"view", view}};
    };
    if (!has_titles(report)) {
        return rule("no_titles", "No active Job Titles were available.", "keywords");
    }
    if (narrow_location(report)) {
        return rule("narrow_location", "The location may be too narrow.", "settings");
    }
    if (count_of(run, "companies_planned") < SmallScope) {
        return rule("low_coverage", "The scan covered a small company set.", "companies");
    }
    if (count_of(run, "sources_temporary") > count_of(run, "sources_successful")) {
        return rule("source_failures", "Many company sources were temporarily unavailable.", "review");
    }
    // Most of what matched the titles was outside the user's places: that, not the openings, is
    // why the run brought little.
    if (auto set_aside = location_set_aside(report);
        set_aside && set_aside_most(set_aside->outside, set_aside->total)) {
        return Json{
            {"id", "location_set_aside"},
            {"message",
             "Your places set aside " + std::to_string(set_aside->outside) + " of " + std::to_string(set_aside->total) +
                 " title matches."},
            {"view", "settings"}};
    }
    if (count_of(run, "jobs_found") == 0) {
        return rule("healthy_no_openings", "The scan completed normally, but no current openings matched.", "schedule");
    }
    if (count_of(run, "new_count") == 0) {
        return rule(
            "filtered_or_seen",
            "Jobs were found, but they were already seen or below your match threshold.",
            "results");
    }
    return rule("results_ready", "New matches are ready for review.", "results");
}

std::optional<Json> scan_report(std::string_view run_ref, db::Connection& conn)
{
    std::optional<db::Row> row;
    if (run_ref == "latest") {
        row = db::query_one("SELECT * FROM runs ORDER BY id DESC LIMIT 1", {}, conn);
    } else if (auto id = parse_run_id(run_ref)) {
        row = db::query_one("SELECT * FROM runs WHERE id = ?", {*id}, conn);
    }
    if (!row) {
        return std::nullopt;
    }
    Json run = Json::object();
    Json report = Json::object();
    const auto& columns = row->columns();
    Json fields = db::row_to_json(row);
    for (const auto& column : columns) {
        if (column == "report_json") {
            const db::Value& stored = (*row)["report_json"];
            if (!stored.is_null()) {
                auto decoded = util::parse_ordered_json(stored.to_text());
                if (decoded && decoded->is_object()) {
                    report = std::move(*decoded);
                }
            }
            continue;
        }
        run[column] = fields[column];
    }
    run["report"] = std::move(report);
    Json diagnosis = diagnose(run);
    run["diagnosis"] = diagnosis;
    run["next_recommendation"] = std::move(diagnosis);
    return run;
}

} // namespace huntloom::api
