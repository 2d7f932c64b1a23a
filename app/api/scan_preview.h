#pragma once

// What a scan would cover, shown before a start: titles, location, scope, packs, overrides, the
// keyed search sources and the schedule, with the blockers that prevent a start and the warnings
// that do not. Computed afresh for every request.

#include "db/database.h"
#include "util/clock.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace huntloom::location {
struct LocationSettings;
}

namespace huntloom::api {

// What keeps a scan from starting: nothing to look for, nowhere to look, or nowhere to be.
struct ScanBlocker
{
    std::string_view id;
    std::string_view message;
    std::string_view view;
    std::string_view target;
};

[[nodiscard]] std::vector<ScanBlocker>
scan_blockers(std::int64_t title_count, std::int64_t effective_companies, const location::LocationSettings& location);
// The same, read from the database.
[[nodiscard]] std::vector<ScanBlocker> scan_blockers(db::Connection& conn);

// The preview record; `can_start` is true when `blockers` is empty.
[[nodiscard]] nlohmann::ordered_json scan_preview(db::Connection& conn, const util::Clock& clock);

} // namespace huntloom::api
