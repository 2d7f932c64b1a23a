#pragma once

// What a finished run records about itself (runs.report_json) and says to the user.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace huntloom::db {
class Connection;
}
namespace huntloom::location {
struct LocationSettings;
}

namespace huntloom::scan {

struct GeoTally;

struct ReportInputs
{
    const std::vector<std::string>& active_titles;
    const location::LocationSettings& location;
    std::int64_t effective_scope = 0;
    std::vector<std::string> active_packs; // names, by name
    std::int64_t playwright_fallbacks = 0;
    const GeoTally& geo;
};

[[nodiscard]] nlohmann::ordered_json build_report(const ReportInputs& inputs);

// Names of the active packs, by name.
[[nodiscard]] std::vector<std::string> active_pack_names(db::Connection& conn);

// "Done — {count} new", or "All caught up — no new matches." when nothing new was found.
[[nodiscard]] std::string done_message(std::int64_t new_count);

} // namespace huntloom::scan
