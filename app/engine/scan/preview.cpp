/*
 * Gathers everything the start-of-scan preview shows in one pass over the database: titles,
 * location settings, and the company scope with its blockers and warnings. It also reads the
 * active packs, the override and stale-source counts, whether the keyed search source has its
 * credentials, and the schedule with its next run.
 */
#include "engine/scan/preview.h"

#include "companies/search_scope.h"
#include "db/database.h"
#include "db/settings.h"
#include "engine/scan/scan_notice.h"
#include "engine/scan/schedule.h"

#include <nlohmann/json.hpp>

namespace huntloom::scan {

namespace {

// Scopes smaller than this get the coverage warning.
constexpr std::int64_t NarrowScope = 20;

std::int64_t count(db::Connection& conn, std::string_view sql)
{
    auto row = db::query_one(sql, {}, conn);
    // A missing row or a NULL count reads as 0.
    return row ? row->at(0).int_or_null().value_or(0) : 0;
}

std::vector<std::string> active_titles(db::Connection& conn)
{
    std::vector<std::string> titles;
    // Must-have titles come first (is_must_have DESC), then the rest alphabetically by text.
    for (const auto& row :
         db::query("SELECT text FROM keywords WHERE kind = 'title' ORDER BY is_must_have DESC, text", {}, conn)) {
        titles.push_back(row["text"].to_text());
    }
    return titles;
}

std::vector<PreviewPack> active_packs(db::Connection& conn)
{
    std::vector<PreviewPack> packs;
    for (const auto& row : db::query("SELECT key, name FROM packs WHERE active = 1 ORDER BY name, key", {}, conn)) {
        packs.push_back(PreviewPack{row["key"].to_text(), row["name"].to_text()});
    }
    return packs;
}

bool setting_is_set(std::string_view key, db::Connection& conn)
{
    nlohmann::json value = db::get_setting(key, conn);
    if (value.is_null()) {
        return false;
    }
    // A null setting is unset; a string counts only when non-empty, and any other JSON value
    // counts as set.
    return !value.is_string() || !value.get<std::string>().empty();
}

} // namespace

ScanPreview read_scan_preview(db::Connection& conn, const util::Clock& clock)
{
    ScanPreview preview;
    preview.active_titles = active_titles(conn);
    preview.location = location::load_location_settings(conn);
    const companies::ScopeSummary scope = companies::summary(conn);
    preview.effective_company_count = scope.effective;
    preview.blockers =
        scan_blockers(static_cast<std::int64_t>(preview.active_titles.size()), scope.effective, preview.location);
    // Only scopes of 1 to 19 companies warn: 12 warns, while 0 and 20 do not.
    if (scope.effective >= 1 && scope.effective < NarrowScope) {
        preview.warnings.push_back(
            {PreviewWarningId::coverage,
             "Your company scope is narrow; adding a Pack may find more openings.",
             AdviceView::companies});
    }
    // The message quotes the count, so 3 gives "3 sources need review and may be skipped.", and it
    // points to the review view.
    if (scope.source_issues > 0) {
        preview.warnings.push_back(
            {PreviewWarningId::sources,
             std::to_string(scope.source_issues) + " sources need review and may be skipped.",
             AdviceView::review});
    }
    preview.active_packs = active_packs(conn);
    preview.overrides_included = count(conn, "SELECT COUNT(*) FROM company_search_overrides WHERE state = 'include'");
    preview.overrides_excluded = count(conn, "SELECT COUNT(*) FROM company_search_overrides WHERE state = 'exclude'");
    preview.source_health_exclusions =
        count(conn, "SELECT COUNT(*) FROM company_source_health WHERE state = 'confirmed_stale'");
    // USAJOBS counts as connected only when both its email and its API key settings are set.
    preview.keyed_sources.push_back(
        {KeyedSourceId::usajobs, setting_is_set("usajobs_email", conn) && setting_is_set("usajobs_api_key", conn)});
    preview.schedule = load_schedule(conn);
    // The next run is worked out from the schedule just loaded, against the given clock, so it
    // holds for the moment of reading.
    preview.next_run = next_run(preview.schedule, clock);
    // Only a stored JSON true counts as remembered; a missing setting or any other value leaves it
    // false.
    preview.remembered = db::get_setting("scan_preview_remembered", conn) == true;
    return preview;
}

} // namespace huntloom::scan
