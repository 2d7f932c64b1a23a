#include "api/scan_preview.h"

#include "api/schedule.h"
#include "companies/search_scope.h"
#include "db/settings.h"
#include "engine/location/settings.h"

#include <nlohmann/json.hpp>

namespace huntloom::api {

namespace {

using Json = nlohmann::ordered_json;

// Scopes smaller than this get the coverage warning.
constexpr std::int64_t NarrowScope = 20;

std::int64_t count(db::Connection& conn, std::string_view sql)
{
    auto row = db::query_one(sql, {}, conn);
    return row ? row->at(0).int_or_null().value_or(0) : 0;
}

Json active_titles(db::Connection& conn)
{
    Json titles = Json::array();
    for (const auto& row :
         db::query("SELECT text FROM keywords WHERE kind = 'title' ORDER BY is_must_have DESC, text", {}, conn)) {
        titles.push_back(row["text"].to_text());
    }
    return titles;
}

Json active_packs(db::Connection& conn)
{
    Json packs = Json::array();
    for (const auto& row : db::query("SELECT key, name FROM packs WHERE active = 1 ORDER BY name, key", {}, conn)) {
        packs.push_back(Json{{"key", row["key"].to_text()}, {"name", row["name"].to_text()}});
    }
    return packs;
}

bool setting_is_set(std::string_view key, db::Connection& conn)
{
    nlohmann::json value = db::get_setting(key, conn);
    if (value.is_null()) {
        return false;
    }
    return !value.is_string() || !value.get<std::string>().empty();
}

Json schedule_with_next_run(db::Connection& conn, const util::Clock& clock)
{
    const platform::ScheduleRecord record = schedule::load_settings(conn);
    Json answer = platform::to_json(record);
    auto next = schedule::next_run(record, clock);
    answer["next_run"] = next ? Json(*next) : Json(nullptr);
    return answer;
}

Json warning(const char* id, const std::string& message, const char* view)
{
    return Json{{"id", id}, {"message", message}, {"view", view}};
}

} // namespace

Json scan_preview(db::Connection& conn, const util::Clock& clock)
{
    Json titles = active_titles(conn);
    const location::LocationSettings location = location::load_location_settings(conn);
    const companies::ScopeSummary scope = companies::summary(conn);

    Json blockers = Json::array();
    for (const ScanBlocker& b : scan_blockers(static_cast<std::int64_t>(titles.size()), scope.effective, location)) {
        blockers.push_back(Json{{"id", b.id}, {"message", b.message}, {"view", b.view}, {"target", b.target}});
    }
    Json warnings = Json::array();
    if (scope.effective >= 1 && scope.effective < NarrowScope) {
        warnings.push_back(
            warning("coverage", "Your company scope is narrow; adding a Pack may find more openings.", "companies"));
    }
    if (scope.source_issues > 0) {
        warnings.push_back(warning(
            "sources", std::to_string(scope.source_issues) + " sources need review and may be skipped.", "review"));
    }

    const bool can_start = blockers.empty();
    return Json{
        {"active_titles", std::move(titles)},
        {"location", location::to_json(location)},
        {"effective_company_count", scope.effective},
        {"active_packs", active_packs(conn)},
        {"individual_overrides",
         Json{
             {"included", count(conn, "SELECT COUNT(*) FROM company_search_overrides WHERE state = 'include'")},
             {"excluded", count(conn, "SELECT COUNT(*) FROM company_search_overrides WHERE state = 'exclude'")}}},
        {"source_health_exclusions",
         count(conn, "SELECT COUNT(*) FROM company_source_health WHERE state = 'confirmed_stale'")},
        {"keyed_sources",
         Json::array({Json{
             {"id", "usajobs"},
             {"label", "USAJOBS"},
             {"connected", setting_is_set("usajobs_email", conn) && setting_is_set("usajobs_api_key", conn)}}})},
        {"schedule", schedule_with_next_run(conn, clock)},
        {"blockers", std::move(blockers)},
        {"warnings", std::move(warnings)},
        {"can_start", can_start},
        {"remembered", db::get_setting("scan_preview_remembered", conn) == true},
    };
}

} // namespace huntloom::api
