#pragma once

// The run report's wire form: a run's columns except `report_json`, then `report`, `diagnosis`
// and `next_recommendation` (the same diagnosis twice).

#include "engine/scan/advice_view.h"
#include "engine/scan/run_report.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace huntloom::api {

// A run named in a path: "latest" (id nullopt) or a run id in digits.
struct RunRef
{
    std::optional<std::int64_t> id;
};

// nullopt for anything but "latest" or digits.
[[nodiscard]] std::optional<RunRef> parse_run_ref(std::string_view text);

// The view's name as the UI knows it.
[[nodiscard]] std::string_view view_name(scan::AdviceView view);

[[nodiscard]] nlohmann::ordered_json to_json(const scan::RunDiagnosis& diagnosis);
[[nodiscard]] nlohmann::ordered_json to_json(const scan::RunRecord& run);
[[nodiscard]] nlohmann::ordered_json to_json(const scan::RunSummary& run);

} // namespace huntloom::api
