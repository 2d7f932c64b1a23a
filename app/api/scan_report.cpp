/*
 * Turns scan runs, run summaries and diagnoses into ordered JSON for the API, and parses the run
 * reference taken from a request path. Each enum is mapped to a fixed name by a switch, with a
 * default name after the switch for a value no case names. A run record's JSON asks scan::diagnose
 * once and places that one diagnosis object under both "diagnosis" and "next_recommendation". The
 * stored report text is decoded back into an object that keeps its original key order.
 */
#include "api/scan_report.h"

#include "api/wire/optional.h"
#include "util/json.h"
#include "util/number.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

std::string_view status_name(scan::RunStatus status)
{
    switch (status) {
    case scan::RunStatus::running:
        return "running";
    case scan::RunStatus::done:
        return "done";
    case scan::RunStatus::failed:
        return "failed";
    }
    // Reached only by a value outside the named enumerators, which is then reported as "running".
    return "running";
}

std::string_view diagnosis_name(scan::RunDiagnosisId id)
{
    using enum scan::RunDiagnosisId;
    switch (id) {
    case no_titles:
        return "no_titles";
    case narrow_location:
        return "narrow_location";
    case low_coverage:
        return "low_coverage";
    case source_failures:
        return "source_failures";
    case location_set_aside:
        return "location_set_aside";
    case healthy_no_openings:
        return "healthy_no_openings";
    case filtered_or_seen:
        return "filtered_or_seen";
    case results_ready:
        return "results_ready";
    }
    // A value outside the listed diagnoses falls through to here and is named "results_ready".
    return "results_ready";
}

// The stored report with its fields in the order the run wrote them; an empty object when it is
// missing or cannot be decoded.
Json stored_report(const std::string& text)
{
    auto decoded = util::parse_ordered_json(text);
    // A report that decodes to an array or a scalar is also replaced by an empty object, so
    // "report" is an object on the wire in every case.
    return decoded && decoded->is_object() ? std::move(*decoded) : Json::object();
}

} // namespace

std::optional<RunRef> parse_run_ref(std::string_view text)
{
    if (text == "latest") {
        // "latest" gives a RunRef whose id is nullopt, which is distinct from the nullopt returned
        // for text that is not a ref at all.
        return RunRef{};
    }
    // At most 18 digits keeps the value below 10^18, inside int64 (about 9.22e18). A sign, a space
    // or a 19th digit is rejected before any parse: "42" gives RunRef{42}, while "-1", "" and
    // "1e3" give nullopt.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    auto id = util::parse_int(text);
    // If util::parse_int still fails on the digits, the ref is rejected as a whole.
    return id ? std::optional<RunRef>(RunRef{*id}) : std::nullopt;
}

std::string_view view_name(scan::AdviceView view)
{
    using enum scan::AdviceView;
    switch (view) {
    case companies:
        return "companies";
    case keywords:
        return "keywords";
    case settings:
        return "settings";
    case schedule:
        return "schedule";
    case review:
        return "review";
    case results:
        return "results";
    }
    // A view outside the listed cases is named "results".
    return "results";
}

Json to_json(const scan::RunDiagnosis& diagnosis)
{
    return Json{
        {"id", diagnosis_name(diagnosis.id)}, {"message", diagnosis.message}, {"view", view_name(diagnosis.view)}};
}

Json to_json(const scan::RunRecord& run)
{
    // Computed once, then copied into both keys below, so the two keys always hold equal objects.
    Json diagnosis = to_json(scan::diagnose(run));
    return Json{
        {"id", run.id},
        {"trigger", or_null(run.trigger)},
        {"status", status_name(run.status)},
        {"started_at", or_null(run.started_at)},
        {"finished_at", or_null(run.finished_at)},
        {"companies_checked", or_null(run.companies_checked)},
        {"jobs_found", or_null(run.jobs_found)},
        {"new_count", or_null(run.new_count)},
        {"needs_review_count", or_null(run.needs_review_count)},
        {"companies_planned", or_null(run.companies_planned)},
        {"sources_successful", or_null(run.sources_successful)},
        {"sources_temporary", or_null(run.sources_temporary)},
        {"sources_skipped", or_null(run.sources_skipped)},
        {"strong_match_count", or_null(run.strong_match_count)},
        {"report", stored_report(run.report_json)},
        {"diagnosis", diagnosis},
        {"next_recommendation", diagnosis},
    };
}

Json to_json(const scan::RunSummary& run)
{
    // The summary's wire form has no id, no trigger and no counts beyond new_count.
    return Json{
        {"started_at", or_null(run.started_at)},
        {"finished_at", or_null(run.finished_at)},
        {"status", status_name(run.status)},
        {"companies_checked", or_null(run.companies_checked)},
        {"jobs_found", or_null(run.jobs_found)},
        {"new_count", or_null(run.new_count)}};
}

} // namespace huntloom::api
