#pragma once

// Which matches an export holds, by scope, as match records in the base query's order.

#include "db/database.h"
#include "engine/results/list_query.h"
#include "engine/results/match_record.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace huntloom::results {

// Which matches an export holds.
enum class ExportScope
{
    current, // the list's filters
    all,
    saved,
    new_matches // "new"
};

// The scope a query value names; anything unknown is the current view.
[[nodiscard]] ExportScope parse_export_scope(std::string_view value);

struct ExportRequest
{
    ExportScope scope = ExportScope::current;
    ListFilters filters; // include_weak defaults to true for an export
    std::string kanban_tab;
};

[[nodiscard]] std::vector<MatchRecord>
export_records(db::Connection& conn, const ExportRequest& request, std::chrono::system_clock::time_point now);

} // namespace huntloom::results
