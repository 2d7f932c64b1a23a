/*
 * Turns three setup facts into the reasons a scan cannot start, each paired with the view and the
 * element where the user fixes it. The database overload counts title keywords, takes the
 * effective company count from the companies summary and loads the location settings, then hands
 * them to the plain overload.
 */
#include "engine/scan/blockers.h"

#include "companies/search_scope.h"
#include "engine/location/settings.h"

namespace huntloom::scan {

std::string_view blocker_name(BlockerId id)
{
    switch (id) {
    case BlockerId::titles:
        return "titles";
    case BlockerId::scope:
        return "scope";
    case BlockerId::location:
        return "location";
    }
    // Reached only for a value outside the enum's three cases, which reads as titles.
    return "titles";
}

std::vector<ScanBlocker>
scan_blockers(std::int64_t title_count, std::int64_t effective_companies, const location::LocationSettings& location)
{
    std::vector<ScanBlocker> blockers;
    // The checks are independent and appended in a fixed order (titles, scope, location), so
    // several blockers can come back at once.
    if (title_count <= 0) {
        blockers.push_back({BlockerId::titles, "Add at least one Job Title.", AdviceView::keywords, "job-title-input"});
    }
    if (effective_companies <= 0) {
        blockers.push_back(
            {BlockerId::scope, "Choose a Pack or include a company.", AdviceView::companies, "company-search"});
    }
    if (location.mode == "specific" && location.cities.empty()) {
        blockers.push_back(
            {BlockerId::location, "Add a city for your specific-area search.", AdviceView::settings, "location"});
    }
    return blockers;
}

std::vector<ScanBlocker> scan_blockers(db::Connection& conn)
{
    auto titles = db::query_one("SELECT COUNT(*) FROM keywords WHERE kind = 'title'", {}, conn);
    return scan_blockers(
        titles ? titles->at(0).int_or_null().value_or(0) : 0,
        companies::summary(conn).effective,
        location::load_location_settings(conn));
}

} // namespace huntloom::scan
