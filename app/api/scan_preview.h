#pragma once

// The scan preview's wire form: the engine's preview with the schedule and its next run between
// the keyed sources and the blockers, and `can_start` (true when `blockers` is empty).

#include "engine/scan/preview.h"

#include <nlohmann/json_fwd.hpp>

namespace huntloom::api {

[[nodiscard]] nlohmann::ordered_json to_json(const scan::ScanPreview& preview);

} // namespace huntloom::api
