/*
 * Reads runs back from the runs table and explains them. read_run and read_last_run_summary turn a
 * row (picked by id, or the newest) into records. read_report_facts pulls from report_json the few
 * fields the diagnosis needs, passing over missing or mistyped fields. diagnose walks an ordered
 * list of causes and returns the first that applies. Counts stored as NULL stay nullopt in the
 * records and are read as 0 only inside diagnose.
 */
#include "engine/scan/run_report.h"

#include "db/database.h"
#include "util/json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace huntloom::scan {

namespace {

using Json = nlohmann::json;

// Below this many planned companies a quiet run is blamed on the scope.
constexpr std::int64_t SmallScope = 20;

std::int64_t count_of(const Json& object, const char* field)
{
    // A missing or non-numeric field reads as 0, so a partial title_matches object still gives
    // counts.
    auto found = object.find(field);
    if (found == object.end() || !found->is_number()) {
        return 0;
    }
    return found->get<std::int64_t>();
}

// Narrow means specific places with the metro area off and at most one city; mode "specific" with
// metro off and 2 cities is not narrow.
bool narrow_location(const ReportFacts& report)
{
    // A missing metro switch counts as included; only a stored false turns the metro area off.
    return report.location_mode == "specific" && report.include_metro == false && report.cities <= 1;
}

// Title matches of a run that the location rules set aside, out of all its title matches; nullopt
// for runs whose report does not count them.
struct LocationSetAside
{
    std::int64_t outside = 0;
    std::int64_t total = 0;
};

std::optional<LocationSetAside> location_set_aside(const ReportFacts& report)
{
    if (!report.title_matches) {
        return std::nullopt;
    }
    const auto& titles = *report.title_matches;
    LocationSetAside counts;
    // Negative stored counts are clamped to 0. Example: eligible 3, ineligible 9 and unresolved 2
    // give outside 9 of total 14.
    counts.outside = std::max<std::int64_t>(titles.ineligible, 0);
    counts.total =
        counts.outside + std::max<std::int64_t>(titles.eligible, 0) + std::max<std::int64_t>(titles.unresolved, 0);
    return counts;
}

RunStatus status_of(std::string_view text)
{
    if (text == "done") {
        return RunStatus::done;
    }
    if (text == "failed") {
        return RunStatus::failed;
    }
    // Any status text other than done or failed reads as running.
    return RunStatus::running;
}

std::optional<std::string> text_or_null(const db::Value& value)
{
    // NULL columns become nullopt rather than text.
    return value.is_null() ? std::nullopt : std::optional<std::string>(value.to_text());
}

} // namespace

std::optional<RunRecord> read_run(db::Connection& conn, std::optional<std::int64_t> id)
{
    static constexpr std::string_view Columns =
        "SELECT id, trigger, status, started_at, finished_at, companies_checked, jobs_found, new_count,"
        " needs_review_count, companies_planned, sources_successful, sources_temporary, sources_skipped,"
        " strong_match_count, report_json FROM runs";
    // With no id the newest run by id is read; when no row is found the result is nullopt.
    auto row = id ? db::query_one(std::string(Columns) + " WHERE id = ?", {*id}, conn)
                  : db::query_one(std::string(Columns) + " ORDER BY id DESC LIMIT 1", {}, conn);
    if (!row) {
        return std::nullopt;
    }
    RunRecord run;
    run.id = row->at(0).int_or_null().value_or(0);
    run.trigger = text_or_null(row->at(1));
    run.status = status_of(row->at(2).to_text());
    run.started_at = text_or_null(row->at(3));
    run.finished_at = text_or_null(row->at(4));
    // Entry i is filled from column 5 + i, so this list must follow the order of the count columns
    // in the SELECT.
    std::optional<std::int64_t>* counts[] = {
        &run.companies_checked,
        &run.jobs_found,
        &run.new_count,
        &run.needs_review_count,
        &run.companies_planned,
        &run.sources_successful,
        &run.sources_temporary,
        &run.sources_skipped,
        &run.strong_match_count};
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        *counts[i] = row->at(5 + i).int_or_null();
    }
    const db::Value& stored = row->at(14);
    // With a NULL report_json, report stays default-constructed.
    if (!stored.is_null()) {
        run.report_json = stored.to_text();
        run.report = read_report_facts(run.report_json);
    }
    return run;
}

ReportFacts read_report_facts(std::string_view stored)
{
    ReportFacts facts;
    auto decoded = util::parse_json(stored);
    // Text that does not parse, or whose top level is not an object, gives default facts rather
    // than an error.
    if (!decoded || !decoded->is_object()) {
        return facts;
    }
    const Json& report = *decoded;
    if (auto titles = report.find("active_titles"); titles != report.end() && titles->is_array()) {
        // Only the number of titles is kept, not the titles themselves.
        facts.active_titles = titles->size();
    }
    if (auto location = report.find("location"); location != report.end() && location->is_object()) {
        if (auto mode = location->find("mode"); mode != location->end() && mode->is_string()) {
            facts.location_mode = mode->get<std::string>();
        }
        if (auto metro = location->find("include_metro"); metro != location->end() && metro->is_boolean()) {
            facts.include_metro = metro->get<bool>();
        }
        if (auto cities = location->find("cities"); cities != location->end() && cities->is_array()) {
            facts.cities = cities->size();
        }
    }
    if (auto titles = report.find("title_matches"); titles != report.end() && titles->is_object()) {
        // Set only when the report has this object, which lets location_set_aside return nullopt
        // for reports without it.
        facts.title_matches = ReportFacts::TitleMatches{
            count_of(*titles, "eligible"), count_of(*titles, "ineligible"), count_of(*titles, "unresolved")};
    }
    return facts;
}

std::optional<RunSummary> read_last_run_summary(db::Connection& conn)
{
    auto row = db::query_one(
        "SELECT started_at, finished_at, status, companies_checked, jobs_found, new_count "
        "FROM runs ORDER BY id DESC LIMIT 1",
        {},
        conn);
    if (!row) {
        return std::nullopt;
    }
    return RunSummary{
        text_or_null(row->at(0)),
        text_or_null(row->at(1)),
        status_of(row->at(2).to_text()),
        row->at(3).int_or_null(),
        row->at(4).int_or_null(),
        row->at(5).int_or_null()};
}

// Causes are checked in a fixed order and the first match wins, so a run with no active titles is
// reported as that even if it also found nothing.
RunDiagnosis diagnose(const RunRecord& run)
{
    const ReportFacts& report = run.report;
    auto counted = [](const std::optional<std::int64_t>& value) { return value.value_or(0); };
    if (report.active_titles == 0) {
        return {RunDiagnosisId::no_titles, "No active Job Titles were available.", AdviceView::keywords};
    }
    if (narrow_location(report)) {
        return {RunDiagnosisId::narrow_location, "The location may be too narrow.", AdviceView::settings};
    }
    // A NULL companies_planned counts as 0, so any run that reaches here without it is diagnosed
    // as low coverage.
    if (counted(run.companies_planned) < SmallScope) {
        return {RunDiagnosisId::low_coverage, "The scan covered a small company set.", AdviceView::companies};
    }
    // Blames the sources only when temporary failures outnumber successes, for example 12
    // temporary against 10 successful.
    if (counted(run.sources_temporary) > counted(run.sources_successful)) {
        return {
            RunDiagnosisId::source_failures, "Many company sources were temporarily unavailable.", AdviceView::review};
    }
    // Most of what matched the titles was outside the user's places: that, not the openings, is
    // why the run brought little.
    if (auto set_aside = location_set_aside(report);
        set_aside && set_aside_most(set_aside->outside, set_aside->total)) {
        return {
            RunDiagnosisId::location_set_aside,
            "Your places set aside " + std::to_string(set_aside->outside) + " of " + std::to_string(set_aside->total) +
                " title matches.",
            AdviceView::settings};
    }
    // Reached only once every set-up cause above has been ruled out, so zero jobs here reads as a
    // healthy run with no openings.
    if (counted(run.jobs_found) == 0) {
        return {
            RunDiagnosisId::healthy_no_openings,
            "The scan completed normally, but no current openings matched.",
            AdviceView::schedule};
    }
    // Jobs were found, but none of them were new.
    if (counted(run.new_count) == 0) {
        return {
            RunDiagnosisId::filtered_or_seen,
            "Jobs were found, but they were already seen or below your match threshold.",
            AdviceView::results};
    }
    return {RunDiagnosisId::results_ready, "New matches are ready for review.", AdviceView::results};
}

} // namespace huntloom::scan
