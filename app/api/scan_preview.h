#pragma once

// What a scan would cover, shown before a start: titles, location, scope, packs, overrides, the
// keyed search sources and the schedule, with the blockers that prevent a start and the warnings
// that do not. Computed afresh for every request.

#include "db/database.h"
#include "engine/scan/blockers.h"
#include "util/clock.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace huntloom::api {

// The blockers live beside the scan, which the headless modes run without these routes.
using scan::scan_blockers;
using scan::ScanBlocker;

// The preview record; `can_start` is true when `blockers` is empty.
[[nodiscard]] nlohmann::ordered_json scan_preview(db::Connection& conn, const util::Clock& clock);

} // namespace huntloom::api
