#pragma once

// What one scan run found: the `runs` row with its decoded report, and the diagnosis that tells
// the user why a run found little and where to go next.

#include "db/database.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace huntloom::api {

// "latest" (the highest run id) or a run id in digits. The row's columns except `report_json`,
// plus `report` (an empty object when it cannot be decoded), `diagnosis` and
// `next_recommendation`; nullopt for anything else or no such run.
[[nodiscard]] std::optional<nlohmann::ordered_json> scan_report(std::string_view run_ref, db::Connection& conn);

// The first rule that applies to a run record (its counts and its `report`): `id`, `message`, `view`.
// Besides the documented rules, a run whose report counts title matches by geography and where at
// least half of them were outside the user's places is diagnosed "location_set_aside" ("Your places
// set aside {n} of {total} title matches.", view "settings"), after "source_failures".
[[nodiscard]] nlohmann::ordered_json diagnose(const nlohmann::ordered_json& run);

// Whether the location rules set aside enough of a run's title matches to be the thing to change:
// some, and at least half of them.
[[nodiscard]] inline bool set_aside_most(std::int64_t outside, std::int64_t title_matches)
{
    return outside > 0 && outside * 2 >= title_matches;
}

} // namespace huntloom::api
