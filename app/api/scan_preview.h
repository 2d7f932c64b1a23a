#pragma once

// What a scan would cover, shown before a start: titles, location, scope, packs, overrides, the
// keyed search sources and the schedule, with the blockers that prevent a start and the warnings
// that do not. Computed afresh for every request.

#include "db/database.h"
#include "util/clock.h"

#include <nlohmann/json_fwd.hpp>

namespace huntloom::api {

// The preview record; `can_start` is true when `blockers` is empty.
[[nodiscard]] nlohmann::ordered_json scan_preview(db::Connection& conn, const util::Clock& clock);

} // namespace huntloom::api
