#pragma once

// What one scan run found: the `runs` row with its decoded report, and the diagnosis that tells
// the user why a run found little and where to go next.

#include "db/database.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace huntloom::api {

// "latest" (the highest run id) or a run id in digits. The row's columns except `report_json`,
// plus `report` (an empty object when it cannot be decoded), `diagnosis` and
// `next_recommendation`; nullopt for anything else or no such run.
[[nodiscard]] std::optional<nlohmann::ordered_json> scan_report(std::string_view run_ref, db::Connection& conn);

// The first rule that applies to a run record (its counts and its `report`): `id`, `message`, `view`.
[[nodiscard]] nlohmann::ordered_json diagnose(const nlohmann::ordered_json& run);

} // namespace huntloom::api
