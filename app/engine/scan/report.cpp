#include "engine/scan/report.h"

#include "db/database.h"
#include "engine/location/settings.h"
#include "engine/scan/checkpoint.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace huntloom::scan {

nlohmann::ordered_json build_report(const ReportInputs& inputs)
{
    nlohmann::ordered_json report;
    report["active_titles"] = inputs.active_titles;
    report["location"] = location::to_json(inputs.location);
    report["effective_scope"] = inputs.effective_scope;
    report["active_packs"] = inputs.active_packs;
    report["playwright_fallbacks"] = inputs.playwright_fallbacks;
    report["geo_status"] = inputs.geo.counts_json();
    report["evidence_sources"] = inputs.geo.evidence_sources;
    return report;
}

std::vector<std::string> active_pack_names(db::Connection& conn)
{
    std::vector<std::string> names;
    for (const db::Row& row : db::query("SELECT name FROM packs WHERE active = 1 ORDER BY name", {}, conn)) {
        names.push_back(row["name"].to_text());
    }
    return names;
}

std::string done_message(std::int64_t new_count)
{
    if (new_count > 0) {
        return fmt::format("Done — {} new", new_count);
    }
    return "All caught up — no new matches.";
}

} // namespace huntloom::scan
