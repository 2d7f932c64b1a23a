#pragma once

// The win-moment search report: plain numbers over the pipeline and the winning job's documents,
// and its Markdown form for the DOCX export. No game vocabulary: no streaks, points or bests.

#include "db/database.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <string>

namespace huntloom::tracker {

// `{ok: true, report, docs}` for the job `match_id` (an unknown job still gets the pipeline numbers,
// with days_to_hire and winning_resume null and no docs).
[[nodiscard]] nlohmann::ordered_json
search_report(std::int64_t match_id, std::chrono::system_clock::time_point now, db::Connection& conn);

// The report record as Markdown: headings, bullet lines, a line break at the end.
[[nodiscard]] std::string report_markdown(const nlohmann::ordered_json& report);

} // namespace huntloom::tracker
