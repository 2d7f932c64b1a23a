#pragma once

// The wire forms of the application tracker's records: the row, the list with its counts and the
// needs-today panel, bulk outcomes, progress, momentum and the search report. Field order is the
// order the answers have always had.

#include "engine/tracker/search_report.h"
#include "engine/tracker/tracker.h"

#include <nlohmann/json_fwd.hpp>

namespace huntloom::api {

[[nodiscard]] nlohmann::ordered_json to_json(const tracker::TrackerRow& row);
// `{rows, counts, views, needs_today, total}`.
[[nodiscard]] nlohmann::ordered_json to_json(const tracker::PipelineList& list);
// `{ok, results, failed}`.
[[nodiscard]] nlohmann::ordered_json to_json(const tracker::BulkOutcome& outcome);
// `{ok, job_id, current, completed, next_action, missing_requirement, next_view}`.
[[nodiscard]] nlohmann::ordered_json to_json(const tracker::ApplicationProgress& progress);
// `{apps_this_week, apps_last_week, pipeline_count, applied_this_week, delta}`.
[[nodiscard]] nlohmann::ordered_json to_json(const tracker::Momentum& momentum);
[[nodiscard]] nlohmann::ordered_json to_json(const tracker::SearchReport& report);
// `{ok, report, docs}`.
[[nodiscard]] nlohmann::ordered_json to_json(const tracker::SearchReportAnswer& answer);

} // namespace huntloom::api
