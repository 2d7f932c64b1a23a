#pragma once

// Which matches an export holds, by scope, as match records in the base query's order.

#include "db/database.h"
#include "engine/results/list_query.h"
#include "engine/results/match_record.h"

#include <chrono>
#include <string>
#include <vector>

namespace huntloom::results {

struct ExportRequest
{
    std::string scope = "current"; // "current", "all", "saved" or "new"; anything else is "current"
    ListFilters filters;           // include_weak defaults to true for an export
    std::string kanban_tab;
};

[[nodiscard]] std::vector<MatchRecord>
export_records(db::Connection& conn, const ExportRequest& request, std::chrono::system_clock::time_point now);

} // namespace huntloom::results
