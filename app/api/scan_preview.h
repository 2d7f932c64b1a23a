#pragma once

// The scan preview's wire form: the engine's preview with the schedule and its next run between
// the keyed sources and the blockers, and `can_start` (true when `blockers` is empty).

#include "db/database.h"
#include "engine/scan/preview.h"
#include "util/clock.h"

#include <nlohmann/json_fwd.hpp>

namespace huntloom::api {

// The schedule is the schedule routes' record, read from the same connection.
[[nodiscard]] nlohmann::ordered_json
to_json(const scan::ScanPreview& preview, db::Connection& conn, const util::Clock& clock);

} // namespace huntloom::api
