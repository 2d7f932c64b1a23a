/*
 * Builds the scan preview's JSON answer: the active titles, location, company counts and packs,
 * the overrides, the keyed sources, the schedule with its next run, and the blockers and warnings.
 * Blockers and warnings carry the view the client should open, and can_start is computed from the
 * preview rather than stored, so the start route and this answer agree.
 */
#include "api/scan_preview.h"

#include "api/scan_report.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

// Adds next_run to the platform's schedule JSON, with null when no run is due.
Json schedule_with_next_run(const scan::ScanPreview& preview)
{
    Json answer = platform::to_json(preview.schedule);
    answer["next_run"] = preview.next_run ? Json(*preview.next_run) : Json(nullptr);
    return answer;
}

std::string_view warning_name(scan::PreviewWarningId id)
{
    // Any warning that is not coverage is named "sources".
    return id == scan::PreviewWarningId::coverage ? "coverage" : "sources";
}

// Only USAJOBS has a JSON form here, and any other source id would become a null entry in
// keyed_sources.
Json to_json(const scan::KeyedSource& source)
{
    switch (source.id) {
    case scan::KeyedSourceId::usajobs:
        return Json{{"id", "usajobs"}, {"label", "USAJOBS"}, {"connected", source.connected}};
    }
    return nullptr;
}

} // namespace

Json to_json(const scan::ScanPreview& preview)
{
    Json packs = Json::array();
    for (const scan::PreviewPack& pack : preview.active_packs) {
        packs.push_back(Json{{"key", pack.key}, {"name", pack.name}});
    }
    Json keyed = Json::array();
    for (const scan::KeyedSource& source : preview.keyed_sources) {
        keyed.push_back(to_json(source));
    }
    Json blockers = Json::array();
    for (const scan::ScanBlocker& b : preview.blockers) {
        blockers.push_back(Json{
            {"id", scan::blocker_name(b.id)},
            {"message", b.message},
            {"view", view_name(b.view)},
            {"target", b.target}});
    }
    Json warnings = Json::array();
    for (const scan::PreviewWarning& w : preview.warnings) {
        warnings.push_back(Json{{"id", warning_name(w.id)}, {"message", w.message}, {"view", view_name(w.view)}});
    }
    return Json{
        {"active_titles", preview.active_titles},
        {"location", location::to_json(preview.location)},
        {"effective_company_count", preview.effective_company_count},
        {"active_packs", std::move(packs)},
        {"individual_overrides",
         Json{{"included", preview.overrides_included}, {"excluded", preview.overrides_excluded}}},
        {"source_health_exclusions", preview.source_health_exclusions},
        {"keyed_sources", std::move(keyed)},
        {"schedule", schedule_with_next_run(preview)},
        {"blockers", std::move(blockers)},
        {"warnings", std::move(warnings)},
        {"can_start", preview.can_start()},
        {"remembered", preview.remembered},
    };
}

} // namespace huntloom::api
